#include "platform/vcl/forms.h"

#include "platform/user/msgloop.h"
#include "platform/user/winuser.h"
#include "platform/win/trace.h"

TApplication* Application = nullptr;

namespace {

// Posted by Release: the form frees itself when it arrives.
constexpr UINT CM_RELEASE = 0xB021;

void TraceForm(const char* event, const TForm& form) {
  Trace::Event(event, {Trace::Text("name", form.Name()), Trace::Text("caption", form.Caption())});
}

} // namespace

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  TWinControl::SetVisible(false);
  SetMessageHandler(CM_RELEASE, [this](TMessage&) { Free(); });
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

void TForm::SetVisible(bool value) {
  if (value == Visible())
    return;
  if (value && !FDestroying)
    HandleNeeded();
  TWinControl::SetVisible(value);
  TraceForm(value ? "form-shown" : "form-hidden", *this);
  if (value && OnShow)
    OnShow(this);
  if (!value && OnHide)
    OnHide(this);
}

void TForm::Changed() {
  if (FNative)
    ApplyToNative();
}

void TForm::ApplyToNative() {
  FNative->SetCaption(Caption());
  FNative->SetBounds(Left(), Top(), Width(), Height());
  FNative->SetIcon(FIcon);
  FNative->SetVisible(Visible());
  FNative->Invalidate();
}

void TForm::CreateHandle() {
  TWinControl::CreateHandle();
  if (!Parent() && !FNative) {
    FNative = Desktop().CreateNativeWindow(Handle());
    ApplyToNative();
  }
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
  if (!CloseQuery())
    return;
  TCloseAction action = caHide;
  if (OnClose)
    OnClose(this, action);
  if (action == caNone)
    return;
  if (FModalResult == mrNone && FInModal)
    FModalResult = mrCancel;
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  else if (action == caHide)
    Hide();
  else if (action == caMinimize)
    FWindowState = wsMinimized;
  else
    Release();
}

void TForm::Release() {
  PostMessageA(Handle(), CM_RELEASE, 0, 0);
}

TModalResult TForm::ShowModal() {
  FModalResult = mrNone;
  FInModal = true;
  Show();
  while (FModalResult == mrNone && !(Application && Application->Terminated()))
    MessageLoop::HandleOne(true);
  FInModal = false;
  Hide();
  return FModalResult;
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
  default:
    TWinControl::DefaultHandler(Message);
  }
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  Application = this;
  HandleExceptionHook = [this] { HandleException(); };
}

TApplication::~TApplication() {
  // The forms go while the application is still whole.
  while (ComponentCount() > 0)
    Components(ComponentCount() - 1)->Free();
  HandleExceptionHook = nullptr;
  if (Application == this)
    Application = nullptr;
}

void TApplication::Initialize() {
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

void TApplication::Run() {
  while (!FTerminated)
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
