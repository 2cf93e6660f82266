// A form moved and sized with the keyboard, after the system menu's Move
// and Size: the arrows move the window, or the edges they chose, Enter
// keeps what they did, Esc puts the window back. Where the display places
// the windows (Wayland), the display's own move and size take over.
#include "platform/vcl/forms.h"

#include <algorithm>

#include "platform/user/winpos.h"

namespace {

// How far one arrow moves the window or an edge.
constexpr int TrackStep = 8;

} // namespace

void TForm::BeginTracking(TTrackMode mode) {
  bool sizeable = FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin;
  if (!Visible() || FWindowState != wsNormal || (mode == tmSize && !sizeable))
    return;
  // Where the display places the windows, it moves and sizes them itself.
  if (TNativeWindow* native = NativeWindow())
    if (mode == tmMove ? native->StartSystemMove() : native->StartSystemResize())
      return;
  FTrackMode = mode;
  FTrackStart = BoundsRect();
  FTrackEdgeX = FTrackEdgeY = 0;
}

void TForm::EndTracking(bool keep) {
  if (FTrackMode == tmNone)
    return;
  FTrackMode = tmNone;
  if (!keep)
    SetWindowPos(Handle(), HWND_TOP, FTrackStart.Left, FTrackStart.Top, FTrackStart.Width(),
                 FTrackStart.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::TrackKey(WPARAM key) {
  if (key == VK_RETURN || key == VK_ESCAPE) {
    EndTracking(key == VK_RETURN);
    return;
  }
  int dx = key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : 0;
  int dy = key == VK_UP ? -1 : key == VK_DOWN ? 1 : 0;
  if (dx == 0 && dy == 0)
    return;
  TRect r = BoundsRect();
  if (FTrackMode == tmMove) {
    SetWindowPos(Handle(), HWND_TOP, r.Left + dx * TrackStep, r.Top + dy * TrackStep, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // Sizing: the first arrow along an axis chooses the edge it then moves.
  int& edge = dx != 0 ? FTrackEdgeX : FTrackEdgeY;
  if (edge == 0) {
    edge = dx != 0 ? dx : dy;
    return;
  }
  MINMAXINFO info = MinMaxInfo();
  auto resize = [](int& low, int& high, int edge, int delta, int least, int most) {
    int length = high - low + (edge < 0 ? -delta : delta);
    length = std::clamp(length, least, std::max(least, most));
    if (edge < 0)
      low = high - length;
    else
      high = low + length;
  };
  if (dx != 0)
    resize(r.Left, r.Right, edge, dx * TrackStep, info.ptMinTrackSize.x, info.ptMaxTrackSize.x);
  else
    resize(r.Top, r.Bottom, edge, dy * TrackStep, info.ptMinTrackSize.y, info.ptMaxTrackSize.y);
  SetWindowPos(Handle(), HWND_TOP, r.Left, r.Top, r.Width(), r.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
}
