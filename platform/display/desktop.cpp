/*
 * Keeps the process's one current desktop, the named factories for others, and the runner that
 * shows message boxes, and implements the headless desktop that serves until another is set. Its
 * windows only track which of them is active and tell their clients when that changes. A message
 * box takes its answer from a word list read once at construction, then goes through RunMessageBox
 * to the runner, if one is set.
 */
#include "platform/display/desktop.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

std::unique_ptr<TDesktop>& Current() {
  static std::unique_ptr<TDesktop> desktop;
  return desktop;
}

// A function-local static is built on first use, so a backend may register from a static
// initialiser in any order.
std::map<std::string, TDesktopFactory>& Factories() {
  static std::map<std::string, TDesktopFactory> factories;
  return factories;
}

TMessageBoxRunner& Runner() {
  static TMessageBoxRunner runner;
  return runner;
}

class THeadlessWindow;

// The window the headless desktop counts as active. Only the
// user-interface thread changes it.
THeadlessWindow* ActiveWindow = nullptr;

// A window of the headless desktop shows nothing, but is activated when it
// is shown or asked to be and deactivated when it is hidden, as a
// display's would be; a popup takes no activation.
class THeadlessWindow : public TNativeWindow {
public:
  explicit THeadlessWindow(TWindowClient& client) : Client(client) {}
  // Clears the pointer without a WM_ACTIVATE, so that the next MakeActive does not call the client
  // of a destroyed window.
  ~THeadlessWindow() override {
    if (ActiveWindow == this)
      ActiveWindow = nullptr;
  }
  void SetVisible(bool visible) override {
    if (visible == Shown)
      return;
    // Recorded for popups too, so that a repeated call returns early; only the activation below is
    // left out for them.
    Shown = visible;
    if (Popup)
      return;
    if (visible)
      MakeActive(this);
    else if (ActiveWindow == this)
      MakeActive(nullptr);
  }
  void Activate() override {
    if (Shown && !Popup)
      MakeActive(this);
  }
  void SetPopup(bool popup) override { Popup = popup; }

private:
  static void MakeActive(THeadlessWindow* window) {
    if (window == ActiveWindow)
      return;
    // The old window hears of its loss before the new one hears of its gain; a null window only
    // deactivates.
    if (ActiveWindow)
      ActiveWindow->Client.Input(WM_ACTIVATE, WA_INACTIVE, 0);
    ActiveWindow = window;
    if (window)
      window->Client.Input(WM_ACTIVATE, WA_ACTIVE, 0);
  }

  TWindowClient& Client;
  bool Shown = false;
  bool Popup = false;
};

} // namespace

void SetMessageBoxRunner(TMessageBoxRunner runner) {
  Runner() = std::move(runner);
}

int RunMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags,
                  int answer) {
  // An answer of 0 means the box should stay open, which nothing can do without a runner, so the
  // default button ends it.
  if (!Runner())
    return answer ? answer : TDesktop::DefaultButton(flags);
  // A copy: the box may change the runner while it runs.
  TMessageBoxRunner runner = Runner();
  return runner(owner, text, caption, flags, answer);
}

TDesktop::TDesktop() {
  if (const char* answers = std::getenv("TARVOX_ANSWERS"))
    Answers = answers;
}

std::unique_ptr<TNativeWindow> TDesktop::CreateNativeWindow(HWND, TWindowClient& client) {
  return std::make_unique<THeadlessWindow>(client);
}

std::vector<TRect> TDesktop::Monitors() const {
  // ScreenSize is virtual, so a desktop that overrides only the size still reports a matching
  // single screen.
  TPoint size = ScreenSize();
  return {Bounds(0, 0, size.X, size.Y)};
}

std::vector<int> TDesktop::Buttons(UINT flags) {
  switch (flags & MB_TYPEMASK) {
  case MB_OKCANCEL:
    return {IDOK, IDCANCEL};
  case MB_ABORTRETRYIGNORE:
    return {IDABORT, IDRETRY, IDIGNORE};
  case MB_YESNOCANCEL:
    return {IDYES, IDNO, IDCANCEL};
  case MB_YESNO:
    return {IDYES, IDNO};
  case MB_RETRYCANCEL:
    return {IDRETRY, IDCANCEL};
  default:
    return {IDOK};
  }
}

int TDesktop::DefaultButton(UINT flags) {
  std::vector<int> buttons = Buttons(flags);
  // MB_DEFBUTTON2 is 0x100 and gives index 1: with MB_YESNO that is IDNO. MB_DEFBUTTON3 gives 2,
  // past the two buttons, and falls back to IDYES.
  size_t index = (flags & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons[0];
}

int TDesktop::AnswerFromWord(const std::string& word, UINT flags) {
  static const struct {
    const char* Word;
    int Id;
  } words[] = {{"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
               {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};
  for (const auto& w : words) {
    // The match is exact, so case and surrounding spaces count.
    if (word == w.Word) {
      for (int id : Buttons(flags))
        if (id == w.Id)
          return id;
    }
  }
  return 0;
}

int TDesktop::ClosingAnswer(UINT flags) {
  std::vector<int> buttons = Buttons(flags);
  bool cancel = std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end();
  return cancel ? IDCANCEL : DefaultButton(flags);
}

int TDesktop::MessageBox(HWND owner, const std::string& text, const std::string& caption,
                         UINT flags) {
  // Each box takes the next word of the list; a word that names none of its
  // buttons, or an exhausted list, leaves the default button.
  int answer = DefaultButton(flags);
  if (NextAnswer < Answers.size()) {
    size_t comma = Answers.find(',', NextAnswer);
    if (comma == std::string::npos)
      comma = Answers.size();
    std::string word = Answers.substr(NextAnswer, comma - NextAnswer);
    // With "no,open" the first box reads "no" and moves to 3, the second reads "open" and moves to
    // 8, past the end at 7, so later boxes find the list exhausted.
    NextAnswer = comma + 1;
    if (word == "open")
      answer = 0;
    else if (int id = AnswerFromWord(word, flags))
      answer = id;
  }
  return RunMessageBox(owner, text, caption, flags, answer);
}

bool TDesktop::TrayIcon(DWORD, const NOTIFYICONDATAA&) {
  return true;
}

void TDesktop::Wait(int wakeFd, int timeoutMs) {
  pollfd fd{wakeFd, POLLIN, 0};
  int ready;
  while ((ready = poll(&fd, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  // Read only when poll reports the descriptor, not after a timeout. The read resets the eventfd's
  // counter; otherwise the next Wait would return at once.
  if (ready > 0) {
    uint64_t count;
    [[maybe_unused]] ssize_t n = read(wakeFd, &count, sizeof count);
  }
}

TDesktop& Desktop() {
  std::unique_ptr<TDesktop>& desktop = Current();
  if (!desktop)
    desktop = std::make_unique<TDesktop>();
  return *desktop;
}

// Destroys the previous desktop, so references from Desktop() must not be kept across this call.
// After a null one, the next Desktop() makes a new headless desktop.
void SetDesktop(std::unique_ptr<TDesktop> desktop) {
  Current() = std::move(desktop);
}

void RegisterDesktop(const std::string& name, const TDesktopFactory& factory) {
  Factories()[name] = factory;
}

// The pointer stays valid as more names are added, since map entries do not move; registering the
// same name again changes the factory it points to.
const TDesktopFactory* FindDesktop(const std::string& name) {
  auto it = Factories().find(name);
  return it == Factories().end() ? nullptr : &it->second;
}
