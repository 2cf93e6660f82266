// The windows of the process: each window handle names a target whose
// procedure receives the window's messages.
#pragma once

#include <vector>

#include "platform/win/wintypes.h"

class TWindowTarget {
public:
  virtual ~TWindowTarget() = default;
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

// Gives the target a new window handle. Handles are 16-bit numbers, so that
// their 16-bit form names the same window.
HWND AllocateWindowHandle(TWindowTarget* target, bool topLevel);
// Ends the handle: it names no window any more, and the messages still
// queued for it are dropped. A call of the target's procedure in progress
// finishes.
void ReleaseWindowHandle(HWND hwnd);
// The top-level windows, oldest first.
std::vector<HWND> TopLevelWindows();
