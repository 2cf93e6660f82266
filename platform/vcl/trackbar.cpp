/*
 * Maps a whole-number position to a pixel and back for a horizontal bar, and paints the result.
 * Setters, keys and mouse all change the position through MoveTo, which limits it, asks for a
 * repaint and then runs OnChange; Loaded alone writes it directly. ThumbCentre and PositionAt are
 * inverse mappings and must keep the same first pixel and span, or a drag would drift from the
 * pointer. A handler may free the bar, so the input methods that go on after running one hold a
 * TWeakRef and test it.
 */
#include "platform/vcl/trackbar.h"

#include <algorithm>

#include "platform/vcl/look.h"

namespace {

// Odd, so that the thumb has a middle column with 11 / 2 = 5 pixels on either side.
constexpr int ThumbWidth = 11;
// The thumb's point, below its body, towards the ticks.
constexpr int PointHeight = ThumbWidth / 2;
// From the bar's edges to the channel's ends, where the thumb's edges stop.
constexpr int EndMargin = 8;
constexpr int ThumbTop = 4;
constexpr int TickGap = 2;
constexpr int TickLength = 3;

} // namespace

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 150, 45);
  SetTabStop(true);
}

// The other bound gives way first, so FMin <= FMax holds before MoveTo clamps. With 2..30,
// SetMin(35) gives 35..35 and moves the position to 35.
void TTrackBar::SetMin(int value) {
  FMin = value;
  FMax = std::max(FMax, value);
  Invalidate();
  MoveTo(FPosition);
}

void TTrackBar::SetMax(int value) {
  FMax = value;
  FMin = std::min(FMin, value);
  Invalidate();
  MoveTo(FPosition);
}

void TTrackBar::SetPosition(int value) {
  MoveTo(value);
}

void TTrackBar::SetFrequency(int value) {
  // Paint steps its tick loop by this value, which would never end with a step of 0.
  FFrequency = std::max(1, value);
  Invalidate();
}

void TTrackBar::SetTickStyle(TTickStyle value) {
  FTickStyle = value;
  Invalidate();
}

// The position is assigned without MoveTo, so clamping it here runs no OnChange.
void TTrackBar::Loaded() {
  TWinControl::Loaded();
  // A position written before the range in the design is clamped now.
  FPosition = std::clamp(FPosition, FMin, FMax);
}

void TTrackBar::MoveTo(int value) {
  bool loading = ComponentState() & csLoading;
  // During loading the range may still be the default one: clamping a Position of 60 read before
  // Max = 100 would cut it to 10.
  if (!loading)
    value = std::clamp(value, FMin, FMax);
  if (value == FPosition)
    return;
  FPosition = value;
  Invalidate();
  AccessibleChanged(TAccessibleChange::Value);
  if (!loading && OnChange)
    OnChange(this);
}

void TTrackBar::DescribeAccessible(TAccessibleNode& node) const {
  node.Role = TAccessibleRole::Slider;
  node.SetValue(FPosition, FMin, FMax);
}

int TTrackBar::ThumbHeight() const {
  int room = Height() - ThumbTop - (FTickStyle == tsNone ? ThumbTop : TickGap + TickLength + 3);
  // With ticks, a bar 30 high leaves 30 - 4 - 8 = 18 for the thumb; one 45 high leaves 33, cut to
  // 21.
  return std::clamp(room, PointHeight + 4, 21);
}

// At width 150 and range 0..10, first is 13 and span 123: position 5 gives 13 + 62 = 75, and
// position 10 gives 136, so the thumb's right edge stops at 142, EndMargin short of the bar's.
int TTrackBar::ThumbCentre(int position) const {
  int first = EndMargin + ThumbWidth / 2;
  int span = std::max(0, Width() - 2 * EndMargin - ThumbWidth);
  if (FMax == FMin)
    return first;
  return first + MulDiv(position - FMin, span, FMax - FMin);
}

int TTrackBar::PositionAt(int x) const {
  int first = EndMargin + ThumbWidth / 2;
  int span = Width() - 2 * EndMargin - ThumbWidth;
  // A bar too narrow for the thumb to travel has no span to divide by.
  if (span <= 0)
    return FMin;
  return std::clamp(FMin + MulDiv(x - first, FMax - FMin, span), FMin, FMax);
}

TRect TTrackBar::ThumbRect() const {
  return Bounds(ThumbCentre(FPosition) - ThumbWidth / 2, ThumbTop, ThumbWidth, ThumbHeight());
}

TRect TTrackBar::ChannelRect() const {
  // Along the middle of the thumb's body.
  int body = ThumbHeight() - (FTickStyle == tsNone ? 0 : PointHeight);
  int top = ThumbTop + (body - 4) / 2;
  return {EndMargin, top, Width() - EndMargin, top + 4};
}

void TTrackBar::Paint(TCanvas& canvas) {
  TRect channel = ChannelRect();
  DrawSunkenEdge(canvas, channel);

  if (FTickStyle != tsNone) {
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(Enabled() ? clWindowText : clBtnShadow);
    int top = ThumbTop + ThumbHeight() + TickGap;
    auto tick = [&](int position) {
      canvas.FillRect(Bounds(ThumbCentre(position), top, 1, TickLength));
    };
    for (int v = FMin; v < FMax; v += FFrequency)
      tick(v);
    // The loop stops short of FMax, so the last tick is drawn once whether or not the step lands
    // on it.
    tick(FMax);
  }

  PaintThumb(canvas, ThumbRect());
  if (Focused())
    DrawFocusFrame(canvas, ClientRect());
}

void TTrackBar::PaintThumb(TCanvas& canvas, const TRect& r) const {
  bool pointed = FTickStyle != tsNone;
  int bodyBottom = r.Bottom - (pointed ? PointHeight : 0);
  // The face: plain, or dithered with the highlight while it is held or
  // while the bar is disabled.
  bool dithered = FDragging || !Enabled();
  auto row = [&](int y, int left, int right) {
    // Pixels whose x + y is odd take the highlight, which makes a checkerboard.
    for (int x = left; x < right; ++x)
      canvas.SetPixel(x, y, dithered && (x + y) % 2 ? clBtnHighlight : clBtnFace);
  };
  for (int y = r.Top + 1; y < bodyBottom; ++y)
    row(y, r.Left + 1, r.Right - 2);
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clBtnHighlight);
  canvas.FillRect({r.Left, r.Top, r.Right - 1, r.Top + 1});
  canvas.FillRect({r.Left, r.Top, r.Left + 1, bodyBottom});
  canvas.Brush()->SetColor(cl3DDkShadow);
  canvas.FillRect({r.Right - 1, r.Top, r.Right, bodyBottom});
  canvas.Brush()->SetColor(clBtnShadow);
  canvas.FillRect({r.Right - 2, r.Top + 1, r.Right - 1, bodyBottom});
  if (!pointed) {
    canvas.Brush()->SetColor(cl3DDkShadow);
    canvas.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom});
    canvas.Brush()->SetColor(clBtnShadow);
    canvas.FillRect({r.Left + 1, r.Bottom - 2, r.Right - 1, r.Bottom - 1});
    return;
  }
  // The point narrows by a pixel on each side per row down to the middle.
  for (int k = 0; k < PointHeight; ++k) {
    int y = bodyBottom + k;
    // With a width of 11 the rows run from columns 0 to 10 down to 4 to 6, the last holding only
    // edge pixels.
    int left = r.Left + k, right = r.Right - 1 - k;
    canvas.SetPixel(left, y, clBtnHighlight);
    row(y, left + 1, right - 1);
    if (right - 1 > left)
      canvas.SetPixel(right - 1, y, clBtnShadow);
    canvas.SetPixel(right, y, cl3DDkShadow);
  }
}

void TTrackBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TWeakRef<TTrackBar> self(this);
  if (Button == mbLeft) {
    // Taking the focus runs OnExit and OnEnter, which may free the bar.
    SetFocus();
    if (!self)
      return;
    TRect thumb = ThumbRect();
    if (thumb.Contains({X, Y})) {
      FDragging = true;
      // MouseMove subtracts this, so a thumb gripped 3 pixels right of its centre does not jump on
      // the first move.
      FDragOffset = X - ThumbCentre(FPosition);
      Invalidate();
    } else if (X < thumb.Left) {
      MoveTo(FPosition - FPageSize);
    } else if (X >= thumb.Right) {
      MoveTo(FPosition + FPageSize);
    }
    if (!self)
      return;
  }
  TWinControl::MouseDown(Button, Shift, X, Y);
}

void TTrackBar::KeyDown(WORD& Key, TShiftState Shift) {
  TWeakRef<TTrackBar> self(this);
  TWinControl::KeyDown(Key, Shift);
  if (!self || (Shift & (ssAlt | ssCtrl)))
    return;
  int to;
  switch (Key) {
  case VK_LEFT:
  case VK_UP:
    to = FPosition - FLineSize;
    break;
  case VK_RIGHT:
  case VK_DOWN:
    to = FPosition + FLineSize;
    break;
  case VK_PRIOR:
    to = FPosition - FPageSize;
    break;
  case VK_NEXT:
    to = FPosition + FPageSize;
    break;
  case VK_HOME:
    to = FMin;
    break;
  case VK_END:
    to = FMax;
    break;
  default:
    return;
  }
  // Marks the key as used, even at an end where MoveTo changes nothing.
  Key = 0;
  MoveTo(to);
}

void TTrackBar::MouseMove(TShiftState Shift, int X, int Y) {
  TWeakRef<TTrackBar> self(this);
  if (FDragging)
    MoveTo(PositionAt(X - FDragOffset));
  if (self)
    TWinControl::MouseMove(Shift, X, Y);
}

void TTrackBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && FDragging) {
    FDragging = false;
    Invalidate();
  }
  TWinControl::MouseUp(Button, Shift, X, Y);
}
