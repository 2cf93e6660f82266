// What the platform asks of a display: native windows for forms, message
// boxes, the notification-area icon and waiting for events. The base class
// is the headless desktop: it shows nothing, answers message boxes from
// TARVOX_ANSWERS (else with the default button) and waits on the message
// queue alone. Display backends derive from it.
#pragma once

#include <memory>
#include <string>

#include "platform/user/shellapi.h"
#include "platform/win/wintypes.h"

// The native side of one top-level window. The base does nothing.
class TNativeWindow {
public:
  virtual ~TNativeWindow() = default;
  virtual void SetBounds(int /*left*/, int /*top*/, int /*width*/, int /*height*/) {}
  virtual void SetCaption(const std::string& /*caption*/) {}
  virtual void SetVisible(bool /*visible*/) {}
  virtual void SetIcon(HICON /*icon*/) {}
  virtual void SetTopmost(bool /*topmost*/) {}
  virtual void Invalidate() {}
};

class TDesktop {
public:
  TDesktop();
  virtual ~TDesktop() = default;

  virtual std::unique_ptr<TNativeWindow> CreateNativeWindow(HWND hwnd);
  // Runs a modal message box and returns the button chosen.
  virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                         UINT flags);
  // Shows, changes or removes the notification-area icon; true on success.
  virtual bool TrayIcon(DWORD operation, const NOTIFYICONDATAA& data);
  // Blocks until wakeFd becomes readable, handling the display's own events
  // meanwhile.
  virtual void Wait(int wakeFd);

  // The button a box with these flags defaults to (IDOK, IDYES ...).
  static int DefaultButton(UINT flags);
  // The answer a box with these flags takes from an answer word ("yes",
  // "no", "ok" ...); 0 when the word names none of its buttons.
  static int AnswerFromWord(const std::string& word, UINT flags);

private:
  std::string Answers;
  size_t NextAnswer = 0;
};

TDesktop& Desktop();
void SetDesktop(std::unique_ptr<TDesktop> desktop);
