// The multimedia timer: one timer thread runs every callback.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/winmm/mmsystem.h"

namespace {

using TClock = std::chrono::steady_clock;

struct TTimer {
  TClock::time_point Due;
  std::chrono::milliseconds Period;
  bool Periodic;
  LPTIMECALLBACK Callback;
  DWORD_PTR User;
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

  UINT Add(TTimer timer) {
    std::lock_guard<std::mutex> guard(Lock);
    if (!Worker.joinable())
      Worker = std::thread([this] { Run(); });
    UINT id = NextId++;
    if (NextId == 0)
      NextId = 1;
    Timers[id] = timer;
    Wake.notify_all();
    return id;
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
      timer.Callback(id, 0, timer.User, 0, 0);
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
  return Timers().Add(
      TTimer{TClock::now() + period, period, (fuEvent & TIME_PERIODIC) != 0, lpTimeProc, dwUser});
}

MMRESULT timeKillEvent(UINT uTimerID) {
  return Timers().Kill(uTimerID) ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
}
