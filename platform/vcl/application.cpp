// The application: the main form, the message loop and the error box.
#include "platform/vcl/forms.h"

#include "platform/user/msgloop.h"
#include "platform/vcl/msgbox.h"
#include "platform/win/files.h"

TApplication* Application = nullptr;

namespace {

// Posted to the main form by HandleExceptionLater.
constexpr UINT CM_PENDINGEXCEPTIONS = 0xB040;

} // namespace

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
    form->SetMessageHandler(CM_PENDINGEXCEPTIONS, [this](TMessage&) { HandlePendingExceptions(); });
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

void TApplication::HandleExceptionLater() {
  std::exception_ptr error = std::current_exception();
  std::string text;
  try {
    throw;
  } catch (const EAbort&) {
    return;
  } catch (const std::exception& e) {
    text = e.what();
  }
  for (const auto& pending : FPendingExceptions)
    if (pending.second == text)
      return;
  FPendingExceptions.emplace_back(error, text);
  if (FPendingExceptions.size() == 1 && FMainForm && FMainForm->HandleAllocated())
    PostMessageA(FMainForm->Handle(), CM_PENDINGEXCEPTIONS, 0, 0);
}

void TApplication::HandlePendingExceptions() {
  while (!FPendingExceptions.empty()) {
    std::exception_ptr error = FPendingExceptions.front().first;
    // Off the list before it shows: the box runs messages meanwhile.
    FPendingExceptions.erase(FPendingExceptions.begin());
    try {
      std::rethrow_exception(error);
    } catch (...) {
      HandleException();
    }
  }
}
