// A top-level window's life: creation, showing, closing, modal runs,
// deferred freeing and the messages it handles.
#include "platform/vcl/forms.h"

#include <exception>

#include "platform/user/msgloop.h"
#include "platform/user/winpos.h"
#include "platform/win/trace.h"

// Takes a form from its first showing to its destruction. SetVisible makes the window handle on
// demand, CreateHandle attaches the native window, and the window's messages come in through
// DefaultHandler, which passes them to closing, placement, input or activation. Close and
// ShowModal meet in FModalResult: the modal loop runs while it is mrNone. ModalForms and Screen
// are shared by the forms, the first telling which form holds the others, the second which is
// active. Handlers may free a form while its own method runs, so such methods keep a TWeakRef and
// test it before touching members again.
TScreen Screen;

namespace {

// The forms running modally, the innermost last.
std::vector<TWeakRef<TForm>>& ModalForms() {
  // Weak references, so that a form freed during its modal run reads as null here instead of
  // dangling.
  static std::vector<TWeakRef<TForm>> forms;
  return forms;
}

void TraceForm(const char* event, const TForm& form) {
  if (!form.Traced())
    return;
  Trace::Event(event, {Trace::Text("name", form.Name()), Trace::Text("caption", form.Caption())});
}

} // namespace

int TScreen::Width() const {
  return Monitors().front().Width();
}

int TScreen::Height() const {
  return Monitors().front().Height();
}

void TScreen::SetSize(int width, int height) {
  FWidth = width;
  FHeight = height;
  // Monitors looks at the list before the size, so a list left here would hide the new size.
  FMonitors.clear();
}

// The sources in order: screens that were set, a size that was set, the desktop's monitors, and
// last one rectangle of the desktop's size. The result therefore has at least one entry, which
// Width and Height rely on when they take the front.
std::vector<TRect> TScreen::Monitors() const {
  if (!FMonitors.empty())
    return FMonitors;
  if (FWidth > 0 && FHeight > 0)
    return {Bounds(0, 0, FWidth, FHeight)};
  std::vector<TRect> monitors = Desktop().Monitors();
  if (monitors.empty()) {
    TPoint size = Desktop().ScreenSize();
    monitors.push_back(Bounds(0, 0, size.X, size.Y));
  }
  return monitors;
}

void TScreen::SetMonitors(std::vector<TRect> monitors) {
  FMonitors = std::move(monitors);
  // Without this an empty list would fall back to a size set earlier, not to the desktop.
  FWidth = FHeight = 0;
}

TForm* TScreen::ActiveForm() const {
  return FActiveForm;
}

TForm* GetParentForm(const TControl* control) {
  if (!control)
    return nullptr;
  // Climbs to the topmost parent, so a form placed inside another yields the outer one; a topmost
  // parent that is no form yields nullptr.
  while (control->Parent())
    control = control->Parent();
  return dynamic_cast<TForm*>(const_cast<TControl*>(control));
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  TWinControl::SetVisible(false);
  SetParentFont(false);
  SetColor(clBtnFace);
  SetMessageHandler(CM_ACCESSIBLE, [this](TMessage& m) { AccessibleMessage(m); });
  SetMessageHandler(CM_PAINTERROR, [this](TMessage&) {
    // Emptied before the rethrow: Painting posts a new message only while FPaintError is null, so
    // an error left here would keep later ones from being reported.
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
  // Set before OnDestroy runs, so that a Show from that handler does not create a window handle
  // for a form that is going.
  FDestroying = true;
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
      // Without a hook the exception is dropped, since the destruction has to go on.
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
  // The client size is read before this line and applied after it. If the frame went from 4 to 3,
  // a client width of 200 would take the window from 208 to 206.
  FBorderStyle = value;
  SetClientWidth(cw);
  SetClientHeight(ch);
}

void TForm::SetBorderIcons(TBorderIcons value) {
  if (value == FBorderIcons)
    return;
  FBorderIcons = value;
  Changed();
}

void TForm::SetIcon(HICON value) {
  FIcon = value;
  if (FNative)
    FNative->SetIcon(value);
}

void TForm::SetVisible(bool value) {
  if (value == Visible())
    return;
  // The handle comes first, so that the centring below already passes through the window's size
  // limits.
  if (value && !FDestroying)
    HandleNeeded();
  // A form of 300 by 200 on a primary screen of 1024 by 768 goes to 362, 284. This is done at each
  // showing, not just the first.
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

void TForm::SetFormStyle(TFormStyle value) {
  if (value == FFormStyle)
    return;
  bool wasOnTop = FFormStyle == fsStayOnTop;
  FFormStyle = value;
  // Only a change into or out of fsStayOnTop matters to the window; without a handle the style
  // waits for CreateHandle.
  if (HandleAllocated() && !Parent() && wasOnTop != (value == fsStayOnTop))
    ApplyStayOnTop();
}

void TForm::ApplyStayOnTop() {
  SetWindowPos(Handle(), FFormStyle == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::CreateHandle() {
  // Read before the base class makes the handle; afterwards a new window could not be told from an
  // existing one.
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
  // The native window was built on the handle, so it goes first.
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
  // OnCloseQuery may have freed the form, and OnClose is a member of it.
  if (!CloseQuery() || !self)
    return;
  TCloseAction action = caHide;
  if (OnClose)
    OnClose(this, action);
  if (action == caNone || !self)
    return;
  // Ends the loop in ShowModal; a result already chosen, such as mrOk, stays.
  if (FModalResult == mrNone && FInModal)
    FModalResult = mrCancel;
  // For the main form every action but caNone ends the application.
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  else if (action == caHide)
    Hide();
  else if (action == caMinimize)
    SetWindowState(wsMinimized);
  else
    Release();
}

TModalResult TForm::ShowModal() {
  // The loop runs handlers that may free this form (its owner going, say):
  // it looks before each round whether the form is still there. While it
  // runs, a Release of the form waits for it.
  TWeakRef<TForm> self(this);
  THandlerScope modal(this);
  TWeakRef<TForm> opener = Screen.ActiveForm() != this ? Screen.ActiveForm() : nullptr;
  // A result left from an earlier run would end the loop before its first message.
  FModalResult = mrNone;
  FInModal = true;
  ModalForms().emplace_back(this);
  struct TModalEntry {
    // Runs however ShowModal is left, by an exception too, and also drops entries whose forms have
    // gone. The pointer is only compared, as the form may be freed by then.
    ~TModalEntry() {
      std::erase_if(ModalForms(), [this](const TWeakRef<TForm>& f) { return !f || f == form; });
    }
    TForm* form;
  } entry{this};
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
  // Copied before Hide, because OnHide may free the form.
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

bool TForm::HeldByModal() const {
  std::vector<TWeakRef<TForm>>& forms = ModalForms();
  TForm* modal = nullptr;
  // Searches from the innermost run outwards, passing over forms that have gone.
  for (auto it = forms.rbegin(); it != forms.rend() && !modal; ++it)
    modal = *it;
  if (!modal)
    return false;
  // Starts at this form, so the modal form does not hold itself. If A runs B modally and B runs C,
  // then C and what it owns are free, while A and B are held.
  for (const TComponent* c = this; c; c = c->Owner())
    if (c == modal)
      return false;
  return true;
}

void TForm::Activate() {
  if (FNative && Visible())
    FNative->Activate();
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
    // Only asks; the form stays open whatever the answer.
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
  case WM_SYSCHAR:
    CharInput(char32_t(Message.WParam), Message.LParam);
    break;
  case WM_ACTIVATE:
    // When another form was activated first, a late deactivation of this one must not clear that
    // form's entry, hence the comparison.
    if (Message.WParam != WA_INACTIVE)
      Screen.FActiveForm = this;
    else if (Screen.FActiveForm == this)
      Screen.FActiveForm = nullptr;
    if (Message.WParam == WA_INACTIVE)
      EndTracking(true);
    if (Message.WParam != WA_INACTIVE) {
      // An activated window without a focused control focuses its first;
      // of one that has it, a screen reader hears again, after the display
      // told it of the window.
      TWeakRef<TForm> self(this);
      if (!FActiveControl)
        SelectNext(true);
      else
        FActiveControl->AccessibleChanged(TAccessibleChange::Focus);
      // Moving the focus runs OnEnter, which may have freed the form.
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

// The form keeps plain pointers to these controls, so they must be cleared before the control
// goes. Removing a panel also clears a focus held by a list inside it, which needs the parent
// links still in place. The fields are set directly, so no OnExit runs.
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
