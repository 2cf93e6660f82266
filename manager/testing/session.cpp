/*
 * Runs the manager inside the calling process against a sandbox's card daemon and plays the user
 * by posting window messages. The constructor prepares sandbox, desktop and application, and Start
 * then brings up the program's windows. The mouse and key helpers post their messages and call
 * Settle, which handles them on the same thread. WaitFor and When both rely on a periodic timer
 * that posts WM_NULL, so that a blocked message loop keeps turning and conditions are looked at
 * again. Dump reads the card through a separate tarvoxsim process and parses its printed text.
 */
#include "manager/testing/session.h"

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "manager/controls/usermsgs.h"
#include "manager/shell/Mixctrl.h"
#include "manager/shell/startup.h"
#include "platform/display/desktop.h"
#include "platform/user/msgloop.h"
#include "platform/user/windowtable.h"
#include "platform/user/winuser.h"
#include "platform/winmm/mmsystem.h"

namespace {

using TClock = std::chrono::steady_clock;

// Wakes the message loop now and then, so that a wait can look at its
// deadline.
// The headless desktop, noting every message box it answers.
class TRecordingDesktop : public TDesktop {
public:
  explicit TRecordingDesktop(std::shared_ptr<std::vector<std::string>> boxes)
      : FBoxes(std::move(boxes)) {}
  int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                 UINT flags) override {
    // Noted before the box runs, because the call below may not return until the box is answered;
    // a When condition can thus see the box in Boxes() while it is still open.
    FBoxes->push_back(caption + "|" + text);
    return TDesktop::MessageBox(owner, text, caption, flags);
  }

private:
  // Shared with the session, because the desktop itself is handed over to SetDesktop and the
  // session still has to read the list.
  std::shared_ptr<std::vector<std::string>> FBoxes;
};

// Ignores what it receives: the message only has to make a blocking HandleOne return.
struct TWakeTarget : TWindowTarget {
  LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

// The window handle travels in the timer's user value. The callback only posts, so the work is
// done by the thread that handles the window's messages.
void PostWake(UINT, UINT, DWORD_PTR window, DWORD_PTR, DWORD_PTR) {
  PostMessageA(HWND(window), WM_NULL, 0, 0);
}

LPARAM Point(TPoint p) {
  return PointParam(p.X, p.Y);
}

// Where a point of the control (its own coordinates) lies in its form's
// client area.
TPoint InForm(TControl* control, int x, int y) {
  // With the parent's origin at (100, 50) in the form and the control at Left 10, Top 20, the
  // point (5, 5) becomes (115, 75).
  TForm* form = GetParentForm(control);
  // A form's own place is on the screen, not in itself.
  if (control == form)
    return {x, y};
  TPoint parent = control->Parent() ? control->Parent()->OriginIn(form) : TPoint{};
  return {parent.X + control->Left() + x, parent.Y + control->Top() + y};
}

} // namespace

TManagerSession::TManagerSession(const std::string& machine,
                                 const std::vector<std::pair<std::string, std::string>>& files) {
  // The driver module keeps the 16-bit memory of the first machine it
  // served: a second machine in the same process would not reach it.
  static bool used = false;
  if (used)
    throw std::logic_error("One manager session per process: run the tests through ctest, or "
                           "one at a time with --gtest_filter");
  // Set before the work that can throw, so a constructor that fails also uses up the process's one
  // session.
  used = true;
  FBox = std::make_unique<TSandbox>();
  // The files and the machine description are written before install and start, so that both can
  // find them.
  for (const auto& [path, content] : files)
    FBox->WriteFile(path, content);
  if (!machine.empty())
    FBox->WriteMachine(machine);
  TRunResult installed = FBox->Install();
  if (installed.ExitCode != 0)
    throw std::runtime_error("tarvoxsim install: " + installed.Err);
  TRunResult started = FBox->Start();
  if (started.ExitCode != 0)
    throw std::runtime_error("tarvoxsim start: " + started.Err);
  // A desktop of this session's own, which takes its answers from this
  // session's environment.
  SetDesktop(std::make_unique<TRecordingDesktop>(FBoxes));
  // Made after the recording desktop is in place, so windows created from here on belong to that
  // desktop and their boxes are noted.
  FApplication = std::make_unique<TApplication>(nullptr);
  FApplication->Initialize();
  FApplication->SetTitle("Tarvo 4 Manager");
}

// The window that runs the actions of When: a timer wakes it while some
// wait.
struct TManagerSession::TWhen : TWindowTarget {
  explicit TWhen(TManagerSession& session) : Session(session) {
    Window = AllocateWindowHandle(this, false);
    Timer = timeSetEvent(5, 5, PostWake, DWORD_PTR(Window), TIME_PERIODIC);
  }
  // The timer goes first, so that no new tick posts to a released window.
  ~TWhen() override {
    timeKillEvent(Timer);
    ReleaseWindowHandle(Window);
  }
  // Any message triggers one look at the pending actions. It arrives through whichever loop is
  // dispatching, including that of a modal dialog.
  LRESULT WindowProc(UINT, WPARAM, LPARAM) override {
    Session.RunDue();
    return 0;
  }
  TManagerSession& Session;
  HWND Window;
  UINT Timer;
};

// The order matters: the pending actions go first so that none runs while the manager shuts down,
// then the manager, the application and its desktop. The sandbox goes last, as the others work
// against its daemon.
TManagerSession::~TManagerSession() {
  FWhen.reset();
  if (FStarted)
    EndManager();
  FApplication.reset();
  SetDesktop(nullptr);
  FBox.reset();
}

bool TManagerSession::Start() {
  QuitRequested = false;
  // Set before StartManager is called, so the destructor runs EndManager even when start-up
  // returns false.
  FStarted = true;
  return StartManager();
}

bool TManagerSession::OpenControlWindow() {
  if (!MixControlWnd)
    return false;
  PostMessageA(MixControlWnd->Handle(), UM_TRAY_ICON, 0, LPARAM(WM_LBUTTONDBLCLK));
  // The global is read again on each look, since the window may go away while messages are
  // handled.
  return WaitFor([] { return MixControlWnd && MixControlWnd->Visible(); });
}

// The condition is tested before the deadline, so one that already holds returns true without
// handling a message, even with a timeout of zero. The deadline is looked at only between
// messages: a handler that runs a modal loop can hold the wait beyond it.
bool TManagerSession::WaitFor(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
  TWakeTarget target;
  HWND wake = AllocateWindowHandle(&target, false);
  // HandleOne(true) blocks until a message comes; without this tick every 5 ms an idle queue would
  // never let the deadline be checked.
  UINT timer = timeSetEvent(5, 5, PostWake, DWORD_PTR(wake), TIME_PERIODIC);
  TClock::time_point deadline = TClock::now() + timeout;
  bool met;
  while (!(met = done()) && TClock::now() < deadline)
    MessageLoop::HandleOne(true);
  // The window must be released before returning, because its target lives on this stack frame.
  timeKillEvent(timer);
  ReleaseWindowHandle(wake);
  return met;
}

void TManagerSession::Settle() {
  // The limit ends the loop when handlers keep posting new messages.
  for (int i = 0; i < 10000 && MessageLoop::HandleOne(false); ++i) {
  }
}

// The condition is not tested here but on a later tick, so some message loop must run for the
// action to happen. The helper window is made once and stays until the session ends.
void TManagerSession::When(std::function<bool()> condition, std::function<void()> action) {
  FPending.emplace_back(std::move(condition), std::move(action));
  if (!FWhen)
    FWhen = std::make_unique<TWhen>(*this);
}

void TManagerSession::RunDue() {
  // Runs at most one action per call, the earliest registered whose condition holds. With A not
  // ready and B and C ready, B runs now and C on a later tick. Conditions are called again and
  // again, so they should be quick and change nothing.
  for (size_t i = 0; i < FPending.size(); ++i) {
    if (!FPending[i].first())
      continue;
    // Taken off first: the action runs loops of its own, which call here.
    std::function<void()> action = std::move(FPending[i].second);
    FPending.erase(FPending.begin() + ptrdiff_t(i));
    action();
    // The action may have added or removed entries, so the index can no longer be used.
    return;
  }
}

void TManagerSession::Click(TControl* control) {
  ClickAt(control, control->Width() / 2, control->Height() / 2);
}

// A modal box opened by the click runs inside this Settle, so the When that answers it must be
// registered before the click.
void TManagerSession::ClickAt(TControl* control, int x, int y) {
  TForm* form = GetParentForm(control);
  TPoint at = InForm(control, x, y);
  PostMessageA(form->Handle(), WM_MOUSEMOVE, 0, Point(at));
  PostMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, Point(at));
  PostMessageA(form->Handle(), WM_LBUTTONUP, 0, Point(at));
  Settle();
}

void TManagerSession::Drag(TControl* control, int x, int y, int dy) {
  TForm* form = GetParentForm(control);
  TPoint at = InForm(control, x, y);
  HWND window = form->Handle();
  PostMessageA(window, WM_MOUSEMOVE, 0, Point(at));
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, Point(at));
  // For dy = 10 the moves lie at 4, 8 and 10, for dy = -6 at -4 and -6; for 0 there are none.
  for (int moved = 0; moved != dy;) {
    int step = std::max(-4, std::min(4, dy - moved));
    moved += step;
    PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, Point({at.X, at.Y + moved}));
  }
  PostMessageA(window, WM_LBUTTONUP, 0, Point({at.X, at.Y + dy}));
  Settle();
}

void TManagerSession::DragTo(TControl* control, TPoint from, TPoint to) {
  TForm* form = GetParentForm(control);
  TPoint at = InForm(control, from.X, from.Y);
  TPoint end = InForm(control, to.X, to.Y);
  HWND window = form->Handle();
  PostMessageA(window, WM_MOUSEMOVE, 0, Point(at));
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, Point(at));
  // Each axis is clamped by itself and cannot overshoot, so the loop ends exactly on the target.
  // From (0, 0) to (10, 3) it passes (4, 3), (8, 3) and (10, 3).
  while (!(at == end)) {
    at.X += std::max(-4, std::min(4, end.X - at.X));
    at.Y += std::max(-4, std::min(4, end.Y - at.Y));
    PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, Point(at));
  }
  PostMessageA(window, WM_LBUTTONUP, 0, Point(end));
  Settle();
}

void TManagerSession::Key(TForm* form, WORD key, LPARAM flags) {
  // With Alt held, Windows reports keys as WM_SYSKEYDOWN and WM_SYSKEYUP. The 1 added to the flags
  // below is the repeat count.
  UINT down = flags & KF_ALTDOWN ? WM_SYSKEYDOWN : WM_KEYDOWN;
  UINT up = flags & KF_ALTDOWN ? WM_SYSKEYUP : WM_KEYUP;
  PostMessageA(form->Handle(), down, key, flags | 1);
  PostMessageA(form->Handle(), up, key, flags | 1);
  Settle();
}

void TManagerSession::SystemCommand(TForm* form, UINT command) {
  PostMessageA(form->Handle(), WM_SYSCOMMAND, command, 0);
  Settle();
}

// No messages are handled while the program runs; a command that waits for this process's windows
// needs SimAnswered.
int TManagerSession::Sim(const std::vector<std::string>& args) {
  return FBox->Run("tarvoxsim", args).ExitCode;
}

TRunResult TManagerSession::SimAnswered(const std::vector<std::string>& args) {
  std::atomic<bool> finished = false;
  TRunResult result;
  std::thread runner([&] {
    // The limit is shorter than the 40 seconds of the wait below, so messages are normally handled
    // for as long as the program runs.
    result = FBox->Run("tarvoxsim", args, {}, std::chrono::seconds(30));
    finished = true;
  });
  WaitFor([&] { return finished.load(); }, std::chrono::seconds(40));
  // Joining makes the result safe to read here and keeps the captured locals alive until the
  // thread is done.
  runner.join();
  return result;
}

TCardDump TManagerSession::Dump() {
  TRunResult dump = FBox->Run("tarvoxsim", {"dump"});
  if (dump.ExitCode != 0)
    throw std::runtime_error("tarvoxsim dump: " + dump.Err);
  TCardDump card;
  // One line per pair: its fields, then its notifications.
  static const std::regex field(R"re("(gain|volume|mute|metering|monitor|routed)": (\w+))re");
  static const std::regex note(R"("mask": (\d+), "window": \d+, "message": (\d+), "param": (\d+))");
  std::istringstream lines(dump.Out);
  bool handles = false;
  for (std::string line; std::getline(lines, line);) {
    // Only inputs print a gain and only outputs a volume, which tells the two kinds of pair line
    // apart.
    bool input = line.find("\"gain\": ") != std::string::npos;
    bool output = line.find("\"volume\": ") != std::string::npos;
    if (line.find("{\"card\": ") != std::string::npos) {
      // Both lists grow together, so a card has the same index in each, even if it has no pairs of
      // one kind.
      card.Inputs.emplace_back();
      card.Outputs.emplace_back();
    } else if ((input || output) && !card.Inputs.empty()) {
      TPairDump pair;
      size_t notes = line.find("\"notifications\"");
      // Cuts off the notifications so that only the pair's own fields are matched; without any,
      // notes is npos and the whole line is taken.
      std::string fields = line.substr(0, notes);
      for (std::sregex_iterator m(fields.begin(), fields.end(), field), end; m != end; ++m) {
        // Numbers are read as decimal: "gain": 2147516416 becomes 0x80008000.
        std::string name = (*m)[1], value = (*m)[2];
        if (name == "metering" || name == "routed")
          (name == "metering" ? pair.Metering : pair.Routed) = value == "true";
        else
          (name == "gain"     ? pair.Gain
           : name == "volume" ? pair.Volume
           : name == "mute"   ? pair.Mute
                              : pair.Monitor) = uint32_t(std::stoul(value));
      }
      if (notes != std::string::npos)
        for (std::sregex_iterator m(line.begin() + long(notes), line.end(), note), end; m != end;
             ++m)
          pair.Notes.push_back({uint32_t(std::stoul((*m)[1])), uint32_t(std::stoul((*m)[2])),
                                uint32_t(std::stoul((*m)[3]))});
      (input ? card.Inputs : card.Outputs).back().push_back(pair);
    } else if (line.find("\"handles\": [") != std::string::npos) {
      // An empty list closes on this same line. Otherwise later lines with a brace that no earlier
      // branch took count as one open handle each.
      handles = line.find("[]") == std::string::npos;
    } else if (handles && line.find('{') != std::string::npos) {
      ++card.OpenHandles;
    }
  }
  return card;
}

std::string TManagerSession::LayoutFile() const {
  return FBox->ReadFile("WINDOWS/tarvoxmix.ini");
}

void TManagerSession::WriteLayoutFile(const std::string& text) {
  FBox->WriteFile("WINDOWS/tarvoxmix.ini", text);
}
