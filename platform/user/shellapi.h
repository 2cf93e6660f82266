// The notification area of the taskbar.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/win/wintypes.h"

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;

constexpr UINT NIF_MESSAGE = 1;
constexpr UINT NIF_ICON = 2;
constexpr UINT NIF_TIP = 4;

// The Windows 95 layout of the record: 88 bytes.
struct NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  char szTip[64];
};
static_assert(sizeof(NOTIFYICONDATAA) == 88);

// Adds, changes or removes an icon of the notification area. The icon's
// mouse events reach the owner window as uCallbackMessage with the mouse
// message in lParam. FALSE for a record of another size, an owner window
// that does not exist, an icon that is (or, for NIM_ADD, is not) there.
BOOL Shell_NotifyIconA(DWORD dwMessage, const NOTIFYICONDATAA* lpData);

// The tip of the record: szTip up to its first zero, or all 64 bytes when
// it has none.
std::string TrayTip(const NOTIFYICONDATAA& data);

// What the icon's owner gets for a double click (the first click, then the
// second), a right and a middle click.
constexpr std::initializer_list<UINT> TrayDoubleClick = {WM_LBUTTONDOWN, WM_LBUTTONUP,
                                                         WM_LBUTTONDBLCLK, WM_LBUTTONUP};
constexpr std::initializer_list<UINT> TrayRightClick = {WM_RBUTTONDOWN, WM_RBUTTONUP};
constexpr std::initializer_list<UINT> TrayMiddleClick = {WM_MBUTTONDOWN, WM_MBUTTONUP};

// Posts the mouse messages to the icon's owner as its callback message,
// where the record asks for it (NIF_MESSAGE).
void PostTrayMouse(const NOTIFYICONDATAA& data, std::initializer_list<UINT> mouseMessages);
