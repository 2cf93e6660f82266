#include "platform/user/msgloop.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/display/desktop.h"
#include "platform/user/windowtable.h"
#include "platform/user/winuser.h"

namespace {

// A message sent from another thread waits here for its result.
struct TSyncCall {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  LRESULT Result = 0;
};

struct TQueued {
  HWND Hwnd;
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  std::shared_ptr<TSyncCall> Sync;
};

struct TSlot {
  TWindowTarget* Target;
  bool TopLevel;
  uint64_t Serial;
};

// The queue and the window table share one lock: posting checks the window
// and queues the message in one step, and ending a window drops its
// messages in one step.
struct TState {
  std::mutex Lock;
  std::deque<TQueued> Queue;
  std::map<uint32_t, std::shared_ptr<TSlot>> Windows;
  uint32_t NextHandle = 0x100;
  uint64_t NextSerial = 1;
  int WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::thread::id UIThread = std::this_thread::get_id();
};

TState& State() {
  static TState state;
  return state;
}

volatile std::sig_atomic_t SessionEndSignalled = 0;
int SignalWakeFd = -1;
bool SessionHasEnded = false;

void OnSessionEndSignal(int) {
  SessionEndSignalled = 1;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(SignalWakeFd, &one, sizeof one);
}

void Wake(TState& s) {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(s.WakeFd, &one, sizeof one);
}

void Drain(TState& s) {
  uint64_t value;
  while (read(s.WakeFd, &value, sizeof value) > 0) {
  }
}

std::shared_ptr<TSlot> FindSlot(TState& s, HWND hwnd) {
  auto it = s.Windows.find(uint32_t(hwnd));
  return it == s.Windows.end() ? nullptr : it->second;
}

// How many window handlers run on the user-interface thread now, one
// inside another, and what waits for one of them to return: done with the
// depth at which it waits.
int HandlerDepth = 0;
std::vector<std::pair<int, std::function<void()>>> WaitingForReturn;

void HandlerReturned() {
  --HandlerDepth;
  std::vector<std::function<void()>> due;
  for (auto it = WaitingForReturn.begin(); it != WaitingForReturn.end();)
    if (it->first > HandlerDepth) {
      due.push_back(std::move(it->second));
      it = WaitingForReturn.erase(it);
    } else {
      ++it;
    }
  for (auto& done : due)
    done();
}

LRESULT Deliver(const std::shared_ptr<TSlot>& slot, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The slot stays alive for the call; a window ended meanwhile has its
  // target cleared, so later messages find nothing.
  TWindowTarget* target = slot->Target;
  if (!target)
    return 0;
  ++HandlerDepth;
  struct TReturn {
    ~TReturn() { HandlerReturned(); }
  } handlerReturns;
  return target->WindowProc(msg, wParam, lParam);
}

void EndSession() {
  std::vector<HWND> windows = TopLevelWindows();
  bool agreed = true;
  for (HWND w : windows)
    if (IsWindow(w) && SendMessageA(w, WM_QUERYENDSESSION, 0, 0) == 0)
      agreed = false;
  // Ended before the windows hear of it: a box or a modal loop that one of
  // them runs must not hold it up.
  if (agreed)
    SessionHasEnded = true;
  for (HWND w : windows)
    if (IsWindow(w))
      SendMessageA(w, WM_ENDSESSION, agreed ? TRUE : FALSE, 0);
}

void Dispatch(TQueued& m) {
  std::shared_ptr<TSlot> slot;
  {
    std::lock_guard<std::mutex> guard(State().Lock);
    slot = FindSlot(State(), m.Hwnd);
  }
  LRESULT result = slot ? Deliver(slot, m.Msg, m.WParam, m.LParam) : 0;
  if (m.Sync) {
    std::lock_guard<std::mutex> guard(m.Sync->Lock);
    m.Sync->Result = result;
    m.Sync->Finished = true;
    m.Sync->Done.notify_all();
  }
}

// Takes the next message; the end of the session counts as one.
bool Take(TQueued& out, bool& sessionEnd) {
  TState& s = State();
  if (SessionEndSignalled) {
    SessionEndSignalled = 0;
    sessionEnd = true;
    return true;
  }
  std::lock_guard<std::mutex> guard(s.Lock);
  if (s.Queue.empty())
    return false;
  out = std::move(s.Queue.front());
  s.Queue.pop_front();
  return true;
}

bool HandleTaken(bool wait) {
  TState& s = State();
  for (;;) {
    TQueued m{};
    bool sessionEnd = false;
    if (Take(m, sessionEnd)) {
      if (sessionEnd)
        EndSession();
      else
        Dispatch(m);
      return true;
    }
    if (!wait)
      return false;
    Desktop().Wait(s.WakeFd);
    Drain(s);
  }
}

} // namespace

HWND AllocateWindowHandle(TWindowTarget* target, bool topLevel) {
  TState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  // Even numbers from 0x100 to 0xFFFE, the next free one after the last.
  for (;;) {
    uint32_t h = s.NextHandle;
    s.NextHandle = s.NextHandle >= 0xFFFE ? 0x100 : s.NextHandle + 2;
    if (!s.Windows.count(h)) {
      s.Windows[h] = std::make_shared<TSlot>(TSlot{target, topLevel, s.NextSerial++});
      return HWND(h);
    }
  }
}

void ReleaseWindowHandle(HWND hwnd) {
  TState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  auto it = s.Windows.find(uint32_t(hwnd));
  if (it == s.Windows.end())
    return;
  it->second->Target = nullptr;
  s.Windows.erase(it);
  std::erase_if(s.Queue, [&](const TQueued& m) {
    if (m.Hwnd != hwnd)
      return false;
    if (m.Sync) {
      std::lock_guard<std::mutex> g(m.Sync->Lock);
      m.Sync->Finished = true;
      m.Sync->Done.notify_all();
    }
    return true;
  });
}

std::vector<HWND> TopLevelWindows() {
  TState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  std::vector<std::pair<uint64_t, HWND>> found;
  for (auto& [h, slot] : s.Windows)
    if (slot->TopLevel)
      found.emplace_back(slot->Serial, HWND(h));
  std::sort(found.begin(), found.end());
  std::vector<HWND> result;
  for (auto& f : found)
    result.push_back(f.second);
  return result;
}

BOOL IsWindow(HWND hWnd) {
  TState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return s.Windows.count(uint32_t(hWnd)) ? TRUE : FALSE;
}

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  TState& s = State();
  {
    std::lock_guard<std::mutex> guard(s.Lock);
    if (!s.Windows.count(uint32_t(hWnd)))
      return FALSE;
    s.Queue.push_back(TQueued{hWnd, Msg, wParam, lParam, nullptr});
  }
  Wake(s);
  return TRUE;
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  TState& s = State();
  if (std::this_thread::get_id() == s.UIThread) {
    std::shared_ptr<TSlot> slot;
    {
      std::lock_guard<std::mutex> guard(s.Lock);
      slot = FindSlot(s, hWnd);
    }
    return slot ? Deliver(slot, Msg, wParam, lParam) : 0;
  }
  auto sync = std::make_shared<TSyncCall>();
  {
    std::lock_guard<std::mutex> guard(s.Lock);
    if (!s.Windows.count(uint32_t(hWnd)))
      return 0;
    s.Queue.push_back(TQueued{hWnd, Msg, wParam, lParam, sync});
  }
  Wake(s);
  std::unique_lock<std::mutex> lock(sync->Lock);
  sync->Done.wait(lock, [&] { return sync->Finished; });
  return sync->Result;
}

namespace MessageLoop {

void Initialize() {
  TState& s = State();
  s.UIThread = std::this_thread::get_id();
  SignalWakeFd = s.WakeFd;
  struct sigaction action {};
  action.sa_handler = OnSessionEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool IsUIThread() {
  return std::this_thread::get_id() == State().UIThread;
}

bool SessionEnded() {
  return SessionHasEnded;
}

BOOL PostMouseMove(HWND hwnd, WPARAM keys, LPARAM point) {
  TState& s = State();
  {
    std::lock_guard<std::mutex> guard(s.Lock);
    if (!s.Windows.count(uint32_t(hwnd)))
      return FALSE;
    auto last = std::find_if(s.Queue.rbegin(), s.Queue.rend(),
                             [hwnd](const TQueued& m) { return m.Hwnd == hwnd; });
    if (last != s.Queue.rend() && last->Msg == WM_MOUSEMOVE && !last->Sync) {
      last->WParam = keys;
      last->LParam = point;
      return TRUE;
    }
    s.Queue.push_back(TQueued{hwnd, WM_MOUSEMOVE, keys, point, nullptr});
  }
  Wake(s);
  return TRUE;
}

bool HandleOne(bool wait) {
  return HandleTaken(wait);
}

void ProcessPending() {
  // Windows changed since they were last painted are painted first.
  Desktop().HandlePending();
  size_t pending;
  {
    std::lock_guard<std::mutex> guard(State().Lock);
    pending = State().Queue.size();
  }
  // Stop at the length the queue had, so that a handler that posts cannot
  // keep this call going; messages dropped meanwhile shorten the run.
  for (size_t i = 0; i < pending; ++i)
    if (!HandleTaken(false))
      break;
  Drain(State());
}

void WhenHandlerReturns(std::function<void()> done) {
  if (HandlerDepth == 0)
    done();
  else
    WaitingForReturn.emplace_back(HandlerDepth, std::move(done));
}

} // namespace MessageLoop
