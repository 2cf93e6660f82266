// A scroll box: a container that scrolls over children larger than itself.
#pragma once

#include "platform/vcl/controls.h"

enum TScrollBarKind { sbHorizontal, sbVertical };

class TScrollBox;

// One scroll bar of a scroll box. Its range follows the children; it shows
// when the range exceeds the client area (and Visible allows it).
class TControlScrollBar {
public:
  TControlScrollBar(TScrollBox* control, TScrollBarKind kind) : FControl(control), FKind(kind) {}

  // What an arrow scrolls by.
  int Increment() const { return FIncrement; }
  void SetIncrement(int value) { FIncrement = value; }
  // With tracking the contents follow the thumb while it is dragged.
  bool Tracking() const { return FTracking; }
  void SetTracking(bool value) { FTracking = value; }
  // The scrolled distance; setting it moves the children.
  int Position() const { return FPosition; }
  void SetPosition(int value);
  // The extent of the children, as if not scrolled.
  int Range() const { return FRange; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  // Whether the bar shows now.
  bool IsScrollBarVisible() const { return FShown; }

private:
  friend class TScrollBox;
  TScrollBox* FControl;
  TScrollBarKind FKind;
  int FIncrement = 8;
  bool FTracking = false;
  int FPosition = 0;
  int FRange = 0;
  bool FVisible = true;
  bool FShown = false;
};

class TScrollBox : public TWinControl {
public:
  explicit TScrollBox(TComponent* AOwner);

  TControlScrollBar* HorzScrollBar() { return &FHorz; }
  TControlScrollBar* VertScrollBar() { return &FVert; }
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle value);

  TRect ClientBounds() const override;
  void AlignControl(TControl* control) override;
  void Loaded() override;
  // Scrolls as little as brings a control inside the box into view, with
  // the controls it owns beside itself (a fader's knob).
  void ScrollInView(TControl* control);
  // The focus shows: the box scrolls to what gets it.
  void FocusedWithin(TWinControl* control) override { ScrollInView(control); }

protected:
  void SizeChanged() override;
  void PaintNonClient(TCanvas& canvas) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  friend class TControlScrollBar;
  // The width of a scroll bar and of its arrow buttons.
  static constexpr int BarSize = 16;

  int Border() const;
  // Works out the ranges, which bars show and keeps the positions in range.
  void UpdateScrollBars();
  // Moves every child by the difference of the positions.
  void ScrollTo(TControlScrollBar& bar, int position);
  // The bar's rectangle in the box's own coordinates; empty when hidden.
  TRect BarRect(const TControlScrollBar& bar) const;
  // The bar's thumb: its offset along the track and its length.
  void Thumb(const TControlScrollBar& bar, int& offset, int& length) const;
  int PageSize(const TControlScrollBar& bar) const;
  void PaintBar(TCanvas& canvas, const TControlScrollBar& bar);
  // Scrolls to where the dragged thumb is with the pointer at a client point.
  void DragThumb(int X, int Y);

  TControlScrollBar FHorz{this, sbHorizontal};
  TControlScrollBar FVert{this, sbVertical};
  TBorderStyle FBorderStyle = bsSingle;
  bool FScrolling = false;
  // The thumb being dragged: its bar, where the drag began and from which
  // position.
  TControlScrollBar* FDragBar = nullptr;
  int FDragStart = 0;
  int FDragPosition = 0;
};
