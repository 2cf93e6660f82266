// Window functions of the platform: posting and sending messages, message
// boxes, icons and the records that go with them.
#pragma once

#include "platform/win/wintypes.h"

struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};
static_assert(sizeof(MINMAXINFO) == 40);

// The program's own instance, as WinMain receives it.
extern const HINSTANCE HInstance;

// Queues a message for the window and wakes the message loop. Safe from any
// thread. FALSE when the window does not exist.
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure and returns its result. From a thread other
// than the user-interface thread the call waits until that thread has
// handled it. 0 when the window does not exist.
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hWnd);

// Shows a modal message box and returns the button chosen (IDOK, IDYES ...).
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// Loads an icon resource of the instance by name; 0 when there is none.
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
BOOL DestroyIcon(HICON hIcon);
