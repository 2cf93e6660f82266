/*
 * Opens, draws and closes borderless popup windows, and on top of them a scrolling list and a
 * window's system menu. Opening fills the items, measures them and ends in Popup; from then on
 * mouse and keys move one highlighted index, which Paint reads, until a choice or a cancel ends in
 * CloseUp. A choice is reported after the popup has closed, the list through OnChoose and the menu
 * as a posted WM_SYSCOMMAND. Handlers run on the way may free the popup, so the code copies what
 * it still needs or checks a weak reference before it touches members again.
 */
#include "platform/vcl/popups.h"

#include <algorithm>

#include "platform/user/winuser.h"
#include "platform/vcl/look.h"

namespace {

// The system menu's measures, as Windows 95 draws its menus.
constexpr int MenuBorder = 3;
constexpr int MenuItemHeight = 18;
constexpr int MenuSeparatorHeight = 8;
constexpr int MenuMargin = 17; // the check mark's column, and the right margin

constexpr int ScrollBarWidth = 16;

// An arrow of four rows pointing up or down, centred on (cx, cy).
void Arrow(TCanvas& canvas, int cx, int cy, bool up, TColor color) {
  canvas.Brush()->SetColor(color);
  // Row i is 2i + 1 pixels wide: 1, 3, 5, 7. Counting down from cy + 1 instead of up from cy - 2
  // turns the arrow over while it covers the same four rows.
  for (int i = 0; i < 4; ++i) {
    int row = up ? cy - 2 + i : cy + 1 - i;
    canvas.FillRect({cx - i, row, cx + i + 1, row + 1});
  }
}

} // namespace

TPopupWindow::TPopupWindow(TComponent* AOwner) : TForm(AOwner) {
  SetTraced(false);
  SetBorderStyle(bsNone);
  SetColor(clWindow);
  SetMessageHandler(WM_CANCELMODE, [this](TMessage&) { CloseUp(); });
}

// The popup mark belongs to the native window, which can exist only after the inherited call, and
// is set again whenever the handle is created anew. There may be no native window, hence the test.
void TPopupWindow::CreateHandle() {
  TForm::CreateHandle();
  if (NativeWindow())
    NativeWindow()->SetPopup(true);
}

void TPopupWindow::Popup(TPoint at, int width, int height) {
  SetBounds(at.X, at.Y, width, height);
  Show();
}

// Hide comes first, so OnCloseUp finds the popup closed and a nested CloseUp returns at once. The
// weak reference covers a popup that is freed while it is being hidden.
void TPopupWindow::CloseUp() {
  if (!Visible())
    return;
  TWeakRef<TPopupWindow> self(this);
  Hide();
  if (self && OnCloseUp)
    OnCloseUp(this);
}

// The inherited handling goes first and may change Key or free the popup; Esc closes it only if it
// is still Esc afterwards. Key is set to 0 before CloseUp to tell callers, derived classes among
// them, that the key is used up.
void TPopupWindow::KeyDown(WORD& Key, TShiftState Shift) {
  TWeakRef<TPopupWindow> self(this);
  TForm::KeyDown(Key, Shift);
  if (!self || Key != VK_ESCAPE)
    return;
  Key = 0;
  CloseUp();
}

TDropDownList::TDropDownList(TComponent* AOwner) : TPopupWindow(AOwner) {
  SetName("");
  SetCaption("drop-down list");
}

// Sets the whole state of the list before showing it, so one object can be dropped down again with
// other items. FRows, FItems and FTop must be set before Highlight, which uses them to scroll the
// chosen item into view.
void TDropDownList::DropDown(TPoint at, int width, const std::vector<std::string>& items, int index,
                             int rows, const TFont& font) {
  Font()->Assign(font);
  FItems = items;
  // At least one row, even for an empty list, and no more rows than items. The scroll bar appears
  // just when items are left over.
  FRows = std::max(1, std::min(rows, int(FItems.size())));
  FItemHeight = DefaultTextMetric(font).Height();
  FIndex = index >= 0 && index < int(FItems.size()) ? index : -1;
  FTop = 0;
  Highlight(FIndex);
  Invalidate();
  // The 2 pixels are the frame's top and bottom lines: 8 rows of 13 make a window 106 high.
  Popup(at, width, FRows * FItemHeight + 2);
}

int TDropDownList::ItemAt(int X, int Y) const {
  if (X < 1 || Y < 1 || X >= Width() - 1 - (HasScrollBar() ? ScrollBarWidth : 0) ||
      Y >= Height() - 1)
    return -1;
  // Skips the frame line and counts whole rows: with rows of 13, Y = 27 gives (27 - 1) / 13 = 2,
  // the third visible row.
  int index = FTop + (Y - 1) / FItemHeight;
  return index < int(FItems.size()) ? index : -1;
}

// Clamps the index to the list, so the keys may pass values beyond either end, and scrolls just
// far enough to show it. With 8 rows and FTop 0, index 10 gives FTop 3, which shows items 3 to 10.
void TDropDownList::Highlight(int index) {
  if (FItems.empty())
    return;
  index = std::max(0, std::min(index, int(FItems.size()) - 1));
  FIndex = index;
  if (index < FTop)
    FTop = index;
  else if (index >= FTop + FRows)
    FTop = index - FRows + 1;
  Invalidate();
}

// Moves the view but not the highlight, which may leave the visible rows; the next key that calls
// Highlight scrolls back to it. The upper limit keeps the last page full: 20 items in 8 rows stop
// at 12.
void TDropDownList::ScrollTo(int top) {
  FTop = std::max(0, std::min(top, int(FItems.size()) - FRows));
  Invalidate();
}

// Index and callback are copied before CloseUp, whose handler may free the list; no member is used
// after it.
void TDropDownList::Choose() {
  int index = FIndex;
  std::function<void(int)> choose = OnChoose;
  CloseUp();
  if (choose && index >= 0)
    choose(index);
}

void TDropDownList::Paint(TCanvas& canvas) {
  TRect r = ClientRect();
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clWindowFrame);
  canvas.FrameRect(r);
  int right = r.Right - 1 - (HasScrollBar() ? ScrollBarWidth : 0);
  canvas.Font()->Assign(*Font());
  for (int row = 0; row < FRows; ++row) {
    int index = FTop + row;
    TRect item{1, 1 + row * FItemHeight, right, 1 + (row + 1) * FItemHeight};
    bool lit = index == FIndex;
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(lit ? clHighlight : clWindow);
    canvas.FillRect(item);
    // Happens with an empty list, whose single row is painted as blank background.
    if (index >= int(FItems.size()))
      continue;
    canvas.Font()->SetColor(lit ? clHighlightText : clWindowText);
    canvas.Brush()->SetStyle(bsClear);
    canvas.TextRect(item, item.Left + 2, item.Top, FItems[size_t(index)]);
  }
  canvas.Brush()->SetStyle(bsSolid);
  if (!HasScrollBar())
    return;
  // The scroll bar: the arrow buttons, the dithered track, the thumb.
  TRect bar{right, 1, r.Right - 1, r.Bottom - 1};
  canvas.Brush()->SetColor(clBtnFace);
  canvas.FillRect(bar);
  // Starts one pixel further on every other line, which gives the chequered pattern over the face
  // colour.
  for (int y = bar.Top; y < bar.Bottom; ++y)
    for (int x = bar.Left + (y + bar.Left) % 2; x < bar.Right; x += 2)
      canvas.SetPixel(x, y, clBtnHighlight);
  TRect up = Bounds(bar.Left, bar.Top, ScrollBarWidth, ScrollBarWidth);
  TRect down = Bounds(bar.Left, bar.Bottom - ScrollBarWidth, ScrollBarWidth, ScrollBarWidth);
  for (auto [face, isUp] : {std::pair{up, true}, std::pair{down, false}}) {
    TRect inner = face;
    DrawButtonFace(canvas, inner, false);
    Arrow(canvas, face.Left + ScrollBarWidth / 2, face.Top + ScrollBarWidth / 2, isUp, clBtnText);
  }
  int track = bar.Height() - 2 * ScrollBarWidth;
  int count = int(FItems.size());
  // The thumb takes the visible share of the track, but at least 8 pixels. For 8 rows of 13 the
  // bar is 104 high and the track 72; with 20 items the thumb is 72 * 8 / 20 = 28. At the last
  // position, FTop 12, the offset is 44, so the thumb ends exactly at the track's end.
  int thumb = std::max(8, track * FRows / count);
  int offset = count == FRows ? 0 : (track - thumb) * FTop / (count - FRows);
  TRect knob = Bounds(bar.Left, bar.Top + ScrollBarWidth + offset, ScrollBarWidth, thumb);
  DrawButtonFace(canvas, knob, false);
}

// Handles presses on the scroll bar only; items are chosen on release, in MouseUp. On the track,
// the half that is pressed decides the direction, not the place of the thumb. ScrollTo clamps, so
// the ends need no test here.
void TDropDownList::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TPopupWindow::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !HasScrollBar() || X < Width() - 1 - ScrollBarWidth || X >= Width())
    return;
  // The scroll bar: an arrow scrolls by one, the track by a page.
  int track = Height() - 2;
  if (Y < 1 + ScrollBarWidth)
    ScrollTo(FTop - 1);
  else if (Y >= track + 1 - ScrollBarWidth)
    ScrollTo(FTop + 1);
  else
    ScrollTo(Y < 1 + track / 2 ? FTop - FRows : FTop + FRows);
}

void TDropDownList::MouseMove(TShiftState Shift, int X, int Y) {
  TPopupWindow::MouseMove(Shift, X, Y);
  int index = ItemAt(X, Y);
  // An item under the pointer is already visible, so the index is set without Highlight's
  // scrolling. Off the items the last highlight stays.
  if (index >= 0 && index != FIndex) {
    FIndex = index;
    Invalidate();
  }
}

void TDropDownList::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TWeakRef<TDropDownList> self(this);
  TPopupWindow::MouseUp(Button, Shift, X, Y);
  if (!self || Button != mbLeft)
    return;
  int index = ItemAt(X, Y);
  // A release over the scroll bar or outside the items leaves the list open.
  if (index < 0)
    return;
  FIndex = index;
  Choose();
}

// The closing keys are turned into Esc before the inherited call, so that all of them close
// through the one path in TPopupWindow. It returns with Key 0 then, and the list must not act on
// it further.
void TDropDownList::KeyDown(WORD& Key, TShiftState Shift) {
  TWeakRef<TDropDownList> self(this);
  if ((Shift & ssAlt) && (Key == VK_UP || Key == VK_DOWN))
    Key = VK_ESCAPE; // Alt and an arrow close the list, as Esc does
  if (Key == VK_F4)
    Key = VK_ESCAPE;
  TPopupWindow::KeyDown(Key, Shift);
  if (!self || Key == 0)
    return;
  // A page is one row less than is visible, so one item stays in sight as a reference: 7 for 8
  // rows. A list of one row still moves by 1.
  int page = std::max(1, FRows - 1);
  switch (Key) {
  case VK_UP:
  case VK_LEFT:
    Highlight(FIndex - 1);
    break;
  case VK_DOWN:
  case VK_RIGHT:
    Highlight(FIndex + 1);
    break;
  case VK_PRIOR:
    Highlight(FIndex - page);
    break;
  case VK_NEXT:
    Highlight(FIndex + page);
    break;
  case VK_HOME:
    Highlight(0);
    break;
  case VK_END:
    Highlight(int(FItems.size()) - 1);
    break;
  case VK_RETURN:
  case VK_TAB:
    // Cleared before Choose, and the method returns straight after it, since the list may be gone
    // by then.
    Key = 0;
    Choose();
    return;
  default:
    return;
  }
  Key = 0;
}

namespace {

// Posted for a screen reader: wParam 0 chooses the item whose id lParam
// holds, 1 highlights it.
constexpr UINT CM_MENUACCESSIBLE = 0xB041;

} // namespace

TSystemMenuPopup::TSystemMenuPopup(TForm* form) : TPopupWindow(form), FWindow(form->Handle()) {
  SetCaption("system menu");
  SetColor(clMenu);
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-11);
  // The message arrives after the request was made, so the id is looked up afresh: the menu may
  // have closed or been filled again meanwhile. ItemOf gives -1 for an unknown id, which
  // Selectable rejects.
  SetMessageHandler(CM_MENUACCESSIBLE, [this](TMessage& m) {
    int index = ItemOf(uint64_t(m.LParam));
    if (!Visible() || !Selectable(index))
      return;
    if (m.WParam == 1)
      Highlight(index);
    else
      Choose(index);
  });
}

std::vector<uint64_t> TSystemMenuPopup::AccessibleControls() {
  std::vector<uint64_t> ids;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (Selectable(int(i)))
      ids.push_back(FItems[i].AccessibleId);
  return ids;
}

// Describes items but not separators. A greyed item is still described, as not enabled, and the
// keys after the tab are left out of the name.
bool TSystemMenuPopup::DescribeAccessible(uint64_t id, TAccessibleNode& node) {
  int index = ItemOf(id);
  if (!Selectable(index))
    return false;
  const TItem& item = FItems[size_t(index)];
  node = TAccessibleNode();
  node.Role = TAccessibleRole::MenuItem;
  node.Name = CaptionName(item.Text.substr(0, item.Text.find('\t')));
  node.Bounds = item.Bounds;
  node.Enabled = !(item.State & (MF_GRAYED | MF_DISABLED));
  node.Visible = Visible();
  node.Focusable = true;
  node.Focused = index == FHighlighted;
  node.Checkable = node.Checked = item.State & MF_CHECKED;
  node.Action = "press";
  return true;
}

// Posted instead of called, so the choice runs from the message loop and the popup does not close
// inside the caller's call. Without a handle there is nothing to post to and the request is
// dropped.
void TSystemMenuPopup::AccessibleAction(uint64_t id) {
  if (HandleAllocated())
    PostMessageA(Handle(), CM_MENUACCESSIBLE, 0, LPARAM(id));
}

void TSystemMenuPopup::AccessibleFocus(uint64_t id) {
  if (HandleAllocated())
    PostMessageA(Handle(), CM_MENUACCESSIBLE, 1, LPARAM(id));
}

int TSystemMenuPopup::ItemOf(uint64_t id) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].AccessibleId == id)
      return int(i);
  return -1;
}

// Returns early when nothing changes, which spares a repaint and a repeated focus notice for every
// pointer move within one item. With -1 the highlight is cleared without a notice.
void TSystemMenuPopup::Highlight(int index) {
  if (index == FHighlighted)
    return;
  FHighlighted = index;
  Invalidate();
  if (index >= 0)
    NotifyAccessible(FItems[size_t(index)].AccessibleId, TAccessibleChange::Focus);
}

// Reads the menu anew at each opening, so changed check marks and greyed items show. Items are
// stacked from the top border: a first item spans 3 to 21 and a separator after it 21 to 29.
void TSystemMenuPopup::Open(TPoint at) {
  HMENU menu = GetSystemMenu(FWindow, FALSE);
  int count = GetMenuItemCount(menu);
  FItems.clear();
  int width = 0, top = MenuBorder;
  for (int i = 0; i < count; ++i) {
    TItem item;
    item.AccessibleId = NewAccessibleId();
    item.State = GetMenuState(menu, UINT(i), MF_BYPOSITION);
    item.Command = GetMenuItemID(menu, i);
    // The first call asks for the length alone. The buffer gets one byte more for the terminator,
    // which the resize then cuts off.
    int length = GetMenuStringA(menu, UINT(i), nullptr, 0, MF_BYPOSITION);
    item.Text.assign(size_t(length) + 1, '\0');
    GetMenuStringA(menu, UINT(i), item.Text.data(), length + 1, MF_BYPOSITION);
    item.Text.resize(size_t(length));
    int height = item.State & MF_SEPARATOR ? MenuSeparatorHeight : MenuItemHeight;
    item.Bounds = {MenuBorder, top, 0, top + height};
    top += height;
    // A tab parts the text from the keys that choose the item too, which
    // stand at the right.
    size_t tab = item.Text.find('\t');
    int textWidth = DefaultTextWidth(*Font(), StripHotkey(item.Text.substr(0, tab)));
    if (tab != std::string::npos)
      textWidth += MenuMargin + DefaultTextWidth(*Font(), item.Text.substr(tab + 1));
    width = std::max(width, textWidth);
    FItems.push_back(item);
  }
  int clientWidth = width + 2 * MenuMargin + 2 * MenuBorder;
  // The right edges can be set only now that the widest item is known: a text width of 100 gives a
  // client width of 140 and items that end at 137.
  for (TItem& item : FItems)
    item.Bounds.Right = clientWidth - MenuBorder;
  FHighlighted = -1;
  Popup(at, clientWidth, top + MenuBorder);
}

TRect TSystemMenuPopup::ItemRect(int index) const {
  return index >= 0 && index < int(FItems.size()) ? FItems[size_t(index)].Bounds : TRect{};
}

int TSystemMenuPopup::ItemAt(int X, int Y) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Bounds.Contains({X, Y}))
      return int(i);
  return -1;
}

// Separators cannot be selected, greyed items can: they take the highlight, and Choose is what
// refuses them.
bool TSystemMenuPopup::Selectable(int index) const {
  return index >= 0 && index < int(FItems.size()) && !(FItems[size_t(index)].State & MF_SEPARATOR);
}

// Moves to the next selectable item and wraps round: from item 0 of 5, a step up gives (0 - 1 + 5)
// % 5 = 4. With no highlight it starts at the first or last item. At most n tries are made, so a
// menu without selectable items leaves the highlight alone instead of looping for ever.
void TSystemMenuPopup::Step(int direction) {
  int n = int(FItems.size());
  int at = FHighlighted;
  for (int tried = 0; tried < n; ++tried) {
    at = at < 0 ? (direction > 0 ? 0 : n - 1) : (at + direction + n) % n;
    if (Selectable(at)) {
      Highlight(at);
      return;
    }
  }
}

// Ignores -1, separators and greyed items, leaving the menu open. Command and window are copied
// before CloseUp, which may free the popup; the posted command is handled after the menu has
// closed.
void TSystemMenuPopup::Choose(int index) {
  if (!Selectable(index) || (FItems[size_t(index)].State & (MF_GRAYED | MF_DISABLED)))
    return;
  UINT command = FItems[size_t(index)].Command;
  HWND window = FWindow;
  CloseUp();
  PostMessageA(window, WM_SYSCOMMAND, WPARAM(command), 0);
}

void TSystemMenuPopup::Paint(TCanvas& canvas) {
  TRect r = ClientRect();
  Frame3D(canvas, r, cl3DLight, cl3DDkShadow, 1);
  Frame3D(canvas, r, clBtnHighlight, clBtnShadow, 1);
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clMenu);
  canvas.FillRect(r);
  canvas.Font()->Assign(*Font());
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TItem& item = FItems[i];
    TRect b = item.Bounds;
    if (item.State & MF_SEPARATOR) {
      // Two lines at mid-height, dark above light, look like a groove: rows 3 and 4 of the 8.
      int y = b.Top + b.Height() / 2 - 1;
      canvas.Brush()->SetColor(clBtnShadow);
      canvas.FillRect({b.Left + 1, y, b.Right - 1, y + 1});
      canvas.Brush()->SetColor(clBtnHighlight);
      canvas.FillRect({b.Left + 1, y + 1, b.Right - 1, y + 2});
      continue;
    }
    bool lit = int(i) == FHighlighted;
    bool grey = item.State & (MF_GRAYED | MF_DISABLED);
    // An unlit greyed item keeps the normal colour here and is marked by the last argument of
    // DrawCaption instead; a lit one is drawn as enabled text in grey, on the highlight.
    TColor text = lit ? (grey ? clGrayText : clHighlightText) : clMenuText;
    if (lit) {
      canvas.Brush()->SetColor(clHighlight);
      canvas.FillRect(b);
    }
    if (item.State & MF_CHECKED) {
      // A check mark in the left column.
      canvas.Brush()->SetColor(text);
      int x = b.Left + 4, y = b.Top + b.Height() / 2;
      for (int i2 = 0; i2 < 7; ++i2) {
        // Gives -1, 0, 1, 1, 0, -1, -2 over the seven columns: a short stroke down, then a longer
        // one up, each column three pixels tall.
        int dy = i2 < 3 ? i2 - 1 : 4 - i2;
        canvas.FillRect({x + i2, y + dy - 1, x + i2 + 1, y + dy + 2});
      }
    }
    int ty = b.Top + (b.Height() - canvas.TextHeight("0")) / 2;
    canvas.Brush()->SetStyle(bsClear);
    canvas.Font()->SetColor(text);
    size_t tab = item.Text.find('\t');
    DrawCaption(canvas, b.Left + MenuMargin, ty, item.Text.substr(0, tab), lit || !grey);
    if (tab != std::string::npos) {
      std::string keys = item.Text.substr(tab + 1);
      int kx = b.Right - MenuMargin - canvas.TextWidth(keys);
      DrawCaption(canvas, kx, ty, keys, lit || !grey);
    }
    canvas.Brush()->SetStyle(bsSolid);
  }
}

void TSystemMenuPopup::MouseMove(TShiftState Shift, int X, int Y) {
  TPopupWindow::MouseMove(Shift, X, Y);
  int index = ItemAt(X, Y);
  // Over a separator or the border the highlight is cleared, unlike in the drop-down list, which
  // keeps it.
  if (!Selectable(index))
    index = -1;
  Highlight(index);
}

void TSystemMenuPopup::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TWeakRef<TSystemMenuPopup> self(this);
  TPopupWindow::MouseUp(Button, Shift, X, Y);
  if (self)
    Choose(ItemAt(X, Y));
}

// The inherited call handles Esc and leaves Key 0. Enter without a highlight, or on a greyed item,
// chooses nothing but still counts as used.
void TSystemMenuPopup::KeyDown(WORD& Key, TShiftState Shift) {
  TWeakRef<TSystemMenuPopup> self(this);
  TPopupWindow::KeyDown(Key, Shift);
  if (!self || Key == 0)
    return;
  switch (Key) {
  case VK_UP:
    Step(-1);
    break;
  case VK_DOWN:
    Step(1);
    break;
  case VK_RETURN:
    Choose(FHighlighted);
    break;
  default: {
    // An item's marked letter chooses it.
    char32_t letter = UpperChar(char32_t(Key));
    // The first selectable item with the letter wins. If it is greyed, Choose does nothing, yet
    // the key is used up and later items are not tried.
    for (size_t i = 0; i < FItems.size(); ++i)
      if (Selectable(int(i)) && HotkeyChar(FItems[i].Text) == letter) {
        Key = 0;
        Choose(int(i));
        return;
      }
    return;
  }
  }
  Key = 0;
}
