// Panels, bevels and shapes.
#pragma once

#include <typeinfo>

#include "platform/vcl/controls.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A windowed container with an outer and an inner bevel, a border between
// them, and a caption in the middle.
class TCustomPanel : public TWinControl {
public:
  explicit TCustomPanel(TComponent* AOwner);

  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut value);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int value);
  // bsSingle puts a window border around the panel: a sunken edge with the
  // 3-D look, a black line without it.
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);

  TRect ClientBounds() const override;

protected:
  // A panel fills its bounds, unless its colour is clNone.
  void ColorChanged() override;
  void AdjustClientRect(TRect& rect) const override;
  void PaintNonClient(TCanvas& canvas) override;
  void Paint(TCanvas& canvas) override;
  // Bevel width, border width and bevel width again, as far as they are on.
  int BevelExtent() const;

private:
  int WindowBorder() const;

  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
  TBorderStyle FBorderStyle = bsNone;
  TAlignment FAlignment = taCenter;
};

class TPanel : public TCustomPanel {
public:
  using TCustomPanel::TCustomPanel;

  // A plain panel is; the controls made from panels (faders, meters) are
  // not.
  bool IsBackground() const override { return typeid(*this) == typeid(TPanel); }
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// Etched lines and frames drawn on the parent.
class TBevel : public TControl {
public:
  explicit TBevel(TComponent* AOwner);

  bool IsBackground() const override { return true; }

  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape value);
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle value);

protected:
  void Paint(TCanvas& canvas) override;

private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

enum TShapeType { stRectangle, stSquare, stEllipse, stCircle };

// A figure outlined with its pen and filled with its brush. A rectangle
// with a solid brush and an outline at most a pixel wide fills its bounds
// (it is opaque).
class TShape : public TControl {
public:
  explicit TShape(TComponent* AOwner);
  ~TShape() override;

  TShapeType Shape() const { return FShape; }
  void SetShape(TShapeType value);
  TPen* Pen() { return &FPen; }
  TBrush* Brush() { return &FBrush; }

protected:
  void Paint(TCanvas& canvas) override;

private:
  void UpdateOpaque();

  TShapeType FShape = stRectangle;
  TPen FPen;
  TBrush FBrush;
};
