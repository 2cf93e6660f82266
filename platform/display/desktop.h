// What the platform asks of a display: native windows for forms, message
// boxes, the notification-area icon and waiting for events. The base class
// is the headless desktop: it shows nothing, answers message boxes from
// TARVOX_ANSWERS (else with the default button) and waits on the message
// queue alone. Its windows are activated as they would be on a display: a
// form shown or activated becomes the active window (WM_ACTIVATE), one
// hidden stops being it. Display backends derive from it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/shellapi.h"
#include "platform/win/wintypes.h"

class TForm;

// What a display posts to a window for what the user does there, as
// Windows does.
//
// Mouse messages: wParam holds the MK_ flags of the buttons and keys held,
// lParam the point in client coordinates (see PointParam). A window that
// holds the mouse gets points outside itself too.
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Keys: wParam the virtual key, lParam a repeat count of 1 and the keys
// held: KF_ALTDOWN as on Windows (keys pressed with Alt come as
// WM_SYSKEYDOWN), KF_SHIFTDOWN and KF_CTRLDOWN in bits Windows leaves
// unused, since this platform has no GetKeyState. KF_REPEAT marks a key
// held down that repeats, as Windows' previous key state does.
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr LPARAM KF_SHIFTDOWN = LPARAM(1) << 25;
constexpr LPARAM KF_CTRLDOWN = LPARAM(1) << 26;
constexpr LPARAM KF_ALTDOWN = LPARAM(1) << 29;
constexpr LPARAM KF_REPEAT = LPARAM(1) << 30;
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_F4 = 0x73;

// Activation: WM_ACTIVATE to a window that becomes (WA_ACTIVE) or stops
// being (WA_INACTIVE) the active one; WM_ACTIVATEAPP, wParam TRUE or FALSE,
// to every top-level window when the program as a whole does.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

// A point as mouse messages carry it: x in the low 16 bits, y in the next
// 16, each signed.
inline LPARAM PointParam(int x, int y) {
  return LPARAM(uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16));
}
inline int PointParamX(LPARAM lParam) {
  return int16_t(uint16_t(lParam & 0xFFFF));
}
inline int PointParamY(LPARAM lParam) {
  return int16_t(uint16_t((lParam >> 16) & 0xFFFF));
}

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
  // While modal, the program's other windows take no input. Set before the
  // window is shown.
  virtual void SetModal(bool /*modal*/) {}
  // Makes the window the active one, with the keyboard focus.
  virtual void Activate() {}
  // Opens the window's system menu at a point of its client area; the
  // chosen item comes back as WM_SYSCOMMAND.
  virtual void PopupSystemMenu(int /*x*/, int /*y*/) {}
  // Asks for a repaint of what the form has marked (TForm::UpdateRegion).
  virtual void Invalidate() {}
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

  // The native window that shows a top-level form.
  virtual std::unique_ptr<TNativeWindow> CreateNativeWindow(HWND hwnd, TForm& form);
  // Runs a modal message box and returns the button chosen. Headless, the
  // box runs with the next word of TARVOX_ANSWERS as its answer (else its
  // default button); the word "open" leaves it open until something else
  // ends it, such as the end of the session.
  virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                         UINT flags);
  // Shows, changes or removes the notification-area icon; true on success.
  virtual bool TrayIcon(DWORD operation, const NOTIFYICONDATAA& data);
  // Blocks until wakeFd becomes readable, handling the display's own events
  // meanwhile.
  virtual void Wait(int wakeFd);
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

// A desktop that a program can be shown on: made when the program starts,
// or an error for the user when the display cannot be had.
using TDesktopFactory = std::unique_ptr<TDesktop> (*)(std::string& error);
// Makes a desktop known by name, for TARVOX_DESKTOP. Display backends
// register themselves in the programs that link them.
void RegisterDesktop(const std::string& name, TDesktopFactory factory);
// The factory registered under the name; nullptr when none is.
TDesktopFactory FindDesktop(const std::string& name);
