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
// The trace notes the box when it opens and when it is answered. After the
// end of the session no box is shown: the result is the box's Cancel, else
// its default button.
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// Loads an icon resource of the instance by name; 0 when there is none.
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
BOOL DestroyIcon(HICON hIcon);

// Messages about window placement.
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;

// The record lParam points at with WM_WINDOWPOSCHANGING and
// WM_WINDOWPOSCHANGED: the place a window is about to take, or has taken.
// The window may change it while it is changing.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};

constexpr HWND HWND_TOP = HWND(0);
constexpr HWND HWND_BOTTOM = HWND(1);
constexpr HWND HWND_TOPMOST = HWND(0xFFFFFFFF);
constexpr HWND HWND_NOTOPMOST = HWND(0xFFFFFFFE);

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Moves, sizes and restacks a window. The window is asked first
// (WM_WINDOWPOSCHANGING, where a form applies its size limits from
// WM_GETMINMAXINFO) and told afterwards (WM_WINDOWPOSCHANGED). Top-level
// windows are stacked in two bands: HWND_TOPMOST puts a window at the top
// of the topmost band, HWND_NOTOPMOST at the top of the other band (no
// change for a window already there), HWND_TOP at the top of its own band,
// HWND_BOTTOM at the very bottom, out of the topmost band. FALSE when the
// window does not exist.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);

// Menus: the system menu of a window and the items programs add to it.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

// The commands of the system's own items. Programs give their items
// identifiers below SC_SIZE whose low four bits are clear: those bits are
// the system's, and WM_SYSCOMMAND handlers mask them off.
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

// The window's own copy of the system menu, made from the standard one on
// first use. With bRevert the copy is dropped, so that the next call makes
// a fresh one, and the result is 0. 0 for a window that does not exist.
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
// Appends a string item (MF_STRING, with MF_CHECKED, MF_GRAYED or
// MF_DISABLED) or a separator. FALSE for an unknown menu, a string item
// without text, or a submenu, which these menus do not hold.
BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT uIDNewItem, LPCSTR lpNewItem);
// Replaces the item found by command (MF_BYCOMMAND) or position
// (MF_BYPOSITION) with the new one. FALSE when there is no such item.
BOOL ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT uIDNewItem, LPCSTR lpNewItem);
// The number of items; -1 for an unknown menu.
int GetMenuItemCount(HMENU hMenu);
// The command of the item at a position; 0 for a separator, 0xFFFFFFFF
// when there is no such item.
UINT GetMenuItemID(HMENU hMenu, int nPos);
// Copies the item's text (at most cchMax - 1 characters and the closing
// zero) and returns the number of characters copied; with lpString null,
// returns the text's length. 0 when there is no such item.
int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags);
// The item's flags (MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR);
// 0xFFFFFFFF when there is no such item.
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);

// Ending the session: log off (EWX_LOGOFF), shut down (EWX_SHUTDOWN,
// EWX_POWEROFF) or restart (EWX_REBOOT). The machine's session ends every
// program it runs with the end-of-session messages (WM_QUERYENDSESSION,
// WM_ENDSESSION), and a program that does not end in time stops the
// request; with EWX_FORCE it ends them at once, without the messages. A
// restart then stops the card and starts the session again as the machine
// starts. The call returns as soon
// as the session has taken the request: TRUE, or FALSE with the error
// ERROR_NOT_READY when no session runs on the machine.
constexpr UINT EWX_LOGOFF = 0x0000;
constexpr UINT EWX_SHUTDOWN = 0x0001;
constexpr UINT EWX_REBOOT = 0x0002;
constexpr UINT EWX_FORCE = 0x0004;
constexpr UINT EWX_POWEROFF = 0x0008;
BOOL ExitWindowsEx(UINT uFlags, DWORD dwReserved);
