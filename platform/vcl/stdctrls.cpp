/*
 * Implements the standard controls: labels, buttons, check boxes, radio buttons, group boxes,
 * edits and combo boxes. TButtonControl turns mouse, space bar and hotkey input into Clicked or
 * Press, and the check box and radio button answer Clicked by changing their state, which in turn
 * calls Click. Event handlers may free a control, so methods that go on after a base call or a
 * focus change hold a weak reference and test it first. A key set to 0 counts as used up.
 */
#include "platform/vcl/stdctrls.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "platform/vcl/look.h"
#include "platform/vcl/popups.h"

namespace {

// The gap between a check box's or radio button's mark and its text.
constexpr int MarkWidth = 13;
constexpr int MarkGap = 4;

} // namespace

TCustomLabel::TCustomLabel(TComponent* AOwner) : TControl(AOwner) {
  SetControlStyle(ControlStyle() | csOpaque);
  SetBounds(0, 0, 65, 17);
}

void TCustomLabel::SetAlignment(TAlignment value) {
  if (value == FAlignment)
    return;
  FAlignment = value;
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool value) {
  if (value == FAutoSize)
    return;
  FAutoSize = value;
  AdjustSize();
}

void TCustomLabel::SetTransparent(bool value) {
  if (value == FTransparent)
    return;
  FTransparent = value;
  // The style flag has to follow FTransparent, because Paint leaves the background unfilled for a
  // transparent label.
  SetControlStyle(value ? ControlStyle() & ~csOpaque : ControlStyle() | csOpaque);
  Invalidate();
}

void TCustomLabel::AdjustSize() {
  if (!FAutoSize || (ComponentState() & csLoading))
    return;
  // An empty label keeps the size of a blank, so that it can be found.
  std::string shown = Caption().empty() ? " " : StripHotkey(Caption());
  int width = DefaultTextWidth(*Font(), shown);
  int height = DefaultTextMetric(*Font()).Height();
  // Right-justified text keeps its right edge: a label at 10, 65 wide, that shrinks to 40 moves to
  // 35 and still ends at 75.
  int left = FAlignment == taRightJustify ? Left() + Width() - width : Left();
  SetBounds(left, Top(), width, height);
}

void TCustomLabel::Paint(TCanvas& canvas) {
  if (!FTransparent) {
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(Color());
    canvas.FillRect(ClientRect());
  }
  canvas.Font()->Assign(*Font());
  int width = CaptionExtent(canvas, Caption()).X;
  int x = FAlignment == taLeftJustify    ? 0
          : FAlignment == taRightJustify ? Width() - width
                                         : (Width() - width) / 2;
  DrawCaption(canvas, x, 0, Caption(), Enabled());
}

void TCustomLabel::DescribeAccessible(TAccessibleNode& node) const {
  node.Role = TAccessibleRole::Label;
}

// Moves the focus to the linked control when the key matches the caption's hotkey. A label that is
// hidden or disabled, itself or through a parent, does not respond, and true is returned only once
// the focus has been passed on.
bool TCustomLabel::DialogChar(char32_t Key) {
  TWinControl* target = FFocusControl;
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled())
      return false;
  if (Key == 0 || HotkeyChar(Caption()) != Key || !target || !target->CanFocus())
    return false;
  target->SetFocus();
  return true;
}

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
}

void TButtonControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    // Taking the focus runs OnExit and OnEnter, which may free the control.
    TWeakRef<TButtonControl> self(this);
    SetFocus();
    if (!self)
      return;
    FPressed = true;
    FPointerInside = true;
    Invalidate();
  }
  TWinControl::MouseDown(Button, Shift, X, Y);
}

// Leaving the button does not end the press; only FPointerInside changes, and the redraw is
// limited to the moments the pointer crosses the edge.
void TButtonControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (FPressed) {
    bool inside = ClientRect().Contains({X, Y});
    if (inside != FPointerInside) {
      FPointerInside = inside;
      Invalidate();
    }
  }
  TWinControl::MouseMove(Shift, X, Y);
}

void TButtonControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  bool click = false;
  if (Button == mbLeft && FPressed) {
    // Whether this is a click is settled before the base runs, but Clicked waits until after it. A
    // release outside drops the press without a click.
    click = ClientRect().Contains({X, Y});
    FPressed = false;
    Invalidate();
  }
  TWeakRef<TButtonControl> self(this);
  TWinControl::MouseUp(Button, Shift, X, Y);
  if (click && self)
    Clicked();
}

void TButtonControl::KeyDown(WORD& Key, TShiftState Shift) {
  TWeakRef<TButtonControl> self(this);
  TWinControl::KeyDown(Key, Shift);
  if (!self || Key != VK_SPACE)
    return;
  Key = 0;
  // A held key repeats its key-down; the flag keeps the repeats from redrawing.
  if (!FSpaceDown) {
    FSpaceDown = true;
    Invalidate();
  }
}

void TButtonControl::KeyUp(WORD& Key, TShiftState Shift) {
  TWeakRef<TButtonControl> self(this);
  TWinControl::KeyUp(Key, Shift);
  // The click comes on release, and only if the space bar went down here, so a key-up that belongs
  // to another control's key-down is ignored.
  if (!self || Key != VK_SPACE || !FSpaceDown)
    return;
  Key = 0;
  FSpaceDown = false;
  Invalidate();
  Clicked();
}

void TButtonControl::DoExit() {
  // Losing the focus with the space bar held cancels the press; a later key-up then finds the flag
  // clear and does not click.
  if (FSpaceDown) {
    FSpaceDown = false;
    Invalidate();
  }
  TWinControl::DoExit();
}

bool TButtonControl::DialogChar(char32_t Key) {
  if (Key == 0 || HotkeyChar(Caption()) != Key || !CanFocus())
    return false;
  TWeakRef<TButtonControl> self(this);
  SetFocus();
  if (self)
    Press();
  // The key was used even if the focus change freed the control.
  return true;
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
  SetBounds(0, 0, 75, 25);
}

// Return presses at key-down, unlike the space bar, which the base handles and which clicks on
// release.
void TButton::KeyDown(WORD& Key, TShiftState Shift) {
  TWeakRef<TButton> self(this);
  TButtonControl::KeyDown(Key, Shift);
  if (self && Key == VK_RETURN) {
    Key = 0;
    Press();
  }
}

void TButton::DescribeAccessible(TAccessibleNode& node) const {
  node.Role = TAccessibleRole::PushButton;
  node.Pressed = Pressed();
  node.Action = "press";
}

// Answers Return for the default button and Escape for the cancel button, without needing the
// focus; true reports the key as used.
bool TButton::DialogKey(WORD Key, TShiftState) {
  if (!(Key == VK_RETURN && FDefault) && !(Key == VK_ESCAPE && FCancel))
    return false;
  Press();
  return true;
}

void TButton::SetDefault(bool value) {
  if (value == FDefault)
    return;
  FDefault = value;
  Invalidate();
}

void TButton::Click() {
  // The modal result is handed to the top-level window before the base Click, so it is already set
  // when the click is carried out.
  if (FModalResult != 0)
    TopLevel()->ChildChoseModalResult(FModalResult);
  TButtonControl::Click();
}

// Paint covers the client area with frame and face, so erasing it first would be wasted.
void TButton::EraseBackground(TCanvas&) {}

void TButton::Paint(TCanvas& canvas) {
  TRect r = ClientRect();
  canvas.Brush()->SetStyle(bsSolid);
  // Each frame takes one pixel from the rectangle, so a default button's face is smaller by one
  // pixel on every side.
  if (FDefault || Focused()) {
    canvas.Brush()->SetColor(clWindowFrame);
    canvas.FrameRect(r);
    r = r.Inflate(-1, -1);
  }
  if (Pressed()) {
    canvas.Brush()->SetColor(clBtnShadow);
    canvas.FrameRect(r);
    r = r.Inflate(-1, -1);
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(r);
  } else {
    DrawButtonFace(canvas, r, false);
  }
  canvas.Font()->Assign(*Font());
  TPoint size = CaptionExtent(canvas, Caption());
  int shift = Pressed() ? 1 : 0;
  DrawCaption(canvas, (Width() - size.X) / 2 + shift, (Height() - size.Y) / 2 + shift, Caption(),
              Enabled());
  if (Focused())
    DrawFocusFrame(canvas, ClientRect().Inflate(-4, -4));
}

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
  SetBounds(0, 0, 97, 17);
}

void TCustomCheckBox::DescribeAccessible(TAccessibleNode& node) const {
  node.Role = TAccessibleRole::CheckBox;
  node.Checkable = true;
  node.Checked = FState == cbChecked;
  node.Action = "toggle";
}

// A change made by the program clicks just as one by the user does; setting the same state, or
// loading, does not. FState is stored before the notifications, so they see the new value.
void TCustomCheckBox::SetState(TCheckBoxState value) {
  if (value == FState)
    return;
  FState = value;
  Invalidate();
  AccessibleChanged(TAccessibleChange::State);
  if (!(ComponentState() & csLoading))
    Click();
}

void TCustomCheckBox::SetAlignment(TAlignment value) {
  if (value == FAlignment)
    return;
  FAlignment = value;
  Invalidate();
}

void TCustomCheckBox::Clicked() {
  // Goes from unchecked to checked, then to grayed if that is allowed, then back to unchecked.
  // SetState does the clicking, so Click is not called here.
  switch (FState) {
  case cbUnchecked:
    SetState(cbChecked);
    break;
  case cbChecked:
    SetState(FAllowGrayed ? cbGrayed : cbUnchecked);
    break;
  case cbGrayed:
    SetState(cbUnchecked);
    break;
  }
}

void TCustomCheckBox::Paint(TCanvas& canvas) {
  // The alignment is that of the text: taRightJustify puts the mark on the left. In a box 97 wide
  // the text then starts at 17; otherwise the mark stands at 84 and the text ends at 80.
  bool markLeft = FAlignment == taRightJustify;
  int markX = markLeft ? 0 : Width() - MarkWidth;
  DrawCheckBoxMark(canvas, markX, (Height() - MarkWidth) / 2, FState == cbChecked,
                   FState == cbGrayed, Pressed(), !Enabled());
  canvas.Font()->Assign(*Font());
  TPoint size = CaptionExtent(canvas, Caption());
  int x = markLeft ? MarkWidth + MarkGap : Width() - MarkWidth - MarkGap - size.X;
  int y = (Height() - size.Y) / 2;
  DrawCaption(canvas, x, y, Caption(), Enabled());
  if (!Focused())
    return;
  // A box without a caption shows its focus around itself.
  if (Caption().empty())
    DrawFocusFrame(canvas, ClientRect());
  else
    DrawFocusFrame(canvas, Bounds(x - 1, y, size.X + 2, size.Y));
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
  SetBounds(0, 0, 113, 17);
  // SetChecked makes the checked button the tab stop and takes that from the ones it unchecks, so
  // Tab enters a group at its checked button.
  SetTabStop(false);
}

void TRadioButton::DescribeAccessible(TAccessibleNode& node) const {
  node.Role = TAccessibleRole::RadioButton;
  node.Checkable = true;
  node.Checked = FChecked;
  node.Action = "press";
}

void TRadioButton::SetChecked(bool value) {
  if (value == FChecked)
    return;
  FChecked = value;
  SetTabStop(value);
  Invalidate();
  AccessibleChanged(TAccessibleChange::State);
  // An unchecked button stops here: it neither touches the group nor clicks, which ends the
  // recursion from the loop below after one level.
  if (!value)
    return;
  // The others are cleared before Click, so a handler run by it finds this button as the checked
  // one of its group.
  for (TRadioButton* other : Group())
    if (other != this)
      other->SetChecked(false);
  if (!(ComponentState() & csLoading))
    Click();
}

// With group index 0 the group is the radio buttons of index 0 directly on the same parent. Any
// other index spans the top window and the containers nested in it. The order is that of the
// controls, which the arrow keys follow.
std::vector<TRadioButton*> TRadioButton::Group() {
  std::vector<TRadioButton*> group;
  // The same parent's, or the whole window's.
  TWinControl* scope = Parent();
  while (FGroupIndex != 0 && scope && scope->Parent())
    scope = scope->Parent();
  // Without a parent the button is a group of its own.
  if (!scope)
    return {this};
  std::function<void(TWinControl*)> collect = [&](TWinControl* container) {
    for (int i = 0; i < container->ControlCount(); ++i) {
      TControl* c = container->Controls(i);
      auto* button = dynamic_cast<TRadioButton*>(c);
      if (button && button->FGroupIndex == FGroupIndex)
        group.push_back(button);
      else if (auto* inner = dynamic_cast<TWinControl*>(c); inner && FGroupIndex != 0)
        collect(inner);
    }
  };
  collect(scope);
  return group;
}

// Arrow keys move the focus and the check to the next button of the group that can take the focus,
// wrapping at the ends. The key is used up even if no other button can.
void TRadioButton::KeyDown(WORD& Key, TShiftState Shift) {
  TWeakRef<TRadioButton> self(this);
  TButtonControl::KeyDown(Key, Shift);
  if (!self || (Shift & (ssAlt | ssCtrl)))
    return;
  int step = Key == VK_LEFT || Key == VK_UP ? -1 : Key == VK_RIGHT || Key == VK_DOWN ? 1 : 0;
  if (step == 0)
    return;
  Key = 0;
  std::vector<TRadioButton*> group = Group();
  auto at = std::find(group.begin(), group.end(), this);
  int n = int(group.size());
  for (int i = 1; at != group.end() && i < n; ++i) {
    // Adding n * i keeps the dividend from going negative: in a group of 3, stepping back from
    // index 0 gives (0 - 1 + 3) % 3 = 2.
    TRadioButton* next = group[size_t((at - group.begin() + step * i + n * i) % n)];
    if (!next->CanFocus())
      continue;
    TWeakRef<TRadioButton> target(next);
    next->SetFocus();
    if (target)
      target->SetChecked(true);
    return;
  }
}

void TRadioButton::Clicked() {
  // Clicking a checked button changes nothing, as SetChecked returns on an equal value; a radio
  // button is unchecked by checking another.
  SetChecked(true);
}

void TRadioButton::Paint(TCanvas& canvas) {
  DrawRadioMark(canvas, 0, (Height() - 12) / 2, FChecked, Pressed(), !Enabled());
  canvas.Font()->Assign(*Font());
  TPoint size = CaptionExtent(canvas, Caption());
  int x = MarkWidth + MarkGap, y = (Height() - size.Y) / 2;
  DrawCaption(canvas, x, y, Caption(), Enabled());
  if (Focused() && !Caption().empty())
    DrawFocusFrame(canvas, Bounds(x - 1, y, size.X + 2, size.Y));
}

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 185, 105);
}

// Keeps children off the caption line and the frame. With a font 13 high and Ctl3D on, a box of
// 185 by 105 leaves {2, 15, 183, 103}.
void TCustomGroupBox::AdjustClientRect(TRect& rect) const {
  rect.Top += DefaultTextMetric(*Font()).Height();
  rect = rect.Inflate(Ctl3D() ? -2 : -1, Ctl3D() ? -2 : -1);
}

void TCustomGroupBox::Paint(TCanvas& canvas) {
  canvas.Font()->Assign(*Font());
  int h = canvas.TextHeight("0");
  canvas.Brush()->SetStyle(bsSolid);
  if (Ctl3D()) {
    canvas.Brush()->SetColor(clBtnHighlight);
    // The light frame is drawn first, one pixel down and to the right, and the dark one over it,
    // which gives an etched line. Both start at half the text height, so the top edge runs through
    // the middle of the caption.
    canvas.FrameRect({1, h / 2 + 1, Width(), Height()});
    canvas.Brush()->SetColor(clBtnShadow);
    canvas.FrameRect({0, h / 2, Width() - 1, Height() - 1});
  } else {
    canvas.Brush()->SetColor(clWindowFrame);
    canvas.FrameRect({0, h / 2, Width(), Height()});
  }
  if (Caption().empty())
    return;
  TPoint size = CaptionExtent(canvas, Caption());
  canvas.Brush()->SetColor(Color());
  // Wipes the piece of frame behind the caption, so it must come after the frames and before the
  // text.
  canvas.FillRect(Bounds(8, 0, size.X, size.Y));
  DrawCaption(canvas, 8, 0, Caption(), Enabled());
}

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
  SetTabStop(true);
}

// Setting the text it already has does not call OnChange.
void TCustomEdit::SetText(const std::string& value) {
  if (value == Text())
    return;
  SetCaption(value);
  if (OnChange)
    OnChange(this);
}

// The two pixels on each side hold the sunken edge that PaintNonClient draws.
TRect TCustomEdit::ClientBounds() const {
  return {2, 2, Width() - 2, Height() - 2};
}

void TCustomEdit::PaintNonClient(TCanvas& canvas) {
  TRect r{0, 0, Width(), Height()};
  DrawSunkenEdge(canvas, r);
}

void TCustomEdit::Paint(TCanvas& canvas) {
  canvas.Font()->Assign(*Font());
  if (!Enabled())
    canvas.Font()->SetColor(clGrayText);
  canvas.Brush()->SetStyle(bsClear);
  canvas.TextOut(1, 1, Text());
}

TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 145, 21);
  SetColor(clWindow);
  SetTabStop(true);
}

// The path for choices by the user: it clamps the index and calls OnChange when the selection
// moves, whereas SetItemIndex changes it without that event. Clamping lets KeyDown pass an index
// beyond either end; going up from item 0 gives -1, which becomes 0 again, so nothing changes.
void TCustomComboBox::Choose(int index) {
  if (FItems.empty())
    return;
  index = std::max(0, std::min(index, int(FItems.size()) - 1));
  if (index == FItemIndex)
    return;
  SetItemIndex(index);
  if (OnChange)
    OnChange(this);
}

void TCustomComboBox::DropDown() {
  TForm* form = dynamic_cast<TForm*>(TopLevel());
  if (!form || !Parent() || DroppedDown())
    return;
  // The list is made at the first drop and used again while it exists; items, width and font are
  // passed anew on each drop.
  if (!FList) {
    auto* list = new TDropDownList(this);
    list->OnChoose = [this](int index) { Choose(index); };
    FList = list;
  }
  // Top plus height puts the list right under the box; the parent's origin takes that point to the
  // form, and from there to the screen.
  TPoint below = Parent()->OriginIn(form);
  below = {below.X + Left(), below.Y + Top() + Height()};
  FList->DropDown(form->ClientToScreen(below), Width(), FItems, FItemIndex, FDropDownCount,
                  *Font());
}

void TCustomComboBox::CloseUp() {
  if (TDropDownList* list = FList)
    list->CloseUp();
}

bool TCustomComboBox::DroppedDown() const {
  return List() != nullptr;
}

// Gives the list only while it is visible; one that has been closed counts as none.
TDropDownList* TCustomComboBox::List() const {
  TDropDownList* list = FList;
  return list && list->Visible() ? list : nullptr;
}

void TCustomComboBox::KeyDown(WORD& Key, TShiftState Shift) {
  TWeakRef<TCustomComboBox> self(this);
  TWinControl::KeyDown(Key, Shift);
  if (!self || Key == 0)
    return;
  if (Key == VK_F4 || ((Shift & ssAlt) && (Key == VK_DOWN || Key == VK_UP))) {
    Key = 0;
    DropDown();
    return;
  }
  if (Shift & (ssAlt | ssCtrl))
    return;
  int last = int(FItems.size()) - 1;
  // A page is one less than the rows dropped down, and at least 1 so that the page keys still
  // move.
  int page = std::max(1, FDropDownCount - 1);
  int at = FItemIndex;
  switch (Key) {
  case VK_UP:
  case VK_LEFT:
    // With nothing selected the index is -1, and both Up and Down lead to the first item.
    at = at < 0 ? 0 : at - 1;
    break;
  case VK_DOWN:
  case VK_RIGHT:
    at = at + 1;
    break;
  case VK_PRIOR:
    at = at < 0 ? 0 : at - page;
    break;
  case VK_NEXT:
    at = at + page;
    break;
  case VK_HOME:
    at = 0;
    break;
  case VK_END:
    at = last;
    break;
  default: {
    // A letter or digit: the next item that begins with it, round to the
    // first.
    bool letter = (Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9');
    // Other keys return with Key untouched, so that they stay available to whoever handles them
    // next.
    if (!letter)
      return;
    int n = int(FItems.size());
    for (int i = 1; i <= n; ++i) {
      // The search starts after the current item and reaches that item last: from index 1 of 3 it
      // tries 2, 0, 1. With no selection it starts at 0.
      int candidate = ((at < 0 ? -1 : at) + i) % n;
      const std::string& item = FItems[size_t(candidate)];
      if (!item.empty() && std::toupper((unsigned char)item[0]) == int(Key)) {
        at = candidate;
        break;
      }
    }
    break;
  }
  }
  Key = 0;
  Choose(at);
}

// Takes the focus, then lets the base handle the press, then drops the list; the first two steps
// may free the control, so each following step checks for that.
void TCustomComboBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TWeakRef<TCustomComboBox> self(this);
  if (Button == mbLeft)
    SetFocus();
  if (self)
    TWinControl::MouseDown(Button, Shift, X, Y);
  if (self && Button == mbLeft && Enabled())
    DropDown();
}

void TCustomComboBox::SetItems(std::vector<std::string> value) {
  FItems = std::move(value);
  // An index past the new end becomes -1; one still in range is kept, even if it now stands for
  // another text. OnChange is not called.
  if (FItemIndex >= int(FItems.size()))
    FItemIndex = -1;
  Invalidate();
}

void TCustomComboBox::SetItemIndex(int value) {
  // FItemIndex is either -1 or a valid index, and Text relies on that when it reads the item
  // without a further check.
  if (value < -1 || value >= int(FItems.size()))
    value = -1;
  if (value == FItemIndex)
    return;
  FItemIndex = value;
  Invalidate();
  AccessibleChanged(TAccessibleChange::Value);
}

void TCustomComboBox::DescribeAccessible(TAccessibleNode& node) const {
  node.Role = TAccessibleRole::ComboBox;
  node.Items = FItems;
  node.ItemIndex = FItemIndex;
}

std::string TCustomComboBox::Text() const {
  return FItemIndex >= 0 ? FItems[size_t(FItemIndex)] : std::string();
}

TRect TCustomComboBox::ClientBounds() const {
  return {2, 2, Width() - 2, Height() - 2};
}

void TCustomComboBox::PaintNonClient(TCanvas& canvas) {
  TRect r{0, 0, Width(), Height()};
  DrawSunkenEdge(canvas, r);
}

void TCustomComboBox::Paint(TCanvas& canvas) {
  TRect r = ClientRect();
  // The drop button on the right, with its arrow.
  TRect button{r.Right - 16, r.Top, r.Right, r.Bottom};
  TRect face = button;
  DrawButtonFace(canvas, face, false);
  canvas.Brush()->SetColor(Enabled() ? clBtnText : clGrayText);
  int cx = button.Left + button.Width() / 2, cy = button.Top + button.Height() / 2 - 1;
  // The rows of the arrow are 7, 5, 3 and 1 pixels wide.
  for (int row = 0; row < 4; ++row)
    canvas.FillRect({cx - 4 + row, cy + row - 1, cx + 3 - row, cy + row});
  canvas.Font()->Assign(*Font());
  if (!Enabled())
    canvas.Font()->SetColor(clGrayText);
  // Focused, the field shows its text highlighted inside a focus frame.
  TRect field{r.Left + 1, r.Top + 1, button.Left - 1, r.Bottom - 1};
  if (Focused()) {
    canvas.Brush()->SetColor(clHighlight);
    canvas.FillRect(field);
    canvas.Font()->SetColor(clHighlightText);
  }
  canvas.Brush()->SetStyle(bsClear);
  // The height of "0" centres the line, so the text sits at the same height whatever the item
  // says.
  canvas.TextRect({r.Left, r.Top, button.Left, r.Bottom}, 2,
                  (r.Height() - canvas.TextHeight("0")) / 2, Text());
  canvas.Brush()->SetStyle(bsSolid);
  if (Focused())
    DrawFocusFrame(canvas, field, clHighlight);
}
