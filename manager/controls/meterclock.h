// The mixers' metering clock: one tick timer and one poll timer for all
// the windows that meter, running while any does.
#pragma once

#include "platform/win/wintypes.h"

// The window gets UM_METER_TICK every tickInterval and UM_PEAK_POLL every
// pollInterval milliseconds, with the timer's id as wParam, until it
// leaves; the first window that joins sets the intervals. Each tick and
// each poll goes to the windows in the order they joined. A window that
// joins again keeps its place.
void JoinMeterClock(HWND window, UINT tickInterval, UINT pollInterval);
// The window gets no more ticks and polls; with the last window the timers
// stop.
void LeaveMeterClock(HWND window);
