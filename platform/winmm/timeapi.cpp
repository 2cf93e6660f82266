// The multimedia timer: one timer thread runs every callback. Timers that
// only post a message, set on the user-interface thread, are the message
// loop's own.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/user/msgloop.h"
#include "platform/user/winuser.h"
#include "platform/winmm/mmsystem.h"

namespace {

using TClock = std::chrono::steady_clock;

// A timer with a callback, or one that posts Msg to Window.
struct TTimer {
  TClock::time_point Due;
  std::chrono::milliseconds Period;
  bool Periodic;
  LPTIMECALLBACK Callback;
  DWORD_PTR User;
  HWND Window;
  UINT Msg;
};

class TTimerThread {
public:
  ~TTimerThread() {
    {
      std::lock_guard<std::mutex> guard(Lock);
      Stopping = true;
    }
    Wake.notify_all();
    if (Worker.joinable())
      Worker.join();
  }

  // A new timer id, for this thread's timers and the message loop's alike.
  UINT NewId() {
    std::lock_guard<std::mutex> guard(Lock);
    UINT id = NextId++;
    if (NextId == 0)
      NextId = 1;
    return id;
  }

  void Add(UINT id, TTimer timer) {
    std::lock_guard<std::mutex> guard(Lock);
    if (!Worker.joinable())
      Worker = std::thread([this] { Run(); });
    Timers[id] = timer;
    Wake.notify_all();
  }

  bool Kill(UINT id) {
    std::unique_lock<std::mutex> lock(Lock);
    if (!Timers.erase(id))
      return false;
    // A callback of this timer in progress on the timer thread finishes
    // before the timer counts as stopped, unless it is the one asking.
    if (std::this_thread::get_id() != Worker.get_id())
      Idle.wait(lock, [&] { return Running != id; });
    return true;
  }

private:
  void Run() {
    std::unique_lock<std::mutex> lock(Lock);
    while (!Stopping) {
      auto next = Timers.end();
      for (auto it = Timers.begin(); it != Timers.end(); ++it)
        if (next == Timers.end() || it->second.Due < next->second.Due)
          next = it;
      if (next == Timers.end()) {
        Wake.wait(lock);
        continue;
      }
      // A copy: the timer may be killed while this thread waits.
      TClock::time_point due = next->second.Due;
      if (TClock::now() < due) {
        Wake.wait_until(lock, due);
        continue;
      }
      UINT id = next->first;
      TTimer timer = next->second;
      // A periodic timer that fell behind (a stalled machine) takes up its
      // rhythm from now instead of firing the missed beats in a burst.
      if (timer.Periodic)
        next->second.Due = std::max(next->second.Due + timer.Period, TClock::now());
      else
        Timers.erase(next);
      Running = id;
      lock.unlock();
      if (timer.Callback)
        timer.Callback(id, 0, timer.User, 0, 0);
      else
        PostMessageA(timer.Window, timer.Msg, WPARAM(id), 0);
      lock.lock();
      Running = 0;
      Idle.notify_all();
    }
  }

  std::mutex Lock;
  std::condition_variable Wake;
  std::condition_variable Idle;
  std::map<UINT, TTimer> Timers;
  UINT NextId = 1;
  UINT Running = 0;
  bool Stopping = false;
  std::thread Worker;
};

TTimerThread& Timers() {
  static TTimerThread timers;
  return timers;
}

} // namespace

MMRESULT timeSetEvent(UINT uDelay, UINT, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser,
                      UINT fuEvent) {
  if (lpTimeProc == nullptr || uDelay == 0 || (fuEvent & ~TIME_PERIODIC) != 0)
    return 0;
  auto period = std::chrono::milliseconds(uDelay);
  UINT id = Timers().NewId();
  Timers().Add(id, TTimer{TClock::now() + period, period, (fuEvent & TIME_PERIODIC) != 0,
                          lpTimeProc, dwUser, HWND(0), 0});
  return id;
}

MMRESULT timeSetPostEvent(UINT uDelay, UINT, HWND hwnd, UINT msg, UINT fuEvent) {
  if (uDelay == 0 || (fuEvent & ~TIME_PERIODIC) != 0)
    return 0;
  bool periodic = (fuEvent & TIME_PERIODIC) != 0;
  UINT id = Timers().NewId();
  if (MessageLoop::IsUIThread()) {
    MessageLoop::StartTimer(id, uDelay, periodic, hwnd, msg);
  } else {
    auto period = std::chrono::milliseconds(uDelay);
    Timers().Add(id, TTimer{TClock::now() + period, period, periodic, nullptr, 0, hwnd, msg});
  }
  return id;
}

MMRESULT timeKillEvent(UINT uTimerID) {
  if (MessageLoop::StopTimer(uTimerID) || Timers().Kill(uTimerID))
    return MMSYSERR_NOERROR;
  return MMSYSERR_INVALPARAM;
}
