// The mixers' own controls: the fader and the LED meters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

// ln(x) / ln(base).
double LogN(double base, double x);

// x to the nearest integer, halves to even, held within int's range.
int RoundToInt(double x);

// A level as a scale shows it, for a screen reader: signed, a half at most
// after a decimal comma, and the unit: "+18 dB", "0 dB", "−12,5 dB".
std::string LevelText(double level, const std::string& unit);

// A mark of the scale drawn beside a fader: the height of the mark's middle
// in the coordinates of the fader's parent, and the level it stands for.
struct TScaleMark {
  int Y;
  double Level;
};

// A vertical fader: a thin track, Max at its top end and Min at its bottom
// end, with a separate knob that the fader puts beside itself into its
// parent, so that the knob can be wider than the 4-pixel track. Every
// applied position is reported through OnChange, also when it did not
// change. Number and LinkCheck are for the window; the fader never reads
// them. It is a tab stop, its knob showing the focus; focused, it moves by
// Up and Down (a step), PageUp and PageDown (a tenth of its range), Home
// (to Max) and End (to Min), reporting each as a drag does.
class TSlider : public TCustomPanel {
public:
  explicit TSlider(TComponent* AOwner);

  int Min() const { return FMin; }
  // Applies the current position within the old bounds, then stores the
  // new one; the next Position brings knob and value in line.
  void SetMin(int value);
  int Max() const { return FMax; }
  void SetMax(int value);
  int Position() const { return FPosition; }
  // Raises ERangeError for a value outside Min .. Max.
  void SetPosition(int value);
  int BtnHeight() const { return FBtnHeight; }
  void SetBtnHeight(int value);
  int BtnWidth() const { return FBtnWidth; }
  void SetBtnWidth(int value);
  // The margin at each end of the track that the knob's centre keeps out of.
  int MoveRestriction() const { return FMoveRestriction; }
  void SetMoveRestriction(int value);

  int Number = 0;
  TCheckBox* LinkCheck = nullptr;
  TNotifyEvent OnChange;

  // The scale beside the fader, its marks in any order, and its unit: a
  // screen reader then reads the level the knob's middle stands at,
  // between two marks as they are drawn (on one within a pixel of it), in
  // halves of the unit.
  void SetScale(std::vector<TScaleMark> marks, const std::string& unit);

  // The knob, its distance above its lowest place and the track length it
  // runs on.
  TPanel* Knob() const { return FKnob; }
  int KnobOffset() const { return FKnobOffset; }
  int Travel() const { return FTravel; }

  // Places the knob once the design's values are in; that applies the
  // position once, with OnChange.
  void Loaded() override;
  // A fader made at run time places its knob when it is put into its
  // parent, without OnChange: its position did not change. The knob goes
  // along into another parent.
  void SetParent(TWinControl* value) override;
  // The knob goes along when the fader moves.
  void SetBounds(int left, int top, int width, int height) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void DescribeAccessible(TAccessibleNode& node) const override;

protected:
  // Keeps the track 4 pixels wide and the knob on it.
  void Resize() override;
  // The knob shows the focus.
  void DoEnter() override;
  void DoExit() override;

private:
  // The level on the scale; Position without one.
  double ScaleLevel() const;
  // Applies a relative position (0.0 at Min, 1.0 at Max): value, knob and
  // OnChange. Does nothing while loading; raises ERangeError outside 0 .. 1.
  void SetFraction(double f);
  double PositionFraction() const;
  // Puts the knob beside the track and applies the position, with OnChange
  // when notify is set.
  void PlaceKnob(bool notify);
  int KnobLeft() const;
  int KnobTop() const;
  void UpdateTravel();
  void KnobMouseDown(TMouseButton Button, int Y);
  void KnobMouseMove(int Y);

  bool FPlaced = false;
  TPanel* FKnob = nullptr;
  TBevel* FGroove = nullptr;
  int FKnobOffset = 0;
  int FTravel = 0;
  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  double FFraction = 0;
  int FBtnHeight = 14;
  int FBtnWidth = 24;
  int FMoveRestriction = 0;
  int FDragY = 0;
  bool FDragging = false;
  bool FResizeHooked = false;
  // Sorted from the top down.
  std::vector<TScaleMark> FScale;
  std::string FScaleUnit;
};

// One LED segment: a rectangle filled with ColorOn when lit, with ColorOff
// when dark, outlined in black. Changing the colours shows at the next
// change of state.
class TLumi : public TShape {
public:
  explicit TLumi(TComponent* AOwner);

  TColor ColorOn = clLime;
  TColor ColorOff = 0x808080;
  // Kept for the design; they change nothing.
  TColor ColorFrame = clBlack;
  bool Frame = true;

  bool On() const { return FOn; }
  void SetOn(bool value);

private:
  bool FOn = false;
};

// A column of segments, as many as its height holds, index 0 at the
// bottom. A level lights the column up to its segment and never darkens
// anything.
class TBarGraph : public TPanel {
public:
  explicit TBarGraph(TComponent* AOwner);

  int Level() const { return FLevel; }
  // Lights the segments from the highest lit one up to the level's; a
  // level above LevelMax is ignored.
  virtual void SetLevel(int value);
  int LevelMax() const { return GetLevelMax(); }
  virtual void SetLevelMax(int value) { FScaleMax = value; }
  virtual int GetLevelMax() const { return FScaleMax; }
  int LumiHeight() const { return FLumiHeight; }
  // Builds the column anew with segments of this height.
  void SetLumiHeight(int value);
  // The lit colour of new segments.
  TColor LumiColor = clLime;
  bool On() const { return FOn; }
  // True lights the whole column; false darkens nothing.
  void SetOn(bool value);

  int LumiCount() const { return FLumiCount; }
  TLumi* Lumi(int index) const;
  // The highest segment a rising level switched on.
  int LitIndex() const { return FLitIndex; }

  void Loaded() override;

protected:
  virtual void CreateLumis();
  virtual void DestroyLumis();
  // Keeps the column filling the height: rebuilt when the count changes,
  // moved otherwise.
  void Resize() override;
  // Switches a segment, if the column has it.
  void SwitchLumi(int index, bool on);
  // Forgets a segment that goes.
  void Notification(TComponent* component, bool inserted) override;

  int FLitIndex = 0;

private:
  std::vector<TLumi*> FLumis; // from the bottom up
  int FLumiCount = 0;
  int FScaleMax = 65535;
  int FLevel = 0;
  int FLumiHeight = 6;
  bool FOn = false;
  bool FResizeHooked = false;
};

// The peak meter: levels on a logarithmic curve, red and orange segments at
// the top, a fall of one segment per tick (message UM_METER_TICK) and the
// highest segment held for LevelMaxHold milliseconds. With TimerEnable the
// meter ticks itself every TimerInterval milliseconds.
class TLevelMeter : public TBarGraph {
public:
  explicit TLevelMeter(TComponent* AOwner);
  ~TLevelMeter() override;

  int NumLumisRed() const { return FNumLumisRed; }
  void SetNumLumisRed(int value);
  int NumLumisOrange() const { return FNumLumisOrange; }
  void SetNumLumisOrange(int value);
  bool TimerEnable() const { return FTimerEnable; }
  // Starts or stops the meter's own timer; a meter not on a form only
  // notes the wish, until it is set again once the meter is on one.
  void SetTimerEnable(bool value);
  uint16_t TimerInterval() const { return FTimerInterval; }
  // At least 1; a running timer restarts with the new period.
  void SetTimerInterval(uint16_t value);
  int Level() const { return FMeterLevel; }
  void SetLevel(int value) override;
  void SetLevelMax(int value) override;
  int GetLevelMax() const override { return FMeterLevelMax; }
  uint16_t LevelMaxHold = 2000;
  // A level bar, its value the last level given.
  void DescribeAccessible(TAccessibleNode& node) const override;

  // The held segment (0: none) and the ticks until it goes dark.
  int PeakIndex() const { return FPeakIndex; }
  int HoldTicks() const { return FHoldTicks; }

protected:
  void CreateLumis() override;

private:
  void ColorLumis();
  void Tick(TMessage& Message);

  int FNumLumisRed = 2;
  int FNumLumisOrange = 10;
  bool FTimerEnable = false;
  uint16_t FTimerInterval = 50;
  int FMeterLevelMax = 32767;
  int FMeterLevel = 0;
  double FLogFactor;
  double FLevelScale = 0;
  unsigned FTimerId = 0;
  int FPeakIndex = 0;
  int FHoldTicks = 0;
};
