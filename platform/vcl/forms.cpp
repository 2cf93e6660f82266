#include "platform/vcl/forms.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <typeinfo>

#include "platform/user/icons.h"
#include "platform/user/msgloop.h"
#include "platform/user/winpos.h"
#include "platform/vcl/msgbox.h"
#include "platform/vcl/popups.h"
#include "platform/win/files.h"
#include "platform/win/trace.h"

TApplication* Application = nullptr;
TScreen Screen;

namespace {

// Posted by Release: the form frees itself when it arrives.
constexpr UINT CM_RELEASE = 0xB021;
// Posted when painting raised: the form shows the error when it arrives.
constexpr UINT CM_PAINTERROR = 0xB022;

// The smallest size the system lets a framed window take.
constexpr int MinTrackWidth = 112;
constexpr int MinTrackHeight = 27;
// More update rectangles than this are painted as one.
constexpr size_t MaxUpdateRects = 32;

TShiftState ShiftFromKeys(WPARAM keys) {
  TShiftState shift = 0;
  if (keys & MK_LBUTTON)
    shift |= ssLeft;
  if (keys & MK_RBUTTON)
    shift |= ssRight;
  if (keys & MK_SHIFT)
    shift |= ssShift;
  if (keys & MK_CONTROL)
    shift |= ssCtrl;
  if (keys & MK_MBUTTON)
    shift |= ssMiddle;
  return shift;
}

// The keys held, as a key message's lParam carries them.
TShiftState ShiftFromKeyFlags(LPARAM flags) {
  TShiftState shift = 0;
  if (flags & KF_SHIFTDOWN)
    shift |= ssShift;
  if (flags & KF_CTRLDOWN)
    shift |= ssCtrl;
  if (flags & KF_ALTDOWN)
    shift |= ssAlt;
  return shift;
}

void TraceForm(const char* event, const TForm& form) {
  if (!form.Traced())
    return;
  Trace::Event(event, {Trace::Text("name", form.Name()), Trace::Text("caption", form.Caption())});
}

// A caption button: a raised face with a glyph drawn by draw.
template <class F> void CaptionButton(TCanvas& canvas, TRect r, F draw) {
  Frame3D(canvas, r, clBtnHighlight, cl3DDkShadow, 1);
  Frame3D(canvas, r, cl3DLight, clBtnShadow, 1);
  canvas.Brush()->SetColor(clBtnFace);
  canvas.FillRect(r);
  canvas.Brush()->SetColor(clBtnText);
  draw(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
}

} // namespace

int TScreen::Width() const {
  return FWidth > 0 ? FWidth : Desktop().ScreenSize().X;
}

int TScreen::Height() const {
  return FHeight > 0 ? FHeight : Desktop().ScreenSize().Y;
}

void TScreen::SetSize(int width, int height) {
  FWidth = width;
  FHeight = height;
}

TForm* TScreen::ActiveForm() const {
  return FActiveForm;
}

TForm* GetParentForm(const TControl* control) {
  if (!control)
    return nullptr;
  while (control->Parent())
    control = control->Parent();
  return dynamic_cast<TForm*>(const_cast<TControl*>(control));
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  TWinControl::SetVisible(false);
  SetParentFont(false);
  SetColor(clBtnFace);
  SetMessageHandler(CM_RELEASE, [this](TMessage&) {
    if (Parent())
      Free();
    else
      FReleaseDue = true; // the scope of this message frees the form
  });
  SetMessageHandler(CM_PAINTERROR, [this](TMessage&) {
    std::exception_ptr error = FPaintError;
    FPaintError = nullptr;
    if (error)
      std::rethrow_exception(error);
  });
}

TForm::~TForm() = default;

void TForm::AfterConstruction() {
  if (!OnCreate)
    return;
  try {
    OnCreate(this);
  } catch (...) {
    if (!HandleExceptionHook)
      throw;
    HandleExceptionHook();
  }
}

void TForm::BeforeDestruction() {
  FDestroying = true;
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
      if (HandleExceptionHook)
        HandleExceptionHook();
    }
  }
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  TraceForm("form-destroyed", *this);
  TWinControl::BeforeDestruction();
}

void TForm::SetBorderStyle(TFormBorderStyle value) {
  // The client area stays; the bounds take the new frame.
  int cw = ClientWidth(), ch = ClientHeight();
  FBorderStyle = value;
  SetClientWidth(cw);
  SetClientHeight(ch);
}

void TForm::SetIcon(HICON value) {
  FIcon = value;
  if (FNative)
    FNative->SetIcon(value);
}

int TForm::FrameSize() const {
  switch (FBorderStyle) {
  case bsNone:
    return 0;
  case bsSizeable:
  case bsSizeToolWin:
    return 4;
  default:
    return 3;
  }
}

int TForm::CaptionHeight() const {
  switch (FBorderStyle) {
  case bsNone:
    return 0;
  case bsToolWindow:
  case bsSizeToolWin:
    return 16;
  default:
    return 19;
  }
}

TRect TForm::ClientBounds() const {
  int f = FrameSize();
  return {f, f + CaptionHeight(), Width() - f, Height() - f};
}

void TForm::SetBounds(int left, int top, int width, int height) {
  if (HandleAllocated() && !FPlacing) {
    SetWindowPos(Handle(), HWND_TOP, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  TWinControl::SetBounds(left, top, width, height);
  if (FNative)
    ApplyToNative();
}

MINMAXINFO TForm::MinMaxInfo() {
  int f = FrameSize();
  MINMAXINFO info{};
  info.ptMaxSize = {Screen.Width() + 2 * f, Screen.Height() + 2 * f};
  info.ptMaxPosition = {-f, -f};
  info.ptMinTrackSize = {MinTrackWidth, MinTrackHeight};
  info.ptMaxTrackSize = {Screen.Width() + 12, Screen.Height() + 12};
  Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

void TForm::WindowPosChanging(WINDOWPOS& pos) {
  if ((pos.flags & SWP_NOSIZE) || FBorderStyle == bsNone)
    return;
  MINMAXINFO info = MinMaxInfo();
  pos.cx = std::max(std::min(pos.cx, int(info.ptMaxTrackSize.x)), int(info.ptMinTrackSize.x));
  pos.cy = std::max(std::min(pos.cy, int(info.ptMaxTrackSize.y)), int(info.ptMinTrackSize.y));
}

void TForm::WindowPosChanged(const WINDOWPOS& pos) {
  if (!(pos.flags & SWP_NOMOVE) || !(pos.flags & SWP_NOSIZE)) {
    int left = pos.flags & SWP_NOMOVE ? Left() : pos.x;
    int top = pos.flags & SWP_NOMOVE ? Top() : pos.y;
    int width = pos.flags & SWP_NOSIZE ? Width() : pos.cx;
    int height = pos.flags & SWP_NOSIZE ? Height() : pos.cy;
    FPlacing = true;
    try {
      SetBounds(left, top, width, height);
    } catch (...) {
      FPlacing = false;
      throw;
    }
    FPlacing = false;
  }
  if (!(pos.flags & SWP_NOZORDER) && FNative)
    FNative->SetTopmost(IsWindowTopmost(Handle()));
}

void TForm::SetWindowState(TWindowState value) {
  if (value == FWindowState)
    return;
  TWindowState old = FWindowState;
  if (value == wsMinimized)
    FUnminimizedState = old;
  if (value == wsMaximized && old == wsNormal)
    FRestoreBounds = BoundsRect();
  FWindowState = value;
  if (FNative && (value == wsMinimized || old == wsMinimized))
    FNative->SetMinimized(value == wsMinimized);
  if (value == wsMaximized) {
    MINMAXINFO info = MinMaxInfo();
    SetBounds(info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxSize.x, info.ptMaxSize.y);
  } else if (value == wsNormal &&
             (old == wsMaximized || (old == wsMinimized && FUnminimizedState == wsMaximized))) {
    SetBounds(FRestoreBounds.Left, FRestoreBounds.Top, FRestoreBounds.Width(),
              FRestoreBounds.Height());
  }
}

void TForm::Resized(WPARAM kind) {
  // The window manager minimised or restored the window: the state
  // follows, and the native window is not told again.
  if (kind == SIZE_MINIMIZED && FWindowState != wsMinimized) {
    FUnminimizedState = FWindowState;
    FWindowState = wsMinimized;
  } else if (kind == SIZE_RESTORED && FWindowState == wsMinimized) {
    FWindowState = FUnminimizedState;
  }
}

void TForm::SysCommand(UINT command) {
  switch (command & 0xFFF0) {
  case SC_CLOSE:
    Close();
    break;
  case SC_MINIMIZE:
    SetWindowState(wsMinimized);
    break;
  case SC_MAXIMIZE:
    SetWindowState(wsMaximized);
    break;
  case SC_RESTORE:
    // A minimised window comes back as it was before.
    SetWindowState(FWindowState == wsMinimized ? FUnminimizedState : wsNormal);
    break;
  default:
    break;
  }
}

void TForm::SetVisible(bool value) {
  if (value == Visible())
    return;
  if (value && !FDestroying)
    HandleNeeded();
  if (value && FPosition == poScreenCenter)
    SetBounds((Screen.Width() - Width()) / 2, (Screen.Height() - Height()) / 2, Width(), Height());
  TWinControl::SetVisible(value);
  if (FNative)
    ApplyToNative();
  TraceForm(value ? "form-shown" : "form-hidden", *this);
  if (value && OnShow)
    OnShow(this);
  if (!value && OnHide)
    OnHide(this);
}

void TForm::Changed() {
  TWinControl::Changed();
  if (FNative)
    ApplyToNative();
}

void TForm::ApplyToNative() {
  // The limits first, so that they allow the bounds. Only a sizeable frame
  // lets the user change the size, within what WM_GETMINMAXINFO gives.
  if (FBorderStyle == bsNone) {
    FNative->SetSizeLimits(0, 0, Screen.Width() * 4, Screen.Height() * 4);
  } else if (FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin) {
    MINMAXINFO info = MinMaxInfo();
    FNative->SetSizeLimits(info.ptMinTrackSize.x, info.ptMinTrackSize.y, info.ptMaxTrackSize.x,
                           info.ptMaxTrackSize.y);
  } else {
    FNative->SetSizeLimits(Width(), Height(), Width(), Height());
  }
  FNative->SetCaption(Caption());
  FNative->SetBounds(Left(), Top(), Width(), Height());
  FNative->SetIcon(FIcon);
  FNative->SetVisible(Visible());
  FNative->Invalidate();
}

void TForm::SetFormStyle(TFormStyle value) {
  if (value == FFormStyle)
    return;
  bool wasOnTop = FFormStyle == fsStayOnTop;
  FFormStyle = value;
  if (HandleAllocated() && !Parent() && wasOnTop != (value == fsStayOnTop))
    ApplyStayOnTop();
}

void TForm::ApplyStayOnTop() {
  SetWindowPos(Handle(), FFormStyle == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::CreateHandle() {
  bool created = !HandleAllocated();
  TWinControl::CreateHandle();
  if (!Parent() && !FNative) {
    FNative = Desktop().CreateNativeWindow(Handle(), *this);
    ApplyToNative();
    if (FWindowState == wsMinimized)
      FNative->SetMinimized(true);
  }
  if (created && !Parent() && FFormStyle == fsStayOnTop)
    ApplyStayOnTop();
  // A new window takes its place within the size limits at once.
  if (created && !Parent())
    SetBounds(Left(), Top(), Width(), Height());
}

void TForm::DestroyHandle() {
  FNative.reset();
  TWinControl::DestroyHandle();
}

bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery)
    OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::Close() {
  TWeakRef<TForm> self(this);
  if (!CloseQuery() || !self)
    return;
  TCloseAction action = caHide;
  if (OnClose)
    OnClose(this, action);
  if (action == caNone || !self)
    return;
  if (FModalResult == mrNone && FInModal)
    FModalResult = mrCancel;
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  else if (action == caHide)
    Hide();
  else if (action == caMinimize)
    SetWindowState(wsMinimized);
  else
    Release();
}

void TForm::Release() {
  if (FDestroying)
    return;
  PostMessageA(Handle(), CM_RELEASE, 0, 0);
}

void TForm::HandlersDone() {
  if (FReleaseDue)
    Free();
}

TModalResult TForm::ShowModal() {
  // The loop runs handlers that may free this form (its owner going, say):
  // it looks before each round whether the form is still there. While it
  // runs, a Release of the form waits for it.
  TWeakRef<TForm> self(this);
  THandlerScope modal(this);
  TWeakRef<TForm> opener = Screen.ActiveForm() != this ? Screen.ActiveForm() : nullptr;
  FModalResult = mrNone;
  FInModal = true;
  HandleNeeded();
  if (FNative)
    FNative->SetModal(true);
  Show();
  while (self && FModalResult == mrNone && !MessageLoop::SessionEnded() &&
         !(Application && Application->Terminated()))
    MessageLoop::HandleOne(true);
  if (!self)
    return mrCancel;
  FInModal = false;
  // A loop the application's end stopped answers as a closed form does.
  if (FModalResult == mrNone)
    FModalResult = mrCancel;
  TModalResult result = FModalResult;
  Hide();
  if (self && FNative)
    FNative->SetModal(false);
  // The window that was active gets the activation back, as it would from
  // the system; a desktop without a window manager gives it to no one.
  if (opener && opener->Visible())
    opener->Activate();
  return result;
}

TPoint TForm::ClientToScreen(TPoint p) const {
  int x = p.X, y = p.Y;
  if (FNative && FNative->ClientToScreen(x, y))
    return {x, y};
  TRect cb = ClientBounds();
  return {Left() + cb.Left + p.X, Top() + cb.Top + p.Y};
}

TForm* TForm::SystemMenu() const {
  TForm* menu = FSystemMenu;
  return menu && menu->Visible() ? menu : nullptr;
}

void TForm::PopupSystemMenu(int x, int y) {
  if (GetMenuItemCount(GetSystemMenu(Handle(), FALSE)) <= 0)
    return;
  if (TForm* open = FSystemMenu)
    static_cast<TPopupWindow*>(open)->CloseUp();
  auto* menu = new TSystemMenuPopup(this);
  FSystemMenu = menu;
  menu->OnCloseUp = [menu](TObject*) { menu->Release(); };
  menu->Open(ClientToScreen({x, y}));
}

void TForm::Activate() {
  if (FNative && Visible())
    FNative->Activate();
}

void TForm::SetActiveControl(TWinControl* value) {
  if (value == FActiveControl)
    return;
  TWeakRef<TForm> self(this);
  TWinControl* old = FActiveControl;
  FActiveControl = value;
  if (old)
    old->DoExit();
  if (self && value && value == FActiveControl)
    value->DoEnter();
}

void TForm::ChildChoseModalResult(int result) {
  SetModalResult(result);
}

void TForm::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
  case WM_CLOSE:
    Close();
    Message.Result = 0;
    break;
  case WM_QUERYENDSESSION:
    Message.Result = CloseQuery() ? 1 : 0;
    break;
  case WM_WINDOWPOSCHANGING:
    if (auto* pos = reinterpret_cast<WINDOWPOS*>(Message.LParam))
      WindowPosChanging(*pos);
    break;
  case WM_WINDOWPOSCHANGED:
    if (auto* pos = reinterpret_cast<const WINDOWPOS*>(Message.LParam))
      WindowPosChanged(*pos);
    break;
  case WM_SYSCOMMAND:
    SysCommand(UINT(Message.WParam));
    break;
  case WM_SIZE:
    Resized(Message.WParam);
    break;
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_RBUTTONDBLCLK:
  case WM_MBUTTONDOWN:
  case WM_MBUTTONUP:
  case WM_MBUTTONDBLCLK:
  case WM_MOUSELEAVE:
    MouseMessage(Message);
    break;
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
    KeyInput(true, Message.WParam, Message.LParam);
    break;
  case WM_KEYUP:
  case WM_SYSKEYUP:
    KeyInput(false, Message.WParam, Message.LParam);
    break;
  case WM_ACTIVATE:
    if (Message.WParam != WA_INACTIVE)
      Screen.FActiveForm = this;
    else if (Screen.FActiveForm == this)
      Screen.FActiveForm = nullptr;
    if (Message.WParam != WA_INACTIVE) {
      // An activated window without a focused control focuses its first.
      TWeakRef<TForm> self(this);
      if (!FActiveControl)
        SelectNext(true);
      if (self && OnActivate)
        OnActivate(this);
    } else if (OnDeactivate) {
      OnDeactivate(this);
    }
    break;
  case WM_ACTIVATEAPP:
    // Every top-level window hears it; the main form tells the application.
    if (Application && Application->MainForm() == this) {
      TNotifyEvent& event = Message.WParam ? Application->OnActivate : Application->OnDeactivate;
      if (event)
        event(Application);
    }
    break;
  default:
    TWinControl::DefaultHandler(Message);
  }
}

void TForm::MouseMessage(const TMessage& Message) {
  struct TKind {
    TMouseAction Action;
    TMouseButton Button;
  };
  TKind kind;
  switch (Message.Msg) {
  case WM_MOUSEMOVE:
    kind = {maMove, mbLeft};
    break;
  case WM_LBUTTONDOWN:
    kind = {maDown, mbLeft};
    break;
  case WM_LBUTTONUP:
    kind = {maUp, mbLeft};
    break;
  case WM_LBUTTONDBLCLK:
    kind = {maDoubleClick, mbLeft};
    break;
  case WM_RBUTTONDOWN:
    kind = {maDown, mbRight};
    break;
  case WM_RBUTTONUP:
    kind = {maUp, mbRight};
    break;
  case WM_RBUTTONDBLCLK:
    kind = {maDoubleClick, mbRight};
    break;
  case WM_MBUTTONDOWN:
    kind = {maDown, mbMiddle};
    break;
  case WM_MBUTTONUP:
    kind = {maUp, mbMiddle};
    break;
  case WM_MBUTTONDBLCLK:
    kind = {maDoubleClick, mbMiddle};
    break;
  default:
    kind = {maLeave, mbLeft};
    break;
  }
  MouseInput(kind.Action, kind.Button, ShiftFromKeys(Message.WParam), PointParamX(Message.LParam),
             PointParamY(Message.LParam));
}

void TForm::InvalidateClientArea(const TRect& rect) {
  if (rect.IsEmpty())
    return;
  bool wasEmpty = FUpdateRegion.empty();
  // Rectangles in one column or row that touch or lie a pixel apart become
  // one, as the segments of a meter do; those the new one covers go.
  TRect r = rect;
  for (bool grown = true; grown;) {
    grown = false;
    for (size_t i = 0; i < FUpdateRegion.size();) {
      const TRect& u = FUpdateRegion[i];
      if (u.ContainsRect(r))
        return;
      bool column =
          u.Left == r.Left && u.Right == r.Right && u.Top <= r.Bottom + 1 && r.Top <= u.Bottom + 1;
      bool row =
          u.Top == r.Top && u.Bottom == r.Bottom && u.Left <= r.Right + 1 && r.Left <= u.Right + 1;
      if (column || row || r.ContainsRect(u)) {
        grown = grown || !r.ContainsRect(u);
        r = r.Union(u);
        FUpdateRegion[i] = FUpdateRegion.back();
        FUpdateRegion.pop_back();
      } else {
        ++i;
      }
    }
  }
  FUpdateRegion.push_back(r);
  if (FUpdateRegion.size() > MaxUpdateRects) {
    TRect all;
    for (const TRect& u : FUpdateRegion)
      all = all.Union(u);
    FUpdateRegion.assign(1, all);
  }
  if (wasEmpty && FNative)
    FNative->Invalidate();
}

void TForm::PaintUpdate(TCanvas& canvas) {
  std::vector<TRect> region;
  region.swap(FUpdateRegion);
  for (const TRect& r : region) {
    canvas.Save();
    canvas.IntersectClip(r);
    Painting(canvas, [&] { PaintClient(canvas); });
    canvas.Restore();
  }
}

void TForm::PaintWindow(TCanvas& canvas) {
  FUpdateRegion.clear();
  canvas.Save();
  Painting(canvas, [&] { PaintControl(canvas); });
  canvas.Restore();
}

void TForm::Painting(TCanvas& canvas, const std::function<void()>& paint) {
  // Painting only paints: what a control's painting raises goes to the
  // application's error box later, from a message of its own, as from a
  // message handler. One error waits at a time.
  size_t depth = canvas.SaveDepth();
  try {
    paint();
  } catch (...) {
    while (canvas.SaveDepth() > depth)
      canvas.Restore();
    if (!HandleAllocated())
      throw;
    if (!FPaintError) {
      FPaintError = std::current_exception();
      PostMessageA(Handle(), CM_PAINTERROR, 0, 0);
    }
  }
}

void TForm::PaintNonClient(TCanvas& canvas) {
  if (FBorderStyle == bsNone)
    return;
  TRect r{0, 0, Width(), Height()};
  Frame3D(canvas, r, cl3DLight, cl3DDkShadow, 1);
  Frame3D(canvas, r, clBtnHighlight, clBtnShadow, 1);
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clActiveBorder);
  for (int i = 2; i < FrameSize(); ++i) {
    canvas.FrameRect(r);
    r = r.Inflate(-1, -1);
  }
  // The caption bar and the line below it.
  int f = FrameSize();
  TRect bar{f, f, Width() - f, f + CaptionHeight() - 1};
  canvas.Brush()->SetColor(clActiveCaption);
  canvas.FillRect(bar);
  canvas.Brush()->SetColor(clBtnFace);
  canvas.FillRect({bar.Left, bar.Bottom, bar.Right, bar.Bottom + 1});

  int textLeft = bar.Left + 2;
  const std::vector<TIconImage>* icon = FIcon ? IconImages(FIcon) : nullptr;
  if (icon && FBorderStyle != bsDialog && !icon->empty()) {
    const TIconImage* small = &icon->back();
    for (const TIconImage& image : *icon)
      if (image.Size == 16)
        small = &image;
    int size = std::min(small->Size, bar.Height() - 2);
    canvas.DrawImage(bar.Left + 1, bar.Top + (bar.Height() - size) / 2, small->Size, size,
                     small->Pixels.data());
    textLeft = bar.Left + small->Size + 3;
  }

  // The buttons, from the right: close, then maximise and minimise.
  int bw = CaptionHeight() - 3, bh = CaptionHeight() - 5;
  TRect button = Bounds(bar.Right - 2 - bw, bar.Top + 2, bw, bh);
  int buttonsLeft = button.Left;
  CaptionButton(canvas, button, [&](int cx, int cy) {
    for (int i = -3; i <= 3; ++i) {
      canvas.FillRect(Bounds(cx + i - 1, cy + i - 1, 2, 1));
      canvas.FillRect(Bounds(cx - i - 1, cy + i - 1, 2, 1));
    }
  });
  if (FBorderStyle == bsSizeable || FBorderStyle == bsSingle) {
    button = button.Offset(-bw - 2, 0);
    CaptionButton(canvas, button, [&](int cx, int cy) {
      TRect box = Bounds(cx - 5, cy - 5, 9, 9);
      canvas.FrameRect(box);
      canvas.FillRect(Bounds(box.Left, box.Top + 1, 9, 1));
    });
    button = button.Offset(-bw, 0);
    CaptionButton(canvas, button,
                  [&](int cx, int cy) { canvas.FillRect(Bounds(cx - 4, cy + 2, 6, 2)); });
    buttonsLeft = button.Left;
  }

  canvas.Save();
  canvas.IntersectClip({textLeft, bar.Top, buttonsLeft - 2, bar.Bottom});
  canvas.Font()->Assign(*Font());
  canvas.Font()->SetName("MS Sans Serif");
  canvas.Font()->SetHeight(-11);
  canvas.Font()->SetStyle(fsBold);
  canvas.Font()->SetColor(clCaptionText);
  canvas.Brush()->SetStyle(bsClear);
  canvas.TextOut(textLeft, bar.Top + (bar.Height() - canvas.TextHeight(Caption())) / 2, Caption());
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Restore();
}

void TForm::ControlRemoved(TControl* control) {
  auto within = [control](const TControl* c) {
    for (; c; c = c->Parent())
      if (c == control)
        return true;
    return false;
  };
  if (within(FCaptureControl))
    FCaptureControl = nullptr;
  if (within(FMouseControl))
    FMouseControl = nullptr;
  if (within(FActiveControl))
    FActiveControl = nullptr;
}

TControl* TForm::ControlAtPoint(TPoint p, TPoint* local) {
  TWinControl* w = this;
  for (;;) {
    TControl* c = w->ControlAtPos(p);
    if (!c)
      break;
    p = {p.X - c->Left(), p.Y - c->Top()};
    auto* cw = dynamic_cast<TWinControl*>(c);
    if (!cw) {
      if (local)
        *local = p;
      return c;
    }
    TRect cb = cw->ClientBounds();
    p = {p.X - cb.Left, p.Y - cb.Top};
    w = cw;
    // A point on the border belongs to the control itself.
    if (!w->ClientRect().Contains(p))
      break;
  }
  if (local)
    *local = p;
  return w;
}

TCursor TForm::CursorAt(TPoint p) {
  return ControlAtPoint(p)->Cursor();
}

std::string TForm::HintAt(TPoint p) {
  TControl* control = ControlAtPoint(p);
  while (control && control->Hint().empty())
    control = control->Parent();
  for (TControl* c = control; c; c = c->Parent())
    if (c->ShowHint())
      return control->Hint().substr(0, control->Hint().find('|'));
  return "";
}

void TForm::Input(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!HandleAllocated())
    return;
  if (msg == WM_MOUSEMOVE)
    MessageLoop::PostMouseMove(Handle(), wParam, lParam);
  else
    PostMessageA(Handle(), msg, wParam, lParam);
}

void TForm::MouseInput(TMouseAction action, TMouseButton button, TShiftState shift, int x, int y) {
  // Every handler called here may free the control, or the form: after
  // each, what is gone is left alone.
  THandlerScope input(this);
  TWeakRef<TForm> self(this);
  try {
    if (action == maLeave) {
      if (TControl* c = FMouseControl) {
        FMouseControl = nullptr;
        c->MouseLeave();
      }
      return;
    }
    TControl* found;
    TPoint local;
    if (FCaptureControl) {
      found = FCaptureControl;
      TPoint origin = found->OriginIn(this);
      local = {x - origin.X, y - origin.Y};
    } else {
      found = ControlAtPoint({x, y}, &local);
      if (found != FMouseControl) {
        TWeakRef<TControl> entered(found);
        TControl* old = FMouseControl;
        FMouseControl = found;
        if (old)
          old->MouseLeave();
        if (!self || !entered || FMouseControl != found)
          return; // the leave took the control away
        found->MouseEnter();
      }
    }
    TWeakRef<TControl> target(found);
    switch (action) {
    case maDown:
    case maDoubleClick:
      if (button == mbLeft)
        FCaptureControl = found;
      if (action == maDoubleClick) {
        found->DblClick();
        shift |= ssDouble;
      }
      if (target)
        target->MouseDown(button, shift, local.X, local.Y);
      break;
    case maMove:
      found->MouseMove(shift, local.X, local.Y);
      break;
    case maUp: {
      if (button == mbLeft)
        FCaptureControl = nullptr;
      // A right click on the form's background opens its system menu.
      bool menu = button == mbRight && found->IsBackground();
      found->MouseUp(button, shift, local.X, local.Y);
      if (menu && self)
        PopupSystemMenu(x, y);
      break;
    }
    default:
      break;
    }
  } catch (...) {
    if (!HandleExceptionHook)
      throw;
    HandleExceptionHook();
  }
}

void TForm::KeyInput(bool down, WPARAM key, LPARAM flags) {
  THandlerScope input(this);
  TWeakRef<TForm> self(this);
  TShiftState shift = ShiftFromKeyFlags(flags);
  try {
    if (down && (shift & ssAlt) && key == VK_SPACE) {
      PopupSystemMenu(0, 0);
      return;
    }
    if (down && (shift & ssAlt) && key == VK_F4) {
      SysCommand(SC_CLOSE);
      return;
    }
    // The focused control first; a focus on a control that can no longer
    // take it counts as none.
    TWinControl* target = FActiveControl && FActiveControl->CanFocus() ? FActiveControl : this;
    WORD left = WORD(key);
    if (down)
      target->KeyDown(left, shift);
    else
      target->KeyUp(left, shift);
    if (!self || !down || left == 0)
      return;
    HandleDialogKey(left, shift);
  } catch (...) {
    if (!HandleExceptionHook)
      throw;
    HandleExceptionHook();
  }
}

void TForm::HandleDialogKey(WORD key, TShiftState shift) {
  if (key == VK_TAB && !(shift & (ssAlt | ssCtrl))) {
    SelectNext(!(shift & ssShift));
    return;
  }
  std::vector<TWinControl*> controls;
  GetTabOrderList(controls);
  std::vector<TWeakRef<TWinControl>> offered(controls.begin(), controls.end());
  if (key == VK_RETURN || key == VK_ESCAPE) {
    for (TWinControl* c : offered)
      if (c && c->CanFocus() && c->DialogKey(key, shift))
        return;
    return;
  }
  // A caption's marked letter, with Alt or alone: the focused control took
  // no letter.
  bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
  if (letter && !(shift & ssCtrl))
    for (TWinControl* c : offered)
      if (c && c->CanFocus() && c->DialogChar(char(key)))
        return;
}

void TForm::SelectNext(bool forward) {
  std::vector<TWinControl*> all;
  GetTabOrderList(all);
  std::vector<TWinControl*> stops;
  for (TWinControl* c : all)
    if (c->TabStop() && c->CanFocus())
      stops.push_back(c);
  if (stops.empty())
    return;
  ptrdiff_t n = ptrdiff_t(stops.size());
  auto found = std::find(stops.begin(), stops.end(), FActiveControl);
  ptrdiff_t at = found == stops.end() ? -1 : found - stops.begin();
  if (forward)
    at = (at + 1) % n;
  else
    at = at <= 0 ? n - 1 : at - 1;
  SetActiveControl(stops[size_t(at)]);
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  Application = this;
  HandleExceptionHook = [this] { HandleException(); };
  SetMessageBoxRunner(RunMessageBoxForm);
}

TApplication::~TApplication() {
  // The forms go while the application is still whole.
  while (ComponentCount() > 0)
    Components(ComponentCount() - 1)->Free();
  SetMessageBoxRunner(nullptr);
  HandleExceptionHook = nullptr;
  if (Application == this)
    Application = nullptr;
}

void TApplication::Initialize() {
  HoldProgramFile();
  MessageLoop::Initialize();
}

void TApplication::AdoptForm(TForm* form) {
  if (!FMainForm) {
    FMainForm = form;
    form->HandleNeeded();
  }
}

void TApplication::HandleMessage() {
  MessageLoop::HandleOne(true);
}

void TApplication::ProcessMessages() {
  MessageLoop::ProcessPending();
}

bool TApplication::Terminated() const {
  return FTerminated || MessageLoop::SessionEnded();
}

void TApplication::Run() {
  while (!Terminated())
    HandleMessage();
}

void TApplication::HandleException() {
  try {
    throw;
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    if (OnException)
      OnException(this, e);
    else
      ShowException(e.what());
  }
}

void TApplication::ShowException(const std::string& message) {
  std::string text = message;
  if (!text.empty() && text.back() > '.')
    text += '.';
  MessageBoxA(HWND(0), text.c_str(), FTitle.c_str(), MB_OK | MB_ICONSTOP);
}
