// The stacking order of the top-level windows, as SetWindowPos keeps it.
#pragma once

#include <vector>

#include "platform/win/wintypes.h"

// True when the window is in the topmost band.
bool IsWindowTopmost(HWND hWnd);
// The top-level windows from the top down.
std::vector<HWND> WindowZOrder();
// Drops a window that goes from the order.
void ForgetWindowStacking(HWND hWnd);
