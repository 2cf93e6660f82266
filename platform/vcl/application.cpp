// The application: the main form, the message loop and the error box.
#include "platform/vcl/forms.h"

#include <algorithm>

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
  // The hook holds a plain this, so the destructor has to clear it before the object is gone.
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

// The first form adopted becomes the main form; later calls change nothing. Its window is created
// at once, since HandleExceptionLater can post only to a form that has a handle.
void TApplication::AdoptForm(TForm* form) {
  if (!FMainForm) {
    FMainForm = form;
    form->SetMessageHandler(CM_PENDINGEXCEPTIONS,
                            [this](TMessage&) { HandleWaitingExceptions(true); });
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

// Call it only while an exception is being handled: the bare throw raises that one again so that
// the catch clauses can sort it by type. EAbort ends here silently.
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
  // Letters and digits sort above the full stop, so "Disk full" becomes "Disk full." while "Done."
  // and "Stop!" stay as they are.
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
  // An error whose text is already waiting is dropped, so a fault that repeats queues one box, not
  // many.
  for (const TPendingException& pending : FPendingExceptions)
    if (pending.Text == text)
      return;
  uint64_t id = FNextExceptionId++;
  FPendingExceptions.push_back({id, error, text, false});
  TWeakRef<TApplication> self(this);
  // The callback finds its entry by id, because the list may have changed by the time it runs, and
  // does nothing if the application has gone.
  MessageLoop::WhenHandlerReturns([self, id] {
    if (!self)
      return;
    for (TPendingException& pending : self->FPendingExceptions)
      if (pending.Id == id)
        pending.Due = true;
    TForm* main = self->FMainForm;
    if (main && main->HandleAllocated())
      PostMessageA(main->Handle(), CM_PENDINGEXCEPTIONS, 0, 0);
  });
}

void TApplication::HandlePendingExceptions() {
  HandleWaitingExceptions(false);
}

// Searches from the start on each round, since showing an error can add or remove entries and
// leave an old iterator invalid. With dueOnly false it also takes entries not yet marked Due.
void TApplication::HandleWaitingExceptions(bool dueOnly) {
  for (;;) {
    auto next = std::find_if(FPendingExceptions.begin(), FPendingExceptions.end(),
                             [dueOnly](const TPendingException& p) { return p.Due || !dueOnly; });
    if (next == FPendingExceptions.end())
      return;
    std::exception_ptr error = next->Error;
    // Off the list before it shows: the box runs messages meanwhile.
    FPendingExceptions.erase(next);
    try {
      std::rethrow_exception(error);
    } catch (...) {
      HandleException();
    }
  }
}
