/*
 * Scrolls by moving the children: a bar's position is the distance by which their Left or Top has
 * been reduced. UpdateScrollBars measures the children, decides which bars show and pulls
 * positions back into range. Bar clicks, thumb drags, SetPosition and ScrollInView all end in
 * ScrollTo, which changes a position and shifts the children together. FScrolling keeps the
 * measuring out while that shift is half done.
 */
#include "platform/vcl/scrollbox.h"

#include <algorithm>

#include "platform/vcl/look.h"

void TControlScrollBar::SetPosition(int value) {
  FControl->ScrollTo(*this, value);
}

void TControlScrollBar::SetVisible(bool value) {
  if (value == FVisible)
    return;
  FVisible = value;
  FControl->UpdateScrollBars();
}

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
}

void TScrollBox::SetBorderStyle(TBorderStyle value) {
  if (value == FBorderStyle)
    return;
  FBorderStyle = value;
  // The bars are settled first, since Realign places children in the client area that the border
  // and the bars leave.
  UpdateScrollBars();
  Realign();
  Invalidate();
}

int TScrollBox::Border() const {
  if (FBorderStyle != bsSingle)
    return 0;
  return Ctl3D() ? 2 : 1;
}

// For a box of 169 by 210 without a border and with only the horizontal bar showing, this gives
// {0, 0, 169, 194}.
TRect TScrollBox::ClientBounds() const {
  int b = Border();
  TRect r{b, b, Width() - b, Height() - b};
  if (FVert.FShown)
    r.Right -= BarSize;
  if (FHorz.FShown)
    r.Bottom -= BarSize;
  return r;
}

void TScrollBox::AlignControl(TControl* control) {
  TWinControl::AlignControl(control);
  UpdateScrollBars();
}

// UpdateScrollBars does nothing while csLoading is set, so the bars are worked out here, after the
// base has run.
void TScrollBox::Loaded() {
  TWinControl::Loaded();
  UpdateScrollBars();
}

void TScrollBox::ScrollInView(TControl* control) {
  TWinControl* parent = control ? control->Parent() : nullptr;
  if (!parent)
    return;
  TRect r = control->BoundsRect();
  for (int i = 0; i < control->ComponentCount(); ++i)
    if (auto* part = dynamic_cast<TControl*>(control->Components(i));
        part && part->Parent() == parent && part->Visible())
      r = r.Union(part->BoundsRect());
  TPoint origin = parent->OriginIn(this);
  r = r.Offset(origin.X, origin.Y);
  // Scrolling forward stops at the near edge when the rectangle is larger than the page. With low
  // 10, high 250 and page 200 it moves by 10, not 50, so the start stays in view.
  auto bring = [this](TControlScrollBar& bar, int low, int high, int page) {
    if (!bar.FShown)
      return;
    if (low < 0)
      ScrollTo(bar, bar.FPosition + low);
    else if (high > page)
      ScrollTo(bar, bar.FPosition + std::min(low, high - page));
  };
  bring(FHorz, r.Left, r.Right, ClientWidth());
  bring(FVert, r.Top, r.Bottom, ClientHeight());
}

void TScrollBox::SizeChanged() {
  UpdateScrollBars();
  TWinControl::SizeChanged();
}

// Depends on which bars show, through the client area, so FShown must be up to date before this is
// called.
int TScrollBox::PageSize(const TControlScrollBar& bar) const {
  return bar.FKind == sbHorizontal ? ClientWidth() : ClientHeight();
}

void TScrollBox::UpdateScrollBars() {
  // While ScrollTo runs, the position is already new but some children still stand at their old
  // place, so a range measured then would be wrong.
  if (FScrolling || (ComponentState() & csLoading))
    return;
  int hRange = 0, vRange = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible())
      continue;
    // Adding the position undoes the scrolling: a child 317 wide at Left -94 with position 100
    // still ends at 323. Children aligned right or to the client area take their place from the
    // box itself and so must not widen the range.
    if (c->Align() != alRight && c->Align() != alClient)
      hRange = std::max(hRange, c->Left() + c->Width() + FHorz.FPosition);
    if (c->Align() != alBottom && c->Align() != alClient)
      vRange = std::max(vRange, c->Top() + c->Height() + FVert.FPosition);
  }
  FHorz.FRange = hRange;
  FVert.FRange = vRange;
  int b = Border();
  int width = Width() - 2 * b, height = Height() - 2 * b;
  bool h = FHorz.FVisible && hRange > width;
  bool v = FVert.FVisible && vRange > height;
  // One bar takes room from the other direction and may call for it.
  if (h && !v)
    v = FVert.FVisible && vRange > height - BarSize;
  // With 100 by 100 inside the border and children reaching 90 across and 120 down, the vertical
  // bar shows, leaves 84 across, and so brings up the horizontal one.
  if (v && !h)
    h = FHorz.FVisible && hRange > width - BarSize;
  bool changed = h != FHorz.FShown || v != FVert.FShown;
  // Stored before the limits below are worked out, because PageSize reads them through the client
  // area.
  FHorz.FShown = h;
  FVert.FShown = v;
  for (TControlScrollBar* bar : {&FHorz, &FVert}) {
    int limit = bar->FShown ? std::max(0, bar->FRange - PageSize(*bar)) : 0;
    // A hidden bar has limit 0, so its children go back to their unscrolled places.
    if (bar->FPosition > limit)
      ScrollTo(*bar, limit);
  }
  if (changed) {
    Realign();
    Invalidate();
  }
}

// Clamps the position, then shifts the children by old minus new. With range 323 and page 169 the
// limit is 154: asking for 1000 from 100 stops at 154 and moves each child 54 to the left.
void TScrollBox::ScrollTo(TControlScrollBar& bar, int position) {
  int limit = bar.FShown ? std::max(0, bar.FRange - PageSize(bar)) : 0;
  position = std::clamp(position, 0, limit);
  int delta = bar.FPosition - position;
  if (delta == 0)
    return;
  bar.FPosition = position;
  FScrolling = true;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (bar.FKind == sbHorizontal)
      c->SetLeft(c->Left() + delta);
    else
      c->SetTop(c->Top() + delta);
  }
  FScrolling = false;
  Invalidate();
}

// The bars lie inside the border but outside the client area. Each ends where the client area
// ends, which leaves a corner free when both show.
TRect TScrollBox::BarRect(const TControlScrollBar& bar) const {
  if (!bar.FShown)
    return {};
  int b = Border();
  TRect cb = ClientBounds();
  if (bar.FKind == sbHorizontal)
    return {b, cb.Bottom, cb.Right, cb.Bottom + BarSize};
  return {cb.Right, b, cb.Right + BarSize, cb.Bottom};
}

// The offset counts from the start of the bar, arrow button included. For a bar 169 long with
// range 323 and page 169, the track is 137, the thumb 71 and its travel 66; at position 154 the
// offset is 82, so the thumb ends at 153, where the far button begins.
void TScrollBox::Thumb(const TControlScrollBar& bar, int& offset, int& length) const {
  TRect r = BarRect(bar);
  int track = (bar.FKind == sbHorizontal ? r.Width() : r.Height()) - 2 * BarSize;
  int page = PageSize(bar);
  int range = std::max(bar.FRange, 1);
  // The upper bound is never below 8, as std::clamp needs its bounds in order; a track shorter
  // than that leaves no travel.
  length = std::clamp(track * page / range, 8, std::max(track, 8));
  int travel = std::max(0, track - length);
  int scroll = std::max(1, bar.FRange - page);
  offset = BarSize + int((long long)travel * bar.FPosition / scroll);
}

void TScrollBox::PaintBar(TCanvas& canvas, const TControlScrollBar& bar) {
  TRect r = BarRect(bar);
  if (r.IsEmpty())
    return;
  bool horizontal = bar.FKind == sbHorizontal;
  // The track, dithered.
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clBtnFace);
  canvas.FillRect(r);
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left + (y + r.Left) % 2; x < r.Right; x += 2)
      canvas.SetPixel(x, y, clBtnHighlight);
  // The arrow buttons, then the thumb.
  auto button = [&](TRect face, int direction) {
    DrawButtonFace(canvas, face, false);
    canvas.Brush()->SetColor(Enabled() ? clBtnText : clGrayText);
    int cx = face.Left + face.Width() / 2, cy = face.Top + face.Height() / 2;
    for (int i = 0; i < 4; ++i) {
      // Four strokes of 1, 3, 5 and 7 pixels make the arrow. The tip lies at -2 for the left or up
      // button and at 1 for the other, and the strokes widen away from it.
      int along = (direction < 0 ? -2 : 1) + (direction < 0 ? i : -i);
      if (horizontal)
        canvas.FillRect({cx + along, cy - i, cx + along + 1, cy + i + 1});
      else
        canvas.FillRect({cx - i, cy + along, cx + i + 1, cy + along + 1});
    }
  };
  if (horizontal) {
    button(Bounds(r.Left, r.Top, BarSize, BarSize), -1);
    button(Bounds(r.Right - BarSize, r.Top, BarSize, BarSize), 1);
  } else {
    button(Bounds(r.Left, r.Top, BarSize, BarSize), -1);
    button(Bounds(r.Left, r.Bottom - BarSize, BarSize, BarSize), 1);
  }
  int offset, length;
  Thumb(bar, offset, length);
  TRect thumb = horizontal ? Bounds(r.Left + offset, r.Top, length, BarSize)
                           : Bounds(r.Left, r.Top + offset, BarSize, length);
  DrawButtonFace(canvas, thumb, false);
}

void TScrollBox::PaintNonClient(TCanvas& canvas) {
  TRect r{0, 0, Width(), Height()};
  if (Border() == 2) {
    DrawSunkenEdge(canvas, r);
  } else if (Border() == 1) {
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(clWindowFrame);
    canvas.FrameRect(r);
  }
  PaintBar(canvas, FHorz);
  PaintBar(canvas, FVert);
  if (FHorz.FShown && FVert.FShown) {
    TRect cb = ClientBounds();
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(Bounds(cb.Right, cb.Bottom, BarSize, BarSize));
  }
}

void TScrollBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TWinControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft)
    return;
  TRect cb = ClientBounds();
  // The pointer comes in client coordinates; adding the client origin gives the box coordinates
  // BarRect uses. A point on a bar therefore lies beyond the client width or height.
  TPoint p{X + cb.Left, Y + cb.Top};
  for (TControlScrollBar* bar : {&FHorz, &FVert}) {
    TRect r = BarRect(*bar);
    if (!r.Contains(p))
      continue;
    bool horizontal = bar->FKind == sbHorizontal;
    int along = horizontal ? p.X - r.Left : p.Y - r.Top;
    int size = horizontal ? r.Width() : r.Height();
    int offset, length;
    Thumb(*bar, offset, length);
    if (along < BarSize)
      ScrollTo(*bar, bar->FPosition - bar->FIncrement);
    else if (along >= size - BarSize)
      ScrollTo(*bar, bar->FPosition + bar->FIncrement);
    else if (along < offset)
      ScrollTo(*bar, bar->FPosition - PageSize(*bar));
    else if (along >= offset + length)
      ScrollTo(*bar, bar->FPosition + PageSize(*bar));
    else {
      // The drag keeps its starting point and position, so later moves are measured from there and
      // not from one move to the next.
      FDragBar = bar;
      FDragStart = along;
      FDragPosition = bar->FPosition;
    }
    return;
  }
}

void TScrollBox::MouseMove(TShiftState Shift, int X, int Y) {
  TWinControl::MouseMove(Shift, X, Y);
  if (FDragBar && FDragBar->FTracking)
    DragThumb(X, Y);
}

// Turns pointer distance into scroll distance, the reverse of Thumb; FDragBar must be set. With a
// travel of 66 and 154 to scroll, 33 pixels give 77.
void TScrollBox::DragThumb(int X, int Y) {
  TRect cb = ClientBounds();
  TRect r = BarRect(*FDragBar);
  int along = FDragBar->FKind == sbHorizontal ? X + cb.Left - r.Left : Y + cb.Top - r.Top;
  int offset, length;
  Thumb(*FDragBar, offset, length);
  int track = (FDragBar->FKind == sbHorizontal ? r.Width() : r.Height()) - 2 * BarSize;
  int travel = std::max(1, track - length);
  int scroll = std::max(0, FDragBar->FRange - PageSize(*FDragBar));
  // A pointer that overshoots an end and comes back finds the same position again, since the
  // clamping in ScrollTo leaves the drag's start untouched.
  ScrollTo(*FDragBar, FDragPosition + int((long long)(along - FDragStart) * scroll / travel));
}

void TScrollBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (FDragBar && Button == mbLeft) {
    // Without tracking this is the one place where the drag takes effect.
    DragThumb(X, Y);
    FDragBar = nullptr;
  }
  TWinControl::MouseUp(Button, Shift, X, Y);
}
