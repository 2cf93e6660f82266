// Controls: the visual components and the windowed ones that hold them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/user/windowtable.h"
#include "platform/vcl/classes.h"

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

using TMessageHandler = std::function<void(TMessage& Message)>;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TWinControl;

class TControl : public TComponent {
public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* value);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
  void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
  void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
  void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
  virtual void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool value);
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool value);
  const std::string& Caption() const { return FCaption; }
  virtual void SetCaption(const std::string& value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& value) { FHint = value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value) { FShowHint = value; }
  TAlign Align() const { return FAlign; }
  virtual void SetAlign(TAlign value);

  // Sends a message straight to the control's procedure.
  LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
  // The control's procedure: its handler for the message, else the default.
  virtual void WndProc(TMessage& Message);
  // What a message without a handler of its own gets.
  virtual void DefaultHandler(TMessage& Message);
  // Gives the message number a handler of this control.
  void SetMessageHandler(UINT msg, TMessageHandler handler);

  TNotifyEvent OnClick;
  virtual void Click();

protected:
  // Told when a property that is shown changed.
  virtual void Changed() {}

private:
  friend class TWinControl;
  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;
  std::string FHint;
  bool FShowHint = false;
  TAlign FAlign = alNone;
  std::map<UINT, TMessageHandler> FMessageHandlers;
};

// A control that can hold others and that may have a window handle. Its
// children are listed with the controls that have no window first, each
// group in the order they were placed.
class TWinControl : public TControl, public TWindowTarget {
public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  int ControlCount() const { return int(FControls.size()); }
  TControl* Controls(int index) const { return FControls.at(size_t(index)); }
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  // The window handle, created when first asked for (the parent's first).
  HWND Handle();
  bool HandleAllocated() const { return FHandle != HWND(0); }
  void HandleNeeded() { Handle(); }

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
  virtual void CreateHandle();
  virtual void DestroyHandle();
  void BeforeDestruction() override;

private:
  std::vector<TControl*> FControls;
  int FWindowedStart = 0; // index of the first windowed child
  HWND FHandle = HWND(0);
};

// The application's error box for the exception in flight; set by the
// application object. Message handlers that let an exception escape end up
// here.
extern std::function<void()> HandleExceptionHook;
