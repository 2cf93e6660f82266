/*
 * Implements the tree of controls: geometry, alignment, looks inherited from a parent, repainting,
 * messages, focus and window handles. A new size goes from SetBounds to the parent's Realign, then
 * to the control's own children, and waits in a list shared by the thread until the outermost
 * TLayoutPass calls Resize. Repaint requests climb the parents, changing coordinates at each
 * level, until a top-level control or a running update takes them; painting comes back down
 * through PaintControl and PaintClient. A control must be linked to its parent for either path to
 * work, so the order of steps in InsertControl and RemoveControl matters.
 */
#include "platform/vcl/controls.h"

#include <algorithm>
#include <exception>

#include "platform/user/menus.h"
#include "platform/user/winpos.h"

std::function<void()> HandleExceptionHook;

namespace {

thread_local int LayoutDepth = 0;
// The controls resized in the passes running now, in the order they were.
thread_local std::vector<TWeakRef<TControl>> LayoutResized;
// The user-interface thread alone makes controls.
uint64_t NextAccessibleId = 1;

} // namespace

// The count of exceptions in flight is kept so that the destructor can tell a normal end from one
// caused by an exception thrown during the pass.
TLayoutPass::TLayoutPass() : FUncaught(std::uncaught_exceptions()) {
  ++LayoutDepth;
}

TLayoutPass::~TLayoutPass() noexcept(false) {
  if (--LayoutDepth > 0 || LayoutResized.empty())
    return;
  std::vector<TWeakRef<TControl>> resized;
  // Handlers run with the depth back at 0, so a SetBounds inside one is an outermost pass itself
  // and fills and empties the shared list. Swapping first keeps this loop's vector untouched by
  // that.
  resized.swap(LayoutResized);
  std::exception_ptr error;
  for (TControl* c : resized) {
    if (!c)
      continue;
    try {
      c->Resize();
    } catch (...) {
      if (!error)
        error = std::current_exception();
    }
  }
  // Throwing while another exception unwinds the stack would end the program, so the handler's
  // error is dropped when the count has risen since the constructor.
  if (error && std::uncaught_exceptions() == FUncaught)
    std::rethrow_exception(error);
}

void TLayoutPass::Resized(TControl* control) {
  // A control already listed keeps its first place, so changing A, B, A tells A and then B, once
  // each.
  for (TControl* c : LayoutResized)
    if (c == control)
      return;
  LayoutResized.emplace_back(control);
}

uint64_t TControl::NewAccessibleId() {
  return NextAccessibleId++;
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FAccessibleId(NewAccessibleId()) {
  FFont.OnChange = [this](TObject*) { FontChanged(); };
}

TControl::~TControl() {
  // The callback holds a bare pointer to this control; cleared first, it cannot reach a control
  // that is being torn down.
  FFont.OnChange = nullptr;
  if (FParent)
    FParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* value) {
  if (value == FParent)
    return;
  // InsertControl does not detach a control from an earlier parent, so that is done here first. A
  // null value stops after this step and leaves the control without a parent.
  if (FParent)
    FParent->RemoveControl(this);
  if (value)
    value->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight)
    return;
  // Opened before anything changes, so OnResize runs only after the new bounds are stored and both
  // parent and children are laid out.
  TLayoutPass pass;
  bool resized = width != FWidth || height != FHeight;
  // Marked before and after the change, so that both the area left behind and the new one are
  // repainted.
  Invalidate();
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  Invalidate();
  // The parent may answer by calling SetBounds on this control again, so SizeChanged below works
  // with the bounds that come out of that.
  RequestAlign();
  if (resized && !(ComponentState() & csLoading)) {
    SizeChanged();
    TLayoutPass::Resized(this);
  }
}

void TControl::Resize() {
  if (OnResize)
    OnResize(this);
}

void TControl::SetVisible(bool value) {
  if (value == FVisible)
    return;
  // InvalidateRect ignores a hidden control, so the area is marked while the control still counts
  // as visible; when showing, it is marked after the flag is set.
  if (!value)
    Invalidate();
  FVisible = value;
  if (value)
    Invalidate();
  RequestAlign();
}

void TControl::SetEnabled(bool value) {
  if (value == FEnabled)
    return;
  FEnabled = value;
  Changed();
}

void TControl::SetCaption(const std::string& value) {
  if (value == FCaption)
    return;
  FCaption = value;
  AdjustSize();
  Changed();
  AccessibleChanged(TAccessibleChange::Name);
}

void TControl::SetAccessibleName(const std::string& value) {
  if (value == FAccessibleName)
    return;
  FAccessibleName = value;
  AccessibleChanged(TAccessibleChange::Name);
}

void TControl::AccessibleChanged(TAccessibleChange change) {
  if (ComponentState() & csLoading)
    return;
  // Only a windowed control at the top can pass the news on; a non-windowed one without a parent
  // has nobody to tell.
  TControl* top = this;
  while (top->FParent)
    top = top->FParent;
  if (auto* window = dynamic_cast<TWinControl*>(top))
    window->ControlAccessibleChanged(this, change);
}

void TControl::SetAlign(TAlign value) {
  if (value == FAlign)
    return;
  FAlign = value;
  RequestAlign();
}

void TControl::RequestAlign() {
  if (FParent)
    FParent->AlignControl(this);
}

void TControl::SetParentFont(bool value) {
  if (value == FParentFont)
    return;
  FParentFont = value;
  if (value)
    TakeParentFont();
}

void TControl::TakeParentFont() {
  if (!FParent || !FParentFont)
    return;
  // While this is set, FontChanged knows the change came from the parent and leaves FParentFont
  // on; a change from elsewhere turns it off.
  FSyncing = true;
  FFont.Assign(FParent->FFont);
  FSyncing = false;
}

void TControl::FontChanged() {
  if (!FSyncing)
    FParentFont = false;
  AdjustSize();
  Invalidate();
}

void TControl::SetColor(TColor value) {
  // Done before the comparison: setting the colour the control already has still cuts it loose
  // from its parent's later changes.
  if (!FSyncing)
    FParentColor = false;
  if (value == FColor)
    return;
  FColor = value;
  ColorChanged();
}

void TControl::SetParentColor(bool value) {
  if (value == FParentColor)
    return;
  FParentColor = value;
  if (value)
    TakeParentColor();
}

void TControl::TakeParentColor() {
  if (!FParent || !FParentColor)
    return;
  FSyncing = true;
  SetColor(FParent->FColor);
  FSyncing = false;
}

// Carries the rectangle upwards, clipping it at each client area. With corners (0,0)-(30,10), a
// label at (10,5) gives (10,5)-(40,15) in its panel's client area. If that area starts at (2,2) in
// the panel and the panel lies at (100,50), the form gets (112,57)-(142,67). An empty result or a
// hidden ancestor ends the walk.
void TControl::InvalidateRect(const TRect& rect) {
  if (!FVisible)
    return;
  if (!FParent) {
    InvalidateClientArea(rect.Intersect(ClientRect()));
    return;
  }
  TRect r = rect;
  const TControl* c = this;
  while (TWinControl* p = c->FParent) {
    r = r.Offset(c->FLeft, c->FTop).Intersect(p->ClientRect());
    if (r.IsEmpty() || !p->FVisible)
      return;
    // The climb stops at a parent that is updating; the rectangle joins the held one in that
    // parent's client coordinates, and EndUpdate takes it further.
    if (p->FUpdateCount > 0) {
      p->FHeldRect = p->FHeldRect.IsEmpty() ? r : p->FHeldRect.Union(r);
      return;
    }
    if (!p->FParent) {
      p->InvalidateClientArea(r);
      return;
    }
    TRect cb = p->ClientBounds();
    r = r.Offset(cb.Left, cb.Top);
    c = p;
  }
}

void TControl::PaintControl(TCanvas& canvas) {
  Paint(canvas);
}

// Adds up the same offsets as InvalidateRect, without clipping. The ancestor's own border is left
// out because the result is in its client area. If the ancestor is not among the parents, the sum
// runs to the top control and includes its border, giving a point in that control's bounds.
TPoint TControl::OriginIn(const TWinControl* ancestor) const {
  TPoint p;
  if (this == ancestor)
    return p;
  if (const auto* w = dynamic_cast<const TWinControl*>(this)) {
    TRect cb = w->ClientBounds();
    p = {cb.Left, cb.Top};
  }
  const TControl* c = this;
  while (c != ancestor && c->FParent) {
    p.X += c->FLeft;
    p.Y += c->FTop;
    c = c->FParent;
    if (c != ancestor) {
      TRect cb = static_cast<const TWinControl*>(c)->ClientBounds();
      p.X += cb.Left;
      p.Y += cb.Top;
    }
  }
  return p;
}

// Calls the procedure directly, without the handler scope and exception hook of WindowProc, so an
// exception reaches the caller.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& Message) {
  auto it = FMessageHandlers.find(Message.Msg);
  if (it != FMessageHandlers.end()) {
    // A copy, so that a handler may replace itself.
    TMessageHandler handler = it->second;
    handler(Message);
  } else {
    DefaultHandler(Message);
  }
}

void TControl::DefaultHandler(TMessage& Message) {
  Message.Result = 0;
}

// An empty handler removes the entry, and the message goes to DefaultHandler again.
void TControl::SetMessageHandler(UINT msg, TMessageHandler handler) {
  if (handler)
    FMessageHandlers[msg] = std::move(handler);
  else
    FMessageHandlers.erase(msg);
}

void TControl::Click() {
  if (OnClick)
    OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick)
    OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown)
    OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove)
    OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp)
    OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Loaded() {
  TComponent::Loaded();
  AdjustSize();
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // Children that outlive their parent (owned elsewhere) lose it.
  while (!FControls.empty())
    FControls.back()->SetParent(nullptr);
  DestroyHandle();
}

void TWinControl::BeforeDestruction() {
  // A virtual call made in the destructor stops at this class, so an override of DestroyHandle
  // gets its turn here. The destructor's own call then finds no handle and returns.
  DestroyHandle();
}

void TWinControl::InsertControl(TControl* control) {
  if (control->Parent() == this)
    return;
  if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
    FControls.push_back(control);
    int at = windowed->FWantedTabOrder;
    if (at >= 0 && size_t(at) < FTabList.size())
      FTabList.insert(FTabList.begin() + at, windowed);
    else
      FTabList.push_back(windowed);
  } else {
    // Non-windowed children go in just before the first windowed one. With A, B, W and
    // FWindowedStart 2, a new C gives A, B, C, W and 3.
    FControls.insert(FControls.begin() + FWindowedStart, control);
    ++FWindowedStart;
  }
  // Set before the calls below, since taking the parent's font, colour or 3-D look and marking the
  // area all go through FParent.
  control->FParent = this;
  control->TakeParentFont();
  control->TakeParentColor();
  if (auto* w = dynamic_cast<TWinControl*>(control))
    w->TakeParentCtl3D();
  AlignControl(control);
  control->Invalidate();
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(FControls.begin(), FControls.end(), control);
  if (it == FControls.end())
    return;
  // Has to come before the unlinking, because the area is marked through the parent.
  control->Invalidate();
  // The top-level control forgets what pointed at the control or below it.
  TWinControl* top = this;
  while (top->Parent())
    top = top->Parent();
  top->ControlRemoved(control);
  // ControlRemoved is virtual and may change the list, so the earlier iterator is not reused.
  it = std::find(FControls.begin(), FControls.end(), control);
  // The index tells the group, not the type: when ~TControl calls this, the windowed part of the
  // object is already gone and a dynamic_cast would fail.
  if (it - FControls.begin() < FWindowedStart)
    --FWindowedStart;
  FControls.erase(it);
  std::erase(FTabList, control);
  control->FParent = nullptr;
  // The control is out of the list by now, so the siblings are laid out over the place it had.
  AlignControl(control);
}

TWinControl* TWinControl::TopLevel() {
  TWinControl* top = this;
  while (top->Parent())
    top = top->Parent();
  return top;
}

const TWinControl* TWinControl::TopLevel() const {
  return const_cast<TWinControl*>(this)->TopLevel();
}

int TWinControl::TabOrder() const {
  if (!Parent())
    return -1;
  const std::vector<TWinControl*>& list = Parent()->FTabList;
  return int(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int value) {
  FWantedTabOrder = value < 0 ? 0 : value;
  if (!Parent())
    return;
  std::vector<TWinControl*>& list = Parent()->FTabList;
  // Taken out first, so the position counts among the others: in A, B, C, setting A to 5 is cut to
  // 2 and gives B, C, A.
  std::erase(list, this);
  size_t at = value < 0 ? 0 : std::min(size_t(value), list.size());
  list.insert(list.begin() + ptrdiff_t(at), this);
}

bool TWinControl::CanFocus() const {
  const TWinControl* c = this;
  for (; c->Parent(); c = c->Parent())
    if (!c->Visible() || !c->Enabled())
      return false;
  // The loop ends at the top control, which cannot take the focus itself and is asked whether it
  // is enabled, but not whether it is visible.
  return c != this && c->KeepsFocus() && c->Enabled();
}

bool TWinControl::Focused() const {
  const TWinControl* top = TopLevel();
  return top != this && top->FocusedChild() == this;
}

void TWinControl::SetFocus() {
  if (CanFocus())
    TopLevel()->FocusChild(this);
}

// Each control is followed by everything below it. Nothing is filtered, so hidden, disabled and
// TabStop-less controls are listed too.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* c : FTabList) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

void TWinControl::DoEnter() {
  Invalidate();
  if (OnEnter)
    OnEnter(this);
}

void TWinControl::DoExit() {
  Invalidate();
  if (OnExit)
    OnExit(this);
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
  if (OnKeyDown)
    OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
  if (OnKeyUp)
    OnKeyUp(this, Key, Shift);
}

TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled) const {
  // Walked from the back because later children lie above earlier ones.
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (c->Visible() && (allowDisabled || c->Enabled()) && c->BoundsRect().Contains(p))
      return c;
  }
  return nullptr;
}

void TWinControl::SizeChanged() {
  Realign();
}

TRect TWinControl::ClientRect() const {
  TRect cb = ClientBounds();
  // Borders wider than the control would give a negative size: a width of 3 with 2 on each side is
  // taken as 0.
  return {0, 0, std::max(0, cb.Width()), std::max(0, cb.Height())};
}

void TWinControl::Realign() {
  // Each SetBounds below comes back here through RequestAlign and AlignControl; the flag stops
  // that from starting a second layout inside this one.
  if (FAligning || (ComponentState() & csLoading))
    return;
  TLayoutPass pass;
  FAligning = true;
  TRect r = ClientRect();
  AdjustClientRect(r);
  // Each side takes its strip from what is left. In 200 by 100, a top of height 20, a bottom of 10
  // and a left of width 50 leave the client child 150 by 70 at (50,20).
  for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> list;
    for (TControl* c : FControls)
      if (c->FAlign == align && c->FVisible)
        list.push_back(c);
    // Controls of one side keep the order of their places on that side.
    auto key = [align](const TControl* c) {
      switch (align) {
      case alTop:
        return c->Top();
      case alBottom:
        // Negated so that the child nearest the edge is placed first: lower edges at 100 and 80
        // give -100 and -80.
        return -(c->Top() + c->Height());
      case alLeft:
        return c->Left();
      case alRight:
        return -(c->Left() + c->Width());
      default:
        return 0;
      }
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const TControl* a, const TControl* b) { return key(a) < key(b); });
    for (TControl* c : list) {
      int w = std::max(0, r.Width()), h = std::max(0, r.Height());
      switch (align) {
      case alTop:
        c->SetBounds(r.Left, r.Top, w, c->Height());
        // Height is read again after SetBounds, since an override may settle on another height
        // than the one passed.
        r.Top += c->Height();
        break;
      case alBottom:
        c->SetBounds(r.Left, r.Bottom - c->Height(), w, c->Height());
        r.Bottom -= c->Height();
        break;
      case alLeft:
        c->SetBounds(r.Left, r.Top, c->Width(), h);
        r.Left += c->Width();
        break;
      case alRight:
        c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), h);
        r.Right -= c->Width();
        break;
      default:
        // The rectangle is not reduced here, so several alClient children lie on top of each other
        // in the same place.
        c->SetBounds(r.Left, r.Top, w, h);
        break;
      }
    }
  }
  FAligning = false;
}

void TWinControl::SetCtl3D(bool value) {
  if (!SyncingFromParent())
    FParentCtl3D = false;
  if (value == FCtl3D)
    return;
  TLayoutPass pass;
  FCtl3D = value;
  Realign();
  Invalidate();
  // The walk goes over weak references, so a child that went meanwhile reads as null, and the cast
  // of null skips it.
  for (TControl* c : ChildRefs())
    if (auto* w = dynamic_cast<TWinControl*>(c))
      w->TakeParentCtl3D();
}

void TWinControl::SetParentCtl3D(bool value) {
  if (value == FParentCtl3D)
    return;
  FParentCtl3D = value;
  if (value)
    TakeParentCtl3D();
}

void TWinControl::TakeParentCtl3D() {
  if (!Parent() || !FParentCtl3D)
    return;
  FSyncing = true;
  SetCtl3D(Parent()->FCtl3D);
  FSyncing = false;
}

void TWinControl::EndUpdate() {
  // A call without a matching BeginUpdate does nothing, and in nested updates only the last one to
  // end marks the area.
  if (FUpdateCount == 0 || --FUpdateCount > 0 || FHeldRect.IsEmpty())
    return;
  TRect r = FHeldRect;
  FHeldRect = {};
  // A top-level control marks rectangles of its client area, any other
  // rectangles of its bounds.
  if (Parent()) {
    TRect cb = ClientBounds();
    r = r.Offset(cb.Left, cb.Top);
  }
  InvalidateRect(r);
}

void TWinControl::AlignControl(TControl* control) {
  // A child without alignment takes no part in the layout, so moving it leaves the siblings alone.
  if (control->FAlign != alNone)
    Realign();
}

void TWinControl::Loaded() {
  TControl::Loaded();
  // Realign returns early while loading, so the layout is made up for here, after the inherited
  // Loaded.
  Realign();
}

std::vector<TWeakRef<TControl>> TWinControl::ChildRefs() const {
  return {FControls.begin(), FControls.end()};
}

void TWinControl::FontChanged() {
  TLayoutPass pass;
  TControl::FontChanged();
  // Each child that takes the font runs its own FontChanged, so the change travels down the tree
  // and stops at children with ParentFont off.
  for (TControl* c : ChildRefs())
    if (c)
      c->TakeParentFont();
}

void TWinControl::ColorChanged() {
  TLayoutPass pass;
  TControl::ColorChanged();
  for (TControl* c : ChildRefs())
    if (c)
      c->TakeParentColor();
}

void TWinControl::EraseBackground(TCanvas& canvas) {
  if (Color() == clNone)
    return;
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(Color());
  canvas.FillRect(ClientRect());
}

void TWinControl::PaintControl(TCanvas& canvas) {
  // The border is drawn in the control's own coordinates; after the translation the origin is the
  // client area's corner, which the children's positions count from.
  PaintNonClient(canvas);
  TRect cb = ClientBounds();
  canvas.Save();
  canvas.Translate(cb.Left, cb.Top);
  canvas.IntersectClip(ClientRect());
  if (!canvas.ClipRect().IsEmpty())
    PaintClient(canvas);
  canvas.Restore();
}

void TWinControl::PaintClient(TCanvas& canvas) {
  TRect clip = canvas.ClipRect();
  // The topmost opaque child that holds the whole clip hides everything
  // beneath it.
  for (size_t i = FControls.size(); i-- > 0;) {
    TControl* c = FControls[i];
    if (c->Visible() && (c->ControlStyle() & csOpaque) && c->BoundsRect().ContainsRect(clip)) {
      PaintChildren(canvas, i);
      return;
    }
  }
  EraseBackground(canvas);
  Paint(canvas);
  PaintChildren(canvas, 0);
}

// One child must hold the whole area. Two that cover half each do not count, which costs some
// extra painting but leaves no gap.
bool TWinControl::CoveredAbove(size_t index, const TRect& area) const {
  for (size_t i = index + 1; i < FControls.size(); ++i) {
    const TControl* c = FControls[i];
    if (c->Visible() && (c->ControlStyle() & csOpaque) && c->BoundsRect().ContainsRect(area))
      return true;
  }
  return false;
}

void TWinControl::PaintChildren(TCanvas& canvas, size_t first) {
  TRect clip = canvas.ClipRect();
  for (size_t i = first; i < FControls.size(); ++i) {
    TControl* c = FControls[i];
    TRect r = c->BoundsRect();
    // Only the part of the child inside the clip has to be covered for it to be skipped.
    if (!c->Visible() || !r.Intersects(clip) || CoveredAbove(i, r.Intersect(clip)))
      continue;
    canvas.Save();
    canvas.Translate(r.Left, r.Top);
    canvas.IntersectClip({0, 0, r.Width(), r.Height()});
    c->PaintControl(canvas);
    canvas.Restore();
  }
}

HWND TWinControl::Handle() {
  if (!FHandle) {
    if (Parent())
      Parent()->HandleNeeded();
    CreateHandle();
  }
  return FHandle;
}

void TWinControl::CreateHandle() {
  if (!FHandle)
    FHandle = AllocateWindowHandle(this, Parent() == nullptr);
}

void TWinControl::DestroyHandle() {
  if (!FHandle)
    return;
  HWND h = FHandle;
  // Cleared before the calls below, so that a call coming back here finds no handle and does not
  // release it twice. The handle itself goes last, after the menus and stacking kept under it.
  FHandle = HWND(0);
  DestroyWindowMenus(h);
  ForgetWindowStacking(h);
  ReleaseWindowHandle(h);
}

THandlerScope::THandlerScope(TControl* control) {
  // The count is kept on the top control. A null control, or a top one that is not windowed,
  // leaves FTop empty and the scope without effect.
  while (control && control->Parent())
    control = control->Parent();
  auto* top = dynamic_cast<TWinControl*>(control);
  if (!top)
    return;
  FTop = top;
  ++top->FHandlerDepth;
}

THandlerScope::~THandlerScope() {
  TWinControl* top = FTop;
  // The weak reference is null if the window was destroyed within the scope. Otherwise an inner
  // scope taking the depth from 2 to 1 frees nothing, and the outer one going from 1 to 0 does.
  if (top && --top->FHandlerDepth == 0)
    FreeReleasedComponents();
}

LRESULT TWinControl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The scope may free this control as it ends: nothing of it is used
  // after the result is taken.
  THandlerScope scope(this);
  TMessage m{msg, wParam, lParam, 0};
  try {
    WndProc(m);
  } catch (...) {
    // With a hook set, the exception ends here and the sender gets whatever result the message
    // holds so far, 0 if no handler set one; without a hook it goes on to the caller.
    if (!HandleExceptionHook)
      throw;
    HandleExceptionHook();
  }
  return m.Result;
}
