/*
 * Passes the messages of two shared timers on to the windows that have joined. The timers post to
 * one window handle owned by the clock, whose WindowProc sends each message on with its parameters
 * unchanged. The first Join creates handle and timers, and the Leave that empties the list removes
 * them, so a later Join starts afresh with its own intervals.
 */
#include "manager/controls/meterclock.h"

#include <algorithm>
#include <vector>

#include "manager/controls/usermsgs.h"
#include "platform/user/windowtable.h"
#include "platform/user/winuser.h"
#include "platform/winmm/mmsystem.h"

namespace {

class TMeterClock : public TWindowTarget {
public:
  void Join(HWND window, UINT tickInterval, UINT pollInterval) {
    if (std::find(FWindows.begin(), FWindows.end(), window) == FWindows.end())
      FWindows.push_back(window);
    // The handle comes first because both timers are given it as their target.
    if (!FHandle)
      FHandle = AllocateWindowHandle(this, false);
    // The timers only post their message to the clock, with their id.
    if (!FTick)
      FTick = timeSetPostEvent(tickInterval, tickInterval, FHandle, UM_METER_TICK, TIME_PERIODIC);
    if (!FPoll)
      FPoll = timeSetPostEvent(pollInterval, pollInterval, FHandle, UM_PEAK_POLL, TIME_PERIODIC);
  }

  void Leave(HWND window) {
    std::erase(FWindows, window);
    if (!FWindows.empty())
      return;
    // Timers stop before their target handle is released. Zeroing the ids and the handle lets Join
    // create them again and makes a repeated Leave harmless.
    if (FTick)
      timeKillEvent(FTick);
    if (FPoll)
      timeKillEvent(FPoll);
    FTick = FPoll = 0;
    if (FHandle)
      ReleaseWindowHandle(FHandle);
    FHandle = HWND(0);
  }

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // A window's handler may make another window leave, or go: each is
    // looked for again before it gets the message.
    std::vector<HWND> windows = FWindows;
    for (HWND window : windows)
      if (std::find(FWindows.begin(), FWindows.end(), window) != FWindows.end())
        SendMessageA(window, msg, wParam, lParam);
    return 1;
  }

private:
  std::vector<HWND> FWindows;
  HWND FHandle = HWND(0);
  UINT FTick = 0;
  UINT FPoll = 0;
};

TMeterClock& MeterClock() {
  static TMeterClock clock;
  return clock;
}

} // namespace

void JoinMeterClock(HWND window, UINT tickInterval, UINT pollInterval) {
  MeterClock().Join(window, tickInterval, pollInterval);
}

void LeaveMeterClock(HWND window) {
  MeterClock().Leave(window);
}
