/*
 * Lays out and paints panels, etched lines and simple figures. Setters ignore an unchanged value,
 * otherwise store it and ask for a repaint; panel setters that alter the room for children realign
 * them first. Painting later reads the stored fields. A panel's layout and its painting add up the
 * same borders and bevels separately, so a change to one must be made in the other. The opaque
 * flag has to follow colour, shape, pen and brush, since it states that the control covers its
 * whole bounds.
 */
#include "platform/vcl/extctrls.h"

#include <algorithm>

#include "platform/vcl/look.h"

TCustomPanel::TCustomPanel(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle(ControlStyle() | csOpaque);
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
}

void TCustomPanel::ColorChanged() {
  // With clNone the background stays unpainted, so the panel may not claim to be opaque. The flag
  // is updated before the base class reacts to the colour.
  SetControlStyle(Color() == clNone ? ControlStyle() & ~csOpaque : ControlStyle() | csOpaque);
  TWinControl::ColorChanged();
}

void TCustomPanel::SetBevelInner(TBevelCut value) {
  if (value == FBevelInner)
    return;
  FBevelInner = value;
  // Turning a bevel on or off changes BevelExtent, and with it the area where aligned children go.
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut value) {
  if (value == FBevelOuter)
    return;
  FBevelOuter = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelWidth(int value) {
  if (value == FBevelWidth)
    return;
  // Counts twice in BevelExtent when both bevels are on.
  FBevelWidth = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderWidth(int value) {
  if (value == FBorderWidth)
    return;
  FBorderWidth = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle value) {
  if (value == FBorderStyle)
    return;
  FBorderStyle = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment value) {
  if (value == FAlignment)
    return;
  // Moves the caption only, so the children need no realigning.
  FAlignment = value;
  Invalidate();
}

// The result is the border's thickness, and PaintNonClient also uses it to choose between the
// sunken edge (2) and the plain frame (1).
int TCustomPanel::WindowBorder() const {
  if (FBorderStyle != bsSingle)
    return 0;
  return Ctl3D() ? 2 : 1;
}

TRect TCustomPanel::ClientBounds() const {
  int b = WindowBorder();
  return {b, b, Width() - b, Height() - b};
}

int TCustomPanel::BevelExtent() const {
  // Pixels lost on each side: a border of 3 and two bevels of width 1 give 5.
  int extent = FBorderWidth;
  if (FBevelOuter != bvNone)
    extent += FBevelWidth;
  if (FBevelInner != bvNone)
    extent += FBevelWidth;
  return extent;
}

void TCustomPanel::AdjustClientRect(TRect& rect) const {
  int e = BevelExtent();
  rect = rect.Inflate(-e, -e);
}

void TCustomPanel::PaintNonClient(TCanvas& canvas) {
  TRect r{0, 0, Width(), Height()};
  if (WindowBorder() == 2) {
    DrawSunkenEdge(canvas, r);
  } else if (WindowBorder() == 1) {
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(clWindowFrame);
    canvas.FrameRect(r);
  }
}

void TCustomPanel::Paint(TCanvas& canvas) {
  // Frame3D shrinks r by the width it draws, so successive calls nest inwards. bvSpace takes its
  // room in the panel's own colour; bvNone leaves r alone.
  auto bevel = [&](TRect& r, TBevelCut cut) {
    if (cut == bvRaised)
      Frame3D(canvas, r, clBtnHighlight, clBtnShadow, FBevelWidth);
    else if (cut == bvLowered)
      Frame3D(canvas, r, clBtnShadow, clBtnHighlight, FBevelWidth);
    else if (cut == bvSpace)
      Frame3D(canvas, r, Color(), Color(), FBevelWidth);
  };
  TRect r = ClientRect();
  bevel(r, FBevelOuter);
  Frame3D(canvas, r, Color(), Color(), FBorderWidth);
  bevel(r, FBevelInner);
  if (Caption().empty())
    return;
  // Must come before CaptionExtent, which measures with the canvas's font.
  canvas.Font()->Assign(*Font());
  TPoint size = CaptionExtent(canvas, Caption());
  int x = FAlignment == taLeftJustify    ? r.Left
          : FAlignment == taRightJustify ? r.Right - size.X
                                         : r.Left + (r.Width() - size.X) / 2;
  canvas.Save();
  // A caption wider than r would otherwise run over the bevels; when centred it starts left of r.
  canvas.IntersectClip(r);
  DrawCaption(canvas, x, r.Top + (r.Height() - size.Y) / 2, Caption(), Enabled());
  canvas.Restore();
}

TBevel::TBevel(TComponent* AOwner) : TControl(AOwner) {
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape value) {
  if (value == FShape)
    return;
  FShape = value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle value) {
  if (value == FStyle)
    return;
  FStyle = value;
  Invalidate();
}

void TBevel::Paint(TCanvas& canvas) {
  // The names fit the lowered style; a raised bevel swaps the two colours.
  TColor dark = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor light = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
  int w = Width(), h = Height();
  // Right and bottom are exclusive, so 0, 0, w, 1 fills the single top row.
  auto line = [&](TColor c, int left, int top, int right, int bottom) {
    canvas.Brush()->SetColor(c);
    canvas.FillRect({left, top, right, bottom});
  };
  canvas.Brush()->SetStyle(bsSolid);
  switch (FShape) {
  case bsBox: {
    TRect r{0, 0, w, h};
    Frame3D(canvas, r, dark, light, 1);
    break;
  }
  case bsFrame: {
    TRect outer{0, 0, w - 1, h - 1};
    TRect inner{1, 1, w, h};
    // The two frames are offset by one pixel and cross. The dark one is drawn last and wins there,
    // at (48, 1) and (1, 48) for a 50 by 50 bevel.
    Frame3D(canvas, inner, light, light, 1);
    Frame3D(canvas, outer, dark, dark, 1);
    break;
  }
  case bsTopLine:
    line(dark, 0, 0, w, 1);
    line(light, 0, 1, w, 2);
    break;
  case bsBottomLine:
    line(dark, 0, h - 2, w, h - 1);
    line(light, 0, h - 1, w, h);
    break;
  case bsLeftLine:
    line(dark, 0, 0, 1, h);
    line(light, 1, 0, 2, h);
    break;
  case bsRightLine:
    line(dark, w - 2, 0, w - 1, h);
    line(light, w - 1, 0, w, h);
    break;
  case bsSpacer:
    break;
  }
}

TShape::TShape(TComponent* AOwner) : TControl(AOwner) {
  SetBounds(0, 0, 65, 65);
  FPen.OnChange = [this](TObject*) {
    UpdateOpaque();
    Invalidate();
  };
  // The brush fills the inside of the outline only.
  FBrush.OnChange = [this](TObject*) {
    UpdateOpaque();
    int pw = FPen.Style() == psClear ? 0 : FPen.Width();
    // A pen of width 3 on 65 by 65 leaves 3, 3, 62, 62 to repaint.
    InvalidateRect(ClientRect().Inflate(-pw, -pw));
  };
  // Sets the flag for the initial pen and brush, before any change has called the handlers.
  UpdateOpaque();
}

void TShape::UpdateOpaque() {
  // A wider outline is set in by half its width and leaves the edges of
  // the bounds unpainted.
  bool fills = FShape == stRectangle && FBrush.Style() == bsSolid &&
               (FPen.Style() == psClear || FPen.Width() <= 1);
  // Other figures never count as filling: round ones miss the corners, and a square misses strips
  // when the bounds are not square.
  SetControlStyle(fills ? ControlStyle() | csOpaque : ControlStyle() & ~csOpaque);
}

TShape::~TShape() {
  // The handlers use this object, so they are detached before its members are destroyed.
  FPen.OnChange = nullptr;
  FBrush.OnChange = nullptr;
}

void TShape::SetShape(TShapeType value) {
  if (value == FShape)
    return;
  FShape = value;
  UpdateOpaque();
  Invalidate();
}

void TShape::Paint(TCanvas& canvas) {
  canvas.Pen()->Assign(FPen);
  canvas.Brush()->Assign(FBrush);
  int pw = FPen.Style() == psClear ? 0 : FPen.Width();
  // The pen is centred on the outline, so the figure is set in by half the width. For width 3 on
  // 65 by 65, x is 1 and w is 63; the outline runs from 1 to 63 and its ink covers 0 to 64.
  int x = pw / 2, y = x;
  int w = Width() - pw + 1, h = Height() - pw + 1;
  // Without an outline the extra pixel is dropped, so w is the full width, 65 and not 66.
  if (pw == 0) {
    --w;
    --h;
  }
  if (FShape == stSquare || FShape == stCircle) {
    // The largest square that fits, centred: with w 100 and h 65 the side is 65 and x moves by 17.
    int side = std::min(w, h);
    x += (w - side) / 2;
    y += (h - side) / 2;
    w = h = side;
  }
  if (FShape == stEllipse || FShape == stCircle)
    canvas.Ellipse(x, y, x + w, y + h);
  else
    canvas.Rectangle(x, y, x + w, y + h);
}
