#include "platform/vcl/controls.h"

#include <algorithm>

std::function<void()> HandleExceptionHook;

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
  if (FParent)
    FParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* value) {
  if (value == FParent)
    return;
  if (FParent)
    FParent->RemoveControl(this);
  if (value)
    value->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight)
    return;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  Changed();
}

void TControl::SetVisible(bool value) {
  if (value == FVisible)
    return;
  FVisible = value;
  Changed();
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
  Changed();
}

void TControl::SetAlign(TAlign value) {
  if (value == FAlign)
    return;
  FAlign = value;
  Changed();
}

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

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // Children that outlive their parent (owned elsewhere) lose it.
  while (!FControls.empty())
    FControls.back()->SetParent(nullptr);
  DestroyHandle();
}

void TWinControl::BeforeDestruction() {
  DestroyHandle();
}

void TWinControl::InsertControl(TControl* control) {
  if (control->Parent() == this)
    return;
  if (dynamic_cast<TWinControl*>(control)) {
    FControls.push_back(control);
  } else {
    FControls.insert(FControls.begin() + FWindowedStart, control);
    ++FWindowedStart;
  }
  control->FParent = this;
  Changed();
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(FControls.begin(), FControls.end(), control);
  if (it == FControls.end())
    return;
  if (it - FControls.begin() < FWindowedStart)
    --FWindowedStart;
  FControls.erase(it);
  control->FParent = nullptr;
  Changed();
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
  FHandle = HWND(0);
  ReleaseWindowHandle(h);
}

LRESULT TWinControl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  try {
    WndProc(m);
  } catch (...) {
    if (!HandleExceptionHook)
      throw;
    HandleExceptionHook();
  }
  return m.Result;
}
