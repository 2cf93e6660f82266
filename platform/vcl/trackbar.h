// A track bar: a thumb that slides along a channel over a range of whole
// numbers, with tick marks below it.
#pragma once

#include "platform/vcl/controls.h"

enum TTickStyle { tsNone, tsAuto };

// A horizontal track bar; a tab stop. The thumb moves by dragging it, by a
// click beside it (one page towards the click) and, while the bar has the
// focus, by the arrow keys (a line), PageUp and PageDown (a page), Home and
// End (the ends). Every change of Position, whoever makes it, runs OnChange
// (not while the design is being loaded).
class TTrackBar : public TWinControl {
public:
  explicit TTrackBar(TComponent* AOwner);

  // The range; a Max below Min moves Min down to it, and the other way
  // round. The position is kept within.
  int Min() const { return FMin; }
  void SetMin(int value);
  int Max() const { return FMax; }
  void SetMax(int value);
  // Clamped to the range once the design has been loaded.
  int Position() const { return FPosition; }
  void SetPosition(int value);
  // How far PageUp, PageDown and a click beside the thumb move it.
  int PageSize() const { return FPageSize; }
  void SetPageSize(int value) { FPageSize = value; }
  // How far an arrow key moves it.
  int LineSize() const { return FLineSize; }
  void SetLineSize(int value) { FLineSize = value; }
  // A tick every Frequency units from Min, and one at Max.
  int Frequency() const { return FFrequency; }
  void SetFrequency(int value);
  TTickStyle TickStyle() const { return FTickStyle; }
  void SetTickStyle(TTickStyle value);

  TNotifyEvent OnChange;

  void KeyDown(WORD& Key, TShiftState Shift) override;
  void DescribeAccessible(TAccessibleNode& node) const override;

  // Where the thumb lies, and the position a point of the bar stands for.
  TRect ThumbRect() const;
  int PositionAt(int x) const;

  void Loaded() override;

protected:
  void Paint(TCanvas& canvas) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  // The thumb's centre for a position, and the channel it runs in.
  int ThumbCentre(int position) const;
  TRect ChannelRect() const;
  int ThumbHeight() const;
  void PaintThumb(TCanvas& canvas, const TRect& r) const;
  // Moves the position within the range; OnChange when it changed.
  void MoveTo(int value);

  int FMin = 0;
  int FMax = 10;
  int FPosition = 0;
  int FPageSize = 2;
  int FLineSize = 1;
  int FFrequency = 1;
  TTickStyle FTickStyle = tsAuto;
  bool FDragging = false;
  // Where in the thumb the drag took hold, from its centre.
  int FDragOffset = 0;
};
