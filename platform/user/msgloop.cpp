#include "platform/user/msgloop.h"

#include <algorithm>
#include <chrono>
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
#include <unordered_map>
#include <vector>

#include "platform/display/desktop.h"
#include "platform/user/windowtable.h"
#include "platform/user/winuser.h"
#include "platform/win/kernel.h"

namespace {

// A message sent from another thread waits here for its result.
struct TSyncCall {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  LRESULT Result = 0;
};

enum class TKind {
  Posted,       // PostMessageA
  Notification, // PostNotification: one per key, outside the quota
  Input,        // from the display, outside the quota
  Sent,         // SendMessageA from another thread, outside the quota
};

struct TQueued {
  HWND Hwnd;
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  TKind Kind;
  std::shared_ptr<TSyncCall> Sync;

  bool Counted() const { return Kind == TKind::Posted; }
};

// A notification waiting in the queue, by what it is about; its wParam
// waits beside it, the latest one given.
struct TNoteKey {
  HWND Hwnd;
  UINT Msg;
  LPARAM LParam;
  bool operator==(const TNoteKey&) const = default;
};

struct TNoteKeyHash {
  size_t operator()(const TNoteKey& k) const {
    size_t h = std::hash<uint64_t>()((uint64_t(k.Hwnd) << 32) | k.Msg);
    h ^= std::hash<uint64_t>()(uint64_t(k.LParam)) + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2);
    return h;
  }
};

struct TNoteWord {
  WPARAM WParam;
  // The bits that mark a notification that says nothing.
  WPARAM Ignore;
};

struct TSlot {
  TWindowTarget* Target;
  bool TopLevel;
  uint64_t Serial;
};

using TClock = std::chrono::steady_clock;

struct TLoopTimer {
  UINT Id;
  TClock::time_point Due;
  std::chrono::milliseconds Period;
  bool Periodic;
  HWND Window;
  UINT Msg;
};

// The queue and the window table share one lock: posting checks the window
// and queues the message in one step, and ending a window drops its
// messages in one step.
struct TState {
  std::mutex Lock;
  std::deque<TQueued> Queue;
  // How many of the queued messages count against the quota; the
  // notifications queued, with the wParam each is to carry.
  size_t Posted = 0;
  std::unordered_map<TNoteKey, TNoteWord, TNoteKeyHash> Notes;
  std::map<uint32_t, std::shared_ptr<TSlot>> Windows;
  uint32_t NextHandle = 0x100;
  uint64_t NextSerial = 1;
  std::vector<TLoopTimer> Timers;
  int WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::thread::id UIThread = std::this_thread::get_id();
  // The user-interface thread waits in the desktop, which may run code
  // that posts (display input, painting); used on that thread only.
  bool InWait = false;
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

// Wakes the loop for a message just queued, unless the user-interface
// thread queued it between waits: the loop then finds it before it waits
// again.
void WakeForPost(TState& s) {
  if (std::this_thread::get_id() != s.UIThread || s.InWait)
    Wake(s);
}

// Takes the message out of the counts as it leaves the queue, a
// notification with the wParam it is to carry; with the lock held.
void Forget(TState& s, TQueued& m) {
  if (m.Counted())
    --s.Posted;
  if (m.Kind == TKind::Notification) {
    auto note = s.Notes.find({m.Hwnd, m.Msg, m.LParam});
    m.WParam = note->second.WParam;
    s.Notes.erase(note);
  }
}

// A notification for what one waiting is about: the later word replaces
// the one waiting, unless it says nothing and that one does.
void Merge(TNoteWord& waiting, const TNoteWord& later) {
  bool waitingSays = (waiting.WParam & waiting.Ignore) == 0;
  bool laterSays = (later.WParam & later.Ignore) == 0;
  if (laterSays || !waitingSays)
    waiting = later;
}

// Queues a message for an existing window, within the quota where it
// counts, and wakes the loop. A notification about what one waiting is
// about goes into that one.
BOOL Queue(TState& s, TQueued m, WPARAM ignore = 0) {
  {
    std::lock_guard<std::mutex> guard(s.Lock);
    if (!s.Windows.count(uint32_t(m.Hwnd)))
      return FALSE;
    if (m.Kind == TKind::Notification) {
      TNoteKey key{m.Hwnd, m.Msg, m.LParam};
      if (auto waiting = s.Notes.find(key); waiting != s.Notes.end()) {
        Merge(waiting->second, {m.WParam, ignore});
        return TRUE;
      }
      if (s.Notes.size() >= MessageLoop::NotificationLimit) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
      }
      s.Notes.emplace(key, TNoteWord{m.WParam, ignore});
    }
    if (m.Counted() && s.Posted >= MessageLoop::PostedMessageLimit) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return FALSE;
    }
    if (m.Counted())
      ++s.Posted;
    s.Queue.push_back(std::move(m));
  }
  WakeForPost(s);
  return TRUE;
}

void Drain(TState& s) {
  // One read takes the whole count.
  uint64_t value;
  [[maybe_unused]] ssize_t n = read(s.WakeFd, &value, sizeof value);
}

// Under the lock: queues the messages of the loop's timers that are due,
// and returns the milliseconds until the next one is, -1 when none runs.
int QueueDueTimers(TState& s) {
  if (s.Timers.empty())
    return -1;
  TClock::time_point now = TClock::now();
  TClock::time_point next = TClock::time_point::max();
  for (size_t i = 0; i < s.Timers.size();) {
    TLoopTimer& t = s.Timers[i];
    if (t.Due <= now) {
      // Posted as PostMessageA posts: to a window that exists, within the
      // quota.
      if (s.Windows.count(uint32_t(t.Window)) && s.Posted < MessageLoop::PostedMessageLimit) {
        s.Queue.push_back(TQueued{t.Window, t.Msg, WPARAM(t.Id), 0, TKind::Posted, nullptr});
        ++s.Posted;
      }
      if (!t.Periodic) {
        s.Timers.erase(s.Timers.begin() + ptrdiff_t(i));
        continue;
      }
      t.Due = std::max(t.Due + t.Period, now);
    }
    next = std::min(next, t.Due);
    ++i;
  }
  if (next == TClock::time_point::max())
    return -1;
  return int(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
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

// Takes the next message, after the due timers' messages have been
// queued; the end of the session counts as one. Without a message, delay
// is how long the loop may wait for one (-1: as long as it takes).
bool Take(TQueued& out, bool& sessionEnd, int& delay) {
  TState& s = State();
  if (SessionEndSignalled) {
    SessionEndSignalled = 0;
    sessionEnd = true;
    return true;
  }
  std::lock_guard<std::mutex> guard(s.Lock);
  delay = QueueDueTimers(s);
  if (s.Queue.empty())
    return false;
  out = std::move(s.Queue.front());
  s.Queue.pop_front();
  Forget(s, out);
  return true;
}

bool HandleTaken(bool wait) {
  TState& s = State();
  for (;;) {
    TQueued m{};
    bool sessionEnd = false;
    int delay = -1;
    if (Take(m, sessionEnd, delay)) {
      if (sessionEnd)
        EndSession();
      else
        Dispatch(m);
      return true;
    }
    if (!wait)
      return false;
    s.InWait = true;
    Desktop().Wait(s.WakeFd, delay);
    s.InWait = false;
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
  std::erase_if(s.Queue, [&](TQueued& m) {
    if (m.Hwnd != hwnd)
      return false;
    Forget(s, m);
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
  return Queue(State(), TQueued{hWnd, Msg, wParam, lParam, TKind::Posted, nullptr});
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
  if (!Queue(s, TQueued{hWnd, Msg, wParam, lParam, TKind::Sent, sync}))
    return 0;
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
    if (last != s.Queue.rend() && last->Msg == WM_MOUSEMOVE &&
        (last->Kind == TKind::Input || last->Kind == TKind::Posted)) {
      last->WParam = keys;
      last->LParam = point;
      return TRUE;
    }
    s.Queue.push_back(TQueued{hwnd, WM_MOUSEMOVE, keys, point, TKind::Input, nullptr});
  }
  WakeForPost(s);
  return TRUE;
}

BOOL PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Queue(State(), TQueued{hwnd, msg, wParam, lParam, TKind::Input, nullptr});
}

BOOL PostNotification(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, WPARAM ignore) {
  return Queue(State(), TQueued{hwnd, msg, wParam, lParam, TKind::Notification, nullptr}, ignore);
}

void StartTimer(UINT id, UINT period, bool periodic, HWND window, UINT msg) {
  TState& s = State();
  auto ms = std::chrono::milliseconds(period);
  {
    std::lock_guard<std::mutex> guard(s.Lock);
    s.Timers.push_back(TLoopTimer{id, TClock::now() + ms, ms, periodic, window, msg});
  }
  // A loop that waits learns of the new timer.
  WakeForPost(s);
}

bool StopTimer(UINT id) {
  TState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return std::erase_if(s.Timers, [id](const TLoopTimer& t) { return t.Id == id; }) > 0;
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
    QueueDueTimers(State());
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
