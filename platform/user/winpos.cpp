// Window placement and the stacking order of top-level windows.
#include "platform/user/winpos.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/user/windowtable.h"
#include "platform/user/winuser.h"

namespace {

struct TStacking {
  std::mutex Lock;
  std::vector<HWND> Order; // from the top down
  std::set<HWND> Topmost;
};

TStacking& Stacking() {
  static TStacking stacking;
  return stacking;
}

// Index of the first window below the topmost band.
size_t NormalBandStart(const TStacking& s) {
  size_t i = 0;
  while (i < s.Order.size() && s.Topmost.count(s.Order[i]))
    ++i;
  return i;
}

// Brings the order in line with the windows that exist: gone ones leave,
// new ones come in at the top of the normal band, the newest highest.
void Sync(TStacking& s) {
  std::vector<HWND> windows = TopLevelWindows();
  std::set<HWND> alive(windows.begin(), windows.end());
  std::erase_if(s.Order, [&](HWND h) { return !alive.count(h); });
  std::erase_if(s.Topmost, [&](HWND h) { return !alive.count(h); });
  for (HWND h : windows)
    if (std::find(s.Order.begin(), s.Order.end(), h) == s.Order.end())
      s.Order.insert(s.Order.begin() + ptrdiff_t(NormalBandStart(s)), h);
}

void Restack(TStacking& s, HWND hwnd, HWND insertAfter) {
  auto it = std::find(s.Order.begin(), s.Order.end(), hwnd);
  if (it == s.Order.end())
    return; // not a top-level window
  if (insertAfter == HWND_NOTOPMOST && !s.Topmost.count(hwnd))
    return;
  s.Order.erase(it);
  size_t at;
  if (insertAfter == HWND_TOPMOST) {
    s.Topmost.insert(hwnd);
    at = 0;
  } else if (insertAfter == HWND_NOTOPMOST) {
    s.Topmost.erase(hwnd);
    at = NormalBandStart(s);
  } else if (insertAfter == HWND_TOP) {
    at = s.Topmost.count(hwnd) ? 0 : NormalBandStart(s);
  } else if (insertAfter == HWND_BOTTOM) {
    s.Topmost.erase(hwnd);
    at = s.Order.size();
  } else {
    auto after = std::find(s.Order.begin(), s.Order.end(), insertAfter);
    if (after == s.Order.end()) {
      at = s.Topmost.count(hwnd) ? 0 : NormalBandStart(s);
    } else {
      // Below another window: in that window's band.
      if (s.Topmost.count(insertAfter))
        s.Topmost.insert(hwnd);
      else
        s.Topmost.erase(hwnd);
      at = size_t(after - s.Order.begin()) + 1;
    }
  }
  s.Order.insert(s.Order.begin() + ptrdiff_t(at), hwnd);
}

} // namespace

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  if (!IsWindow(hWnd))
    return FALSE;
  WINDOWPOS pos{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
  SendMessageA(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  if (!(pos.flags & SWP_NOZORDER)) {
    TStacking& s = Stacking();
    std::lock_guard<std::mutex> guard(s.Lock);
    Sync(s);
    Restack(s, hWnd, pos.hwndInsertAfter);
  }
  if (IsWindow(hWnd))
    SendMessageA(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}

bool IsWindowTopmost(HWND hWnd) {
  TStacking& s = Stacking();
  std::lock_guard<std::mutex> guard(s.Lock);
  Sync(s);
  return s.Topmost.count(hWnd) != 0;
}

std::vector<HWND> WindowZOrder() {
  TStacking& s = Stacking();
  std::lock_guard<std::mutex> guard(s.Lock);
  Sync(s);
  return s.Order;
}

void ForgetWindowStacking(HWND hWnd) {
  TStacking& s = Stacking();
  std::lock_guard<std::mutex> guard(s.Lock);
  std::erase(s.Order, hWnd);
  s.Topmost.erase(hWnd);
}
