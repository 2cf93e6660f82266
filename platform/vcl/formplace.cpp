// A form's placement: its frame and client area, its size limits, moves
// and sizes asked of it, and its window state.
#include "platform/vcl/forms.h"

#include <algorithm>

#include "platform/user/winpos.h"

namespace {

// The smallest size the system lets a framed window take.
constexpr int MinTrackWidth = 112;
// At this height a 4-pixel frame and a 19-pixel caption leave no client rows.
constexpr int MinTrackHeight = 27;

} // namespace

int TForm::FrameSize() const {
  switch (FBorderStyle) {
  case bsNone:
    return 0;
  case bsSizeable:
  case bsSizeToolWin:
    return 4;
  default:
    return 3;
  }
}

// The height includes the line below the bar, which PaintNonClient draws as its last row.
int TForm::CaptionHeight() const {
  switch (FBorderStyle) {
  case bsNone:
    return 0;
  case bsToolWindow:
  case bsSizeToolWin:
    return 16;
  default:
    return 19;
  }
}

// Relative to the form's own top left corner: a sizeable form of 300 by 200 has its client area
// from (4, 23) to (296, 196).
TRect TForm::ClientBounds() const {
  int f = FrameSize();
  return {f, f + CaptionHeight(), Width() - f, Height() - f};
}

void TForm::SetBounds(int left, int top, int width, int height) {
  TLayoutPass pass;
  // A form with a handle is placed in two rounds: this call asks the window manager, where
  // WindowPosChanging may adjust the size; WindowPosChanged then calls again with FPlacing set,
  // and that call stores the bounds.
  if (HandleAllocated() && !FPlacing) {
    SetWindowPos(Handle(), HWND_TOP, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  TWinControl::SetBounds(left, top, width, height);
  if (FNative)
    ApplyToNative();
}

MINMAXINFO TForm::MinMaxInfo() {
  int f = FrameSize();
  MINMAXINFO info{};
  // A maximised form hangs its frame over the screen's edges: on 1024 by 768 with a frame of 4 it
  // is 1032 by 776 at (-4, -4), so its client area spans the full width.
  info.ptMaxSize = {Screen.Width() + 2 * f, Screen.Height() + 2 * f};
  info.ptMaxPosition = {-f, -f};
  info.ptMinTrackSize = {MinTrackWidth, MinTrackHeight};
  info.ptMaxTrackSize = {Screen.Width() + 12, Screen.Height() + 12};
  Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

void TForm::WindowPosChanging(WINDOWPOS& pos) {
  if ((pos.flags & SWP_NOSIZE) || FBorderStyle == bsNone)
    return;
  MINMAXINFO info = MinMaxInfo();
  // The minimum is applied last, so it wins if the limits a handler gives cross each other.
  pos.cx = std::max(std::min(pos.cx, int(info.ptMaxTrackSize.x)), int(info.ptMinTrackSize.x));
  pos.cy = std::max(std::min(pos.cy, int(info.ptMaxTrackSize.y)), int(info.ptMinTrackSize.y));
}

void TForm::WindowPosChanged(const WINDOWPOS& pos) {
  TLayoutPass pass;
  if (!(pos.flags & SWP_NOMOVE) || !(pos.flags & SWP_NOSIZE)) {
    int left = pos.flags & SWP_NOMOVE ? Left() : pos.x;
    int top = pos.flags & SWP_NOMOVE ? Top() : pos.y;
    int width = pos.flags & SWP_NOSIZE ? Width() : pos.cx;
    int height = pos.flags & SWP_NOSIZE ? Height() : pos.cy;
    FPlacing = true;
    try {
      SetBounds(left, top, width, height);
    } catch (...) {
      // Left set, it would make later SetBounds calls bypass the window manager.
      FPlacing = false;
      throw;
    }
    FPlacing = false;
  }
  if (!(pos.flags & SWP_NOZORDER) && FNative)
    FNative->SetTopmost(IsWindowTopmost(Handle()));
}

void TForm::SetWindowState(TWindowState value) {
  if (value == FWindowState)
    return;
  TWindowState old = FWindowState;
  if (value == wsMinimized)
    FUnminimizedState = old;
  if (value == wsMaximized && old == wsNormal)
    FRestoreBounds = BoundsRect();
  // Set before the native window is told, so that a SIZE_MINIMIZED coming back finds the state
  // already there and Resized leaves it alone.
  FWindowState = value;
  if (FNative && (value == wsMinimized || old == wsMinimized))
    FNative->SetMinimized(value == wsMinimized);
  if (value == wsMaximized) {
    MINMAXINFO info = MinMaxInfo();
    SetBounds(info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxSize.x, info.ptMaxSize.y);
  } else if (value == wsNormal &&
             (old == wsMaximized || (old == wsMinimized && FUnminimizedState == wsMaximized))) {
    // From minimised to normal this is needed just when the form was maximised before; minimising
    // itself leaves the bounds as they are.
    SetBounds(FRestoreBounds.Left, FRestoreBounds.Top, FRestoreBounds.Width(),
              FRestoreBounds.Height());
  }
}

void TForm::Resized(WPARAM kind) {
  // The window manager minimised or restored the window: the state
  // follows, and the native window is not told again.
  if (kind == SIZE_MINIMIZED && FWindowState != wsMinimized) {
    FUnminimizedState = FWindowState;
    FWindowState = wsMinimized;
  } else if (kind == SIZE_RESTORED && FWindowState == wsMinimized) {
    // A form minimised while maximised comes back as wsMaximized, not as wsNormal.
    FWindowState = FUnminimizedState;
  }
}

void TForm::ApplyToNative() {
  // The limits first, so that they allow the bounds. Only a sizeable frame
  // lets the user change the size, within what WM_GETMINMAXINFO gives.
  if (FBorderStyle == bsNone) {
    FNative->SetSizeLimits(0, 0, Screen.Width() * 4, Screen.Height() * 4);
  } else if (FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin) {
    MINMAXINFO info = MinMaxInfo();
    FNative->SetSizeLimits(info.ptMinTrackSize.x, info.ptMinTrackSize.y, info.ptMaxTrackSize.x,
                           info.ptMaxTrackSize.y);
  } else {
    // Smallest and largest are the same here, which fixes the size.
    FNative->SetSizeLimits(Width(), Height(), Width(), Height());
  }
  FNative->SetCaption(Caption());
  FNative->SetBounds(Left(), Top(), Width(), Height());
  FNative->SetIcon(FIcon);
  FNative->SetVisible(Visible());
  FNative->Invalidate();
}

TPoint TForm::ClientToScreen(TPoint p) const {
  int x = p.X, y = p.Y;
  if (FNative && FNative->ClientToScreen(x, y))
    return {x, y};
  // Without an answer from the native window the form's own bounds serve: for a sizeable form at
  // (100, 50) the client point (0, 0) is (104, 73).
  TRect cb = ClientBounds();
  return {Left() + cb.Left + p.X, Top() + cb.Top + p.Y};
}
