// What the platform asks of a display: native windows for forms, message
// boxes, the notification-area icon and waiting for events. The base class
// is the headless desktop: it shows nothing, answers message boxes from
// TARVOX_ANSWERS (else with the default button) and waits on the message
// queue alone. Its windows are activated as they would be on a display: a
// form shown or activated becomes the active window (WM_ACTIVATE), one
// hidden stops being it. Display backends derive from it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/user/shellapi.h"
#include "platform/win/wintypes.h"

// What a screen reader learns of one control of a window.
enum class TAccessibleRole {
  None,
  PushButton,
  // A button that stays down until pressed again.
  ToggleButton,
  CheckBox,
  RadioButton,
  PageTab,
  ComboBox,
  List,
  ListItem,
  Slider,
  ProgressBar,
  LevelBar,
  Label,
  Group,
  MenuItem
};

// What a window is to a screen reader.
enum class TAccessibleWindowRole { Frame, Dialog, Alert, Menu };

struct TAccessibleNode {
  TAccessibleRole Role = TAccessibleRole::None;
  std::string Name;
  // The hint, where it says more than the name.
  std::string Description;
  // In the window's client area.
  TRect Bounds;
  bool Focusable = false;
  bool Focused = false;
  bool Checkable = false;
  bool Checked = false;
  bool Pressed = false;
  bool Enabled = true;
  bool Visible = true;
  // Faders, track bars, meters and progress bars have a value in a range,
  // which changes by Step; the value text says it as the user reads it
  // ("−10 dB"), empty where the number says it all.
  bool HasValue = false;
  double Value = 0;
  double Minimum = 0;
  double Maximum = 0;
  double Step = 1;
  std::string ValueText;
  void SetValue(double value, double minimum, double maximum) {
    HasValue = true;
    Value = value;
    Minimum = minimum;
    Maximum = maximum;
  }
  // What doing the control's action does: "press", "toggle" or nothing.
  std::string Action;
  // A drop-down list's items and the one chosen (-1: none).
  std::vector<std::string> Items;
  int ItemIndex = -1;
};

// What changed of a control, for a screen reader.
enum class TAccessibleChange { Focus, Value, State, Name };

// What a native window asks of the window it shows; forms implement it.
class TWindowClient {
public:
  virtual ~TWindowClient() = default;
  // The window's place on the screen and its size, frame and caption
  // included.
  virtual TRect WindowBounds() const = 0;
  // Where the client area lies within the window.
  virtual TRect ClientBounds() const = 0;
  // Paints the whole window with the canvas origin at its top-left, or
  // only what the window marked for repainting, with the origin at the
  // client area's top-left.
  virtual void PaintWindow(TCanvas& canvas) = 0;
  virtual void PaintUpdate(TCanvas& canvas) = 0;
  // What the window marked for repainting since it was last painted, in
  // client coordinates.
  virtual const std::vector<TRect>& UpdateRegion() const = 0;
  // What the user did, as Windows posts it (mouse, keys, activation, the
  // close button, a popup closed, a minimised window): the window queues
  // it for its message loop. Mouse moves may merge with one still waiting.
  virtual void Input(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  // The mouse pointer's shape at a point of the client area.
  virtual TCursor CursorAt(TPoint p) = 0;
  // The hint to show at a point of the client area; empty for none.
  virtual std::string HintAt(TPoint p) = 0;
  // The window's controls a screen reader lists, by ids that stay the
  // control's for its life and are never used again.
  virtual std::vector<uint64_t> AccessibleControls() { return {}; }
  // The controls a screen reader lists right under a control, or under the
  // window for 0, in order; and the control a control is listed under, 0
  // for the window. By default all controls stand right under the window.
  virtual std::vector<uint64_t> AccessibleChildren(uint64_t parent) {
    return parent ? std::vector<uint64_t>() : AccessibleControls();
  }
  virtual uint64_t AccessibleParent(uint64_t /*id*/) { return 0; }
  // What a screen reader learns of a control; false when it has gone.
  // Describing calls no handler.
  virtual bool DescribeAccessible(uint64_t /*id*/, TAccessibleNode& /*node*/) { return false; }
  // A screen reader does the control's action or gives it the focus; the
  // window does it from its message loop, as it does the user's input.
  virtual void AccessibleAction(uint64_t /*id*/) {}
  virtual void AccessibleFocus(uint64_t /*id*/) {}
  // What the window itself is; a frame by default.
  virtual TAccessibleWindowRole AccessibleWindowRole() const {
    return TAccessibleWindowRole::Frame;
  }
};

// The native side of one top-level window. The base does nothing.
class TNativeWindow {
public:
  virtual ~TNativeWindow() = default;
  // The window's place and size, frame included.
  virtual void SetBounds(int /*left*/, int /*top*/, int /*width*/, int /*height*/) {}
  // The smallest and largest size the user may drag the window to, frame
  // included.
  virtual void SetSizeLimits(int /*minWidth*/, int /*minHeight*/, int /*maxWidth*/,
                             int /*maxHeight*/) {}
  virtual void SetCaption(const std::string& /*caption*/) {}
  virtual void SetVisible(bool /*visible*/) {}
  virtual void SetIcon(HICON /*icon*/) {}
  virtual void SetTopmost(bool /*topmost*/) {}
  // Minimises the window, or brings it back from being minimised. The
  // display reports the user's or the window manager's doing so as
  // WM_SIZE with SIZE_MINIMIZED or SIZE_RESTORED.
  virtual void SetMinimized(bool /*minimized*/) {}
  // While modal, the program's other windows take no input. Set before the
  // window is shown.
  virtual void SetModal(bool /*modal*/) {}
  // Makes the window the active one, with the keyboard focus.
  virtual void Activate() {}
  // Makes the window a popup (a drop-down list, a menu), before it is
  // first shown: it opens over all other windows without frame or
  // caption, takes the mouse and the keys while it is open but not the
  // activation, and closes when the user clicks outside it, which the
  // window hears as WM_CANCELMODE.
  virtual void SetPopup(bool /*popup*/) {}
  // Hands the window's move, or its size from its bottom right corner, to
  // the display, which lets the user do it there (a Wayland compositor,
  // where a program cannot place its windows); false where the window is
  // placed by its program, as on X.
  virtual bool StartSystemMove() { return false; }
  virtual bool StartSystemResize() { return false; }
  // Turns a point of the client area into a point of the screen; false
  // where the display does not know (the form then reckons from its
  // bounds).
  virtual bool ClientToScreen(int& /*x*/, int& /*y*/) { return false; }
  // Asks for a repaint of what the window has marked for repainting (its
  // client paints it in PaintUpdate), told when the first mark is made.
  // The display takes the marks as they are when it next repaints.
  virtual void Invalidate() {}
  // Tells a screen reader that something of a control changed.
  virtual void AccessibleChanged(uint64_t /*id*/, TAccessibleChange /*change*/) {}
};

// Shows a message box as a window and runs it modally until it is
// answered; an answer other than 0 is given to it once the messages
// pending then have been handled, as a click on that button. The class
// library, which draws the box, sets it.
using TMessageBoxRunner = std::function<int(HWND owner, const std::string& text,
                                            const std::string& caption, UINT flags, int answer)>;
void SetMessageBoxRunner(TMessageBoxRunner runner);
// Runs a box through the runner; without one (a program without the class
// library) the box is not shown and takes the answer, else its default
// button.
int RunMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags,
                  int answer);

class TDesktop {
public:
  TDesktop();
  virtual ~TDesktop() = default;

  // The native window that shows a top-level window.
  virtual std::unique_ptr<TNativeWindow> CreateNativeWindow(HWND hwnd, TWindowClient& client);
  // The screen's size in pixels.
  virtual TPoint ScreenSize() const { return {1024, 768}; }
  // The places of all screens on the desktop, the primary first; by
  // default the one screen of ScreenSize at 0, 0.
  virtual std::vector<TRect> Monitors() const;
  // Runs a modal message box and returns the button chosen. Headless, the
  // box runs with the next word of TARVOX_ANSWERS as its answer (else its
  // default button); the word "open" leaves it open until something else
  // ends it, such as the end of the session.
  virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                         UINT flags);
  // Shows, changes or removes the notification-area icon; true on success.
  virtual bool TrayIcon(DWORD operation, const NOTIFYICONDATAA& data);
  // Blocks until wakeFd (an eventfd) becomes readable, and empties it, or
  // until timeoutMs milliseconds have passed (-1: no limit), handling the
  // display's own events meanwhile.
  virtual void Wait(int wakeFd, int timeoutMs);
  // Paints what the windows marked for repainting, without waiting for
  // anything else.
  virtual void HandlePending() {}

  // The buttons of a box with these flags, in the order they are shown.
  static std::vector<int> Buttons(UINT flags);
  // The button a box with these flags defaults to (IDOK, IDYES ...).
  static int DefaultButton(UINT flags);
  // The answer of a box that is closed rather than answered: Cancel where
  // it has that button, else its default one.
  static int ClosingAnswer(UINT flags);
  // The answer a box with these flags takes from an answer word ("yes",
  // "no", "ok" ...); 0 when the word names none of its buttons.
  static int AnswerFromWord(const std::string& word, UINT flags);

private:
  std::string Answers;
  size_t NextAnswer = 0;
};

TDesktop& Desktop();
void SetDesktop(std::unique_ptr<TDesktop> desktop);

// A desktop that a program can be shown on, made when the program starts.
// CanOpen says whether it can be had now, with a message for the user when
// not (the display cannot be reached), and sets sure where it has found
// the display answering, so that the desktop is sure to come up. Open then
// brings it up, which may take a while.
struct TDesktopFactory {
  bool (*CanOpen)(std::string& error, bool& sure);
  std::unique_ptr<TDesktop> (*Open)();
};
// Makes a desktop known by name, for TARVOX_DESKTOP. Display backends
// register themselves in the programs that link them.
void RegisterDesktop(const std::string& name, const TDesktopFactory& factory);
// The factory registered under the name; nullptr when none is.
const TDesktopFactory* FindDesktop(const std::string& name);
