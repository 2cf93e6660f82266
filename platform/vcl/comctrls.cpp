/*
 * Shows one page of controls at a time under a row of tabs or buttons, and draws a progress bar in
 * blocks. A sheet joins or leaves through SetPageControl, which keeps the sheet's pointer to its
 * control and the control's page list in step. Clicks, keys and screen reader presses end in
 * ChoosePage, which moves the focus and runs OnChange around a call to SetActivePage; code that
 * calls SetActivePage directly gets no OnChange. TabRect serves both painting and hit testing, so
 * what is drawn is what can be clicked. The progress bar keeps its position inside its range, and
 * its painting relies on that.
 */
#include "platform/vcl/comctrls.h"

#include <algorithm>

#include "platform/graphics/sysutils.h"
#include "platform/vcl/look.h"

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  // A sheet stays hidden until SetActivePage shows it, so adding a page never uncovers it over the
  // active one.
  SetVisible(false);
  SetColor(clBtnFace);
}

TTabSheet::~TTabSheet() {
  // Leaves the page list, and the active page if it was this one, so the control keeps no pointer
  // to a dead sheet.
  SetPageControl(nullptr);
}

// The order matters: RemovePage clears FPageControl, so it has to run before InsertPage sets the
// new one, and the sheet has its new parent by the time InsertPage places it. The early return
// also keeps a sheet from entering the same list twice.
void TTabSheet::SetPageControl(TPageControl* value) {
  if (value == FPageControl)
    return;
  if (FPageControl)
    FPageControl->RemovePage(this);
  SetParent(value);
  if (value)
    value->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!FPageControl)
    return -1;
  auto& pages = FPageControl->FPages;
  return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
}

void TTabSheet::DescribeAccessible(TAccessibleNode& node) const {
  node.Role = TAccessibleRole::PageTab;
  node.Checkable = true;
  node.Checked = FPageControl && FPageControl->ActivePage() == this;
  node.Focused = node.Checked && FPageControl->Focused();
  // The node stands for the tab, which can be seen even while the sheet itself is hidden.
  node.Visible = true;
  node.Action = "press";
}

void TTabSheet::AccessiblePress() {
  if (FPageControl && FPageControl->Enabled())
    FPageControl->ChoosePage(this);
}

// Whether the focus lies inside the old page is found out before the switch, by walking up from
// the focused control; the new page's controls are asked for after it, once that page is visible.
// Switching and focusing may run other code, so the weak references tell whether the control and
// the page still exist. OnChange comes last and finds the focus already moved.
void TPageControl::ChoosePage(TTabSheet* page) {
  if (!page || page == FActivePage)
    return;
  TWeakRef<TPageControl> self(this);
  TWeakRef<TTabSheet> shown(page);
  // The focus must not stay on a page that is hidden.
  bool focusLeaves = false;
  for (TWinControl* c = TopLevel()->FocusedChild(); c && FActivePage && !focusLeaves;
       c = c->Parent())
    focusLeaves = c == FActivePage;
  SetActivePage(page);
  if (!self)
    return;
  if (focusLeaves && shown) {
    std::vector<TWinControl*> controls;
    shown->GetTabOrderList(controls);
    auto first = std::find_if(controls.begin(), controls.end(),
                              [](TWinControl* c) { return c->TabStop() && c->CanFocus(); });
    (first != controls.end() ? *first : this)->SetFocus();
  }
  if (self && OnChange)
    OnChange(this);
}

void TPageControl::KeyDown(WORD& Key, TShiftState Shift) {
  TWeakRef<TPageControl> self(this);
  TWinControl::KeyDown(Key, Shift);
  if (!self || (Key != VK_LEFT && Key != VK_RIGHT) || FPages.empty())
    return;
  int at = FActivePage ? FActivePage->PageIndex() : -1;
  // Stops at the ends instead of going round: Left on page 0 gives -1, raised to 0, and ChoosePage
  // ignores the page already shown. With no active page, either key chooses page 0.
  int to = std::max(0, std::min(PageCount() - 1, at + (Key == VK_LEFT ? -1 : 1)));
  // The key counts as used even when the page stays the same.
  Key = 0;
  ChoosePage(FPages[size_t(to)]);
}

bool TPageControl::DialogKey(WORD Key, TShiftState Shift) {
  bool pageKey = Key == VK_TAB || Key == VK_NEXT || Key == VK_PRIOR;
  if (!pageKey || (Shift & (ssCtrl | ssAlt)) != ssCtrl || FPages.empty())
    return false;
  bool forward = Key == VK_NEXT || (Key == VK_TAB && !(Shift & ssShift));
  int n = PageCount();
  // The start without an active page is picked so that forward lands on the first page and
  // backward on the last.
  int at = FActivePage ? FActivePage->PageIndex() : (forward ? -1 : 0);
  // Going back adds n - 1 rather than subtracting 1, which keeps the remainder from being
  // negative: with 3 pages, from page 0, (0 + 2) % 3 is 2.
  ChoosePage(FPages[size_t((at + (forward ? 1 : n - 1)) % n)]);
  return true;
}

TPageControl::~TPageControl() {
  // Pages owned elsewhere outlive the control without it.
  while (!FPages.empty())
    FPages.back()->SetPageControl(nullptr);
}

TTabSheet* TPageControl::Pages(int index) const {
  if (index < 0 || index >= PageCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FPages[size_t(index)];
}

void TPageControl::InsertPage(TTabSheet* page) {
  FPages.push_back(page);
  page->FPageControl = this;
  PlacePages();
  Invalidate();
}

// No other page takes the place of a removed active one; ActivePage is then null until a page is
// set.
void TPageControl::RemovePage(TTabSheet* page) {
  std::erase(FPages, page);
  page->FPageControl = nullptr;
  if (FActivePage == page)
    FActivePage = nullptr;
  Invalidate();
}

// Null hides all pages; a sheet of another control is ignored. FActivePage changes before the
// visibility does, so code run by SetVisible already sees the new page.
void TPageControl::SetActivePage(TTabSheet* value) {
  if (value && value->FPageControl != this)
    return;
  if (value == FActivePage)
    return;
  TTabSheet* old = FActivePage;
  FActivePage = value;
  for (TTabSheet* page : FPages)
    page->SetVisible(page == value);
  Invalidate();
  for (TTabSheet* page : {old, value})
    if (page)
      page->AccessibleChanged(TAccessibleChange::State);
  if (value && Focused())
    value->AccessibleChanged(TAccessibleChange::Focus);
}

void TPageControl::DoEnter() {
  if (FActivePage)
    FActivePage->AccessibleChanged(TAccessibleChange::Focus);
  TWinControl::DoEnter();
}

void TPageControl::SetStyle(TTabStyle value) {
  if (value == FStyle)
    return;
  FStyle = value;
  PlacePages();
  Invalidate();
}

int TPageControl::TabHeight() const {
  return DefaultTextMetric(*Font()).Height() + (FStyle == tsTabs ? 6 : 9);
}

// The maximums keep the rectangle from turning inside out when the control is smaller than its
// tabs and frame. At 300 by 200 with tabs 19 high, the pages get {4, 23, 296, 196}.
TRect TPageControl::DisplayRect() const {
  if (FStyle != tsTabs)
    return {0, TabHeight() + 3, Width(), std::max(TabHeight() + 3, Height())};
  return {4, TabHeight() + 4, std::max(4, Width() - 4), std::max(TabHeight() + 4, Height() - 4)};
}

// The index has to name a page. Widths add up from the left: captions 30 and 24 wide give tabs
// from 2 to 44 and 44 to 80, while as flat buttons they run from 0 to 46 and 54 to 94.
TRect TPageControl::TabRect(int index) const {
  // Tabs start two pixels in; buttons at the edge, three pixels apart, or
  // flat ones eight apart with their line between.
  int padding = FStyle == tsTabs ? 12 : 16;
  int gap = FStyle == tsTabs ? 0 : FStyle == tsButtons ? 3 : 8;
  auto width = [&](int i) {
    return DefaultTextWidth(*Font(), StripHotkey(FPages[size_t(i)]->Caption())) + padding;
  };
  int x = FStyle == tsTabs ? 2 : 0;
  for (int i = 0; i < index; ++i)
    x += width(i) + gap;
  int top = FStyle == tsTabs ? 2 : 0;
  return {x, top, x + width(index), top + TabHeight()};
}

// Hidden pages are placed too, so SetActivePage only has to change visibility.
void TPageControl::PlacePages() {
  TLayoutPass pass;
  TRect r = DisplayRect();
  for (TTabSheet* page : FPages)
    page->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

void TPageControl::SizeChanged() {
  PlacePages();
  TWinControl::SizeChanged();
}

void TPageControl::EraseBackground(TCanvas& canvas) {
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(Parent() ? Parent()->Color() : clBtnFace);
  canvas.FillRect(ClientRect());
}

void TPageControl::Paint(TCanvas& canvas) {
  canvas.Font()->Assign(*Font());
  if (FStyle == tsTabs)
    PaintTabs(canvas);
  else
    PaintButtons(canvas);
}

void TPageControl::PaintTabs(TCanvas& canvas) {
  TRect frame{0, TabHeight() + 2, Width(), Height()};
  Frame3D(canvas, frame, clBtnHighlight, cl3DDkShadow, 1);
  Frame3D(canvas, frame, cl3DLight, clBtnShadow, 1);
  canvas.Brush()->SetColor(clBtnFace);
  canvas.FillRect(frame);
  for (int i = 0; i < PageCount(); ++i) {
    bool active = FPages[size_t(i)] == FActivePage;
    TRect tab = TabRect(i);
    // The active tab grows by two pixels to the left, top and right, and by one downwards over the
    // frame's top line, so that it opens into the page. With tabs 19 high the frame starts at 21,
    // and the active tab covers that row.
    if (active)
      tab = {tab.Left - 2, tab.Top - 2, tab.Right + 2, tab.Bottom + 1};
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(tab);
    canvas.Brush()->SetColor(clBtnHighlight);
    // The edges stop short of the corners and a single pixel joins them, which rounds the tab's
    // top.
    canvas.FillRect({tab.Left, tab.Top + 2, tab.Left + 1, tab.Bottom});
    canvas.FillRect({tab.Left + 2, tab.Top, tab.Right - 2, tab.Top + 1});
    canvas.SetPixel(tab.Left + 1, tab.Top + 1, clBtnHighlight);
    canvas.Brush()->SetColor(cl3DDkShadow);
    canvas.FillRect({tab.Right - 1, tab.Top + 2, tab.Right, tab.Bottom});
    canvas.SetPixel(tab.Right - 2, tab.Top + 1, cl3DDkShadow);
    canvas.Brush()->SetColor(clBtnShadow);
    canvas.FillRect({tab.Right - 2, tab.Top + 2, tab.Right - 1, tab.Bottom});
    const std::string& caption = FPages[size_t(i)]->Caption();
    TPoint size = CaptionExtent(canvas, caption);
    int x = tab.Left + (tab.Width() - size.X) / 2;
    int y = tab.Top + (tab.Height() - size.Y) / 2 + (active ? 0 : 1);
    DrawCaption(canvas, x, y, caption, Enabled());
    if (active && Focused())
      DrawFocusFrame(canvas, Bounds(x - 2, y - 1, size.X + 4, size.Y + 2));
  }
}

void TPageControl::PaintButtons(TCanvas& canvas) {
  for (int i = 0; i < PageCount(); ++i) {
    bool active = FPages[size_t(i)] == FActivePage;
    TRect button = TabRect(i);
    TRect face = button;
    if (FStyle == tsButtons || active) {
      DrawButtonFace(canvas, face, active);
    } else {
      canvas.Brush()->SetStyle(bsSolid);
      canvas.Brush()->SetColor(clBtnFace);
      canvas.FillRect(face);
    }
    if (active) {
      // A pushed-in button shows the dither of a button held down.
      for (int y = face.Top; y < face.Bottom; ++y)
        for (int x = face.Left; x < face.Right; ++x)
          if ((x + y) % 2)
            canvas.SetPixel(x, y, clBtnHighlight);
    }
    if (FStyle == tsFlatButtons && i + 1 < PageCount()) {
      // The two-pixel line sits in the middle of the eight-pixel gap: 3 + 2 + 3.
      int line = button.Right + 3;
      canvas.Brush()->SetColor(clBtnShadow);
      canvas.FillRect({line, button.Top + 1, line + 1, button.Bottom - 1});
      canvas.Brush()->SetColor(clBtnHighlight);
      canvas.FillRect({line + 1, button.Top + 1, line + 2, button.Bottom - 1});
    }
    const std::string& caption = FPages[size_t(i)]->Caption();
    TPoint size = CaptionExtent(canvas, caption);
    int shift = active ? 1 : 0;
    int x = button.Left + (button.Width() - size.X) / 2 + shift;
    int y = button.Top + (button.Height() - size.Y) / 2 + shift;
    DrawCaption(canvas, x, y, caption, Enabled());
    if (active && Focused())
      DrawFocusFrame(canvas, button.Inflate(-3, -3));
  }
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TWeakRef<TPageControl> self(this);
  TWinControl::MouseDown(Button, Shift, X, Y);
  if (!self || Button != mbLeft)
    return;
  for (int i = 0; i < PageCount(); ++i) {
    if (!TabRect(i).Contains({X, Y}))
      continue;
    // Focusing the control first takes the focus off the old page, so ChoosePage leaves it on the
    // tabs instead of moving it into the new page.
    SetFocus();
    if (self)
      ChoosePage(FPages[size_t(i)]);
    return;
  }
}

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 150, 16);
  SetColor(clBtnFace);
}

// Min wins over Max: SetMax(10) with Min 50 gives 50 to 50, and SetMin above Max takes Max along.
// This has to be settled before the clamp, which needs ordered bounds.
void TProgressBar::SetRange(int min, int max) {
  if (max < min)
    max = min;
  if (min == FMin && max == FMax)
    return;
  FMin = min;
  FMax = max;
  FPosition = std::clamp(FPosition, FMin, FMax);
  Invalidate();
}

void TProgressBar::SetPosition(int value) {
  value = std::clamp(value, FMin, FMax);
  if (value == FPosition)
    return;
  FPosition = value;
  Invalidate();
  AccessibleChanged(TAccessibleChange::Value);
}

void TProgressBar::DescribeAccessible(TAccessibleNode& node) const {
  node.Role = TAccessibleRole::ProgressBar;
  node.SetValue(FPosition, FMin, FMax);
}

TRect TProgressBar::BarRect() const {
  // Inside the edge, a pixel apart from it.
  return {2, 2, std::max(2, Width() - 2), std::max(2, Height() - 2)};
}

int TProgressBar::BlockWidth() const {
  return std::max(1, BarRect().Height() * 2 / 3);
}

void TProgressBar::Paint(TCanvas& canvas) {
  TRect edge = ClientRect();
  Frame3D(canvas, edge, clBtnShadow, clBtnHighlight, 1);
  TRect bar = BarRect();
  // An empty range has no share to show and would divide by zero below.
  if (FMax == FMin || bar.IsEmpty())
    return;
  // The product is formed in 64 bits, as width times position can exceed an int. For a bar 249
  // wide at 60 of 100 this is 149; with blocks of 8 and gaps of 2, the last block starts at 142,
  // before the limit of 151.
  int filled = int(int64_t(bar.Width()) * (FPosition - FMin) / (int64_t(FMax) - FMin));
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clHighlight);
  int step = BlockWidth() + BlockGap;
  // Whole blocks up to the filled width; the last one may reach past it,
  // but never past the bar.
  for (int x = bar.Left; x < bar.Left + filled; x += step)
    canvas.FillRect({x, bar.Top, std::min(x + BlockWidth(), bar.Right), bar.Bottom});
}
