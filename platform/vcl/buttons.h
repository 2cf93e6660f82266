// Speed buttons: flat-mounted buttons, alone or in groups of which at most
// one is down.
#pragma once

#include "platform/vcl/controls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// A button of group 0 works as a push button and is never down. A button
// of another group stays down when clicked; the group's other buttons (same
// parent, same GroupIndex) go up, and a click on the button that is down
// lets it go up only when the group allows all buttons up. It is a tab
// stop, though a click does not focus it; Space presses the focused one as
// a click does, when it is let go.
class TSpeedButton : public TWinControl {
public:
  explicit TSpeedButton(TComponent* AOwner);

  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  // A button of a group toggles, one of group 0 is pressed.
  void DescribeAccessible(TAccessibleNode& node) const override;
  void AccessiblePress() override;

  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value);
  bool AllowAllUp() const { return FAllowAllUp; }
  // Applies to the whole group.
  void SetAllowAllUp(bool value);
  virtual bool Down() const { return FDown; }
  virtual void SetDown(bool value) { ApplyDown(value); }
  // A flat button shows its edge only while the pointer is over it.
  bool Flat() const { return FFlat; }
  void SetFlat(bool value);
  // Where the glyph goes beside the caption; with no glyph, the side the
  // caption keeps Margin pixels from. Margin -1 centres it.
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout value);
  int Margin() const { return FMargin; }
  void SetMargin(int value);
  int NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int value) { FNumGlyphs = value; }
  int Spacing() const { return FSpacing; }
  void SetSpacing(int value);

protected:
  // What a click does: a grouped button goes down, or up where its group
  // allows; then OnClick.
  void Press();
  // The face covers the whole button.
  void EraseBackground(TCanvas& /*canvas*/) override {}
  void Paint(TCanvas& canvas) override;
  void DoExit() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseEnter() override;
  void MouseLeave() override;

private:
  // The button's own down logic, which the release of the mouse uses too.
  void ApplyDown(bool value);
  // Tells the group's other buttons that this one went down, or that the
  // group's AllowAllUp changed.
  void UpdateExclusive();

  int FGroupIndex = 0;
  bool FAllowAllUp = false;
  bool FDown = false;
  bool FFlat = false;
  TButtonLayout FLayout = blGlyphLeft;
  int FMargin = -1;
  int FNumGlyphs = 1;
  int FSpacing = 4;
  TButtonState FState = bsUp;
  bool FDragging = false;
  bool FMouseInControl = false;
  bool FSpaceDown = false;
};
