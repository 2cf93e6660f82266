// The LED meters declared in audioctl32.h: a segment, a column of them and
// the peak meter.
#include "manager/controls/audioctl32.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "manager/controls/usermsgs.h"
#include "platform/vcl/forms.h"
#include "platform/winmm/mmsystem.h"

namespace {

// TColor keeps red in the low byte and blue in the high one, so 0x0000FF is red and 0x0080FF is
// orange.
constexpr TColor LumiRed = 0x0000FF;
constexpr TColor LumiOrange = 0x0080FF;
constexpr TColor LumiGreen = 0x00FF00;

// Gathers the segments a change of the column switches into one repaint.
class TColumnChange {
public:
  explicit TColumnChange(TWinControl* column) : FColumn(column) { FColumn->BeginUpdate(); }
  ~TColumnChange() { FColumn->EndUpdate(); }
  // A copy would call EndUpdate a second time for one BeginUpdate.
  TColumnChange(const TColumnChange&) = delete;
  TColumnChange& operator=(const TColumnChange&) = delete;

private:
  TWinControl* FColumn;
};

} // namespace

TLumi::TLumi(TComponent* AOwner) : TShape(AOwner) {
  SetWidth(16);
  SetHeight(6);
  Pen()->SetColor(clBlack);
  Brush()->SetColor(ColorOff);
}

void TLumi::SetOn(bool value) {
  if (value == FOn)
    return;
  Brush()->SetColor(value ? ColorOn : ColorOff);
  FOn = value;
}

TBarGraph::TBarGraph(TComponent* AOwner) : TPanel(AOwner) {
  SetBevelOuter(bvLowered);
  SetWidth(18);
  SetHeight(164);
  // Set after the size, so that a Resize caused by the setters above returns before there is a
  // column. CreateLumis then runs the bar graph's own version, as the derived part does not exist
  // yet.
  FResizeHooked = true;
  CreateLumis();
}

TLumi* TBarGraph::Lumi(int index) const {
  if (index < 0 || size_t(index) >= FLumis.size())
    return nullptr;
  return FLumis[size_t(index)];
}

void TBarGraph::Notification(TComponent* component, bool inserted) {
  TPanel::Notification(component, inserted);
  // A segment being freed leaves the list here, so Lumi() cannot hand out a dangling pointer.
  // DestroyLumis relies on this and does not clear the list itself.
  if (!inserted)
    std::erase(FLumis, component);
}

void TBarGraph::SwitchLumi(int index, bool on) {
  if (TLumi* lumi = Lumi(index))
    lumi->SetOn(on);
}

void TBarGraph::CreateLumis() {
  // Segments overlap by one pixel, so that neighbours share their outline.
  int step = FLumiHeight - 1;
  // With segments 6 high in a column of 164, the step is 5, the count 32, and the tops run from
  // 156 up to 1. Index 0 is the bottom segment. A height of 1 gives step 0 and no segments, not a
  // division by zero.
  FLumiCount = step > 0 ? Height() / step : 0;
  int top = Height() - FLumiHeight - 2;
  for (int i = 0; i < FLumiCount; ++i) {
    auto* lumi = new TLumi(this);
    lumi->SetHeight(FLumiHeight);
    lumi->SetWidth(Width() - 3);
    lumi->SetLeft(1);
    lumi->SetTop(top);
    lumi->ColorOn = LumiColor;
    lumi->SetParent(this);
    FLumis.push_back(lumi);
    top -= step;
  }
}

void TBarGraph::DestroyLumis() {
  // The count is taken once because each Free shortens the control list; the next child then
  // stands at index 0.
  int count = ControlCount();
  for (int i = 0; i < count; ++i)
    Controls(0)->Free();
}

void TBarGraph::SetLumiHeight(int value) {
  DestroyLumis();
  FLumiHeight = value;
  CreateLumis();
}

void TBarGraph::Loaded() {
  TPanel::Loaded();
  DestroyLumis();
  CreateLumis();
}

void TBarGraph::Resize() {
  TPanel::Resize();
  if (!FResizeHooked)
    return;
  int step = FLumiHeight - 1;
  // With 32 segments at step 5 the column is kept for heights from 162 to 166 and only moved to
  // the new bottom edge; outside that range it is built anew.
  if (Height() >= (FLumiCount + 1) * step + 2 || Height() < FLumiCount * step + 2) {
    DestroyLumis();
    CreateLumis();
    SetOn(FOn);
  } else {
    int top = Height() - FLumiHeight - 2;
    for (int i = 0; i < ControlCount(); ++i) {
      Controls(i)->SetTop(top);
      top -= step;
    }
  }
  for (int i = 0; i < ControlCount(); ++i)
    Controls(i)->SetWidth(Width() - 3);
}

void TBarGraph::SetOn(bool value) {
  SetLevel(value ? GetLevelMax() : 0);
  FOn = value;
}

void TBarGraph::SetLevel(int value) {
  // A level above the scale is dropped, not clamped: the column stays as it was.
  if (value > FScaleMax)
    return;
  FLevel = value;
  double scaled = double(value) / FScaleMax * (FLumiCount - 1);
  int top = std::isfinite(scaled) ? RoundToInt(scaled) : 0;
  // This method only raises the column. A lower level changes nothing here; in the level meter
  // Tick brings the column down.
  if (top <= FLitIndex)
    return;
  TColumnChange change(this);
  // Starts at the old top itself, not one above it, since Tick can leave that segment dark, as it
  // does with segment 0 at rest.
  for (int i = FLitIndex; i <= top; ++i)
    SwitchLumi(i, true);
  FLitIndex = top;
}

TLevelMeter::TLevelMeter(TComponent* AOwner) : TBarGraph(AOwner) {
  TBarGraph::SetLevelMax(511);
  SetLevelMax(32767);
  // Full scale divided by FLevelScale is 25, plus 1 is 26, so this factor puts it at 511. A tenth
  // of full scale, 3276, comes out at 196, which lifts quiet levels well up the column.
  FLogFactor = 511 / std::log10(26.0);
  SetTimerInterval(50);
  LevelMaxHold = 2000;
  // The column was built by the bar graph; the meter colours it.
  ColorLumis();
  SetMessageHandler(UM_METER_TICK, [this](TMessage& m) { Tick(m); });
}

TLevelMeter::~TLevelMeter() {
  // A running timer stops even when the meter has left its form.
  if (FTimerId)
    timeKillEvent(FTimerId);
}

void TLevelMeter::CreateLumis() {
  TBarGraph::CreateLumis();
  ColorLumis();
}

void TLevelMeter::ColorLumis() {
  // One index runs down through all three loops: red from the top, then orange, then green to the
  // bottom. The test for n >= 0 lets a column shorter than the red and orange counts end early.
  int n = LumiCount() - 1;
  for (int i = 0; i < FNumLumisRed && n >= 0; ++i, --n)
    Lumi(n)->ColorOn = LumiRed;
  for (int i = 0; i < FNumLumisOrange && n >= 0; ++i, --n)
    Lumi(n)->ColorOn = LumiOrange;
  for (; n >= 0; --n)
    Lumi(n)->ColorOn = LumiGreen;
}

void TLevelMeter::SetNumLumisRed(int value) {
  FNumLumisRed = value;
  ColorLumis();
}

void TLevelMeter::SetNumLumisOrange(int value) {
  FNumLumisOrange = value;
  ColorLumis();
}

void TLevelMeter::SetTimerEnable(bool value) {
  if (!value && FTimerId) {
    timeKillEvent(FTimerId);
    FTimerId = 0;
  } else if (value && !FTimerId && GetParentForm(this)) {
    // The timer only posts; the meter does the rest when the message comes.
    FTimerId =
        timeSetPostEvent(FTimerInterval, FTimerInterval, Handle(), UM_METER_TICK, TIME_PERIODIC);
  }
  // Keeps the request even when no timer could start for want of a parent form.
  FTimerEnable = value;
}

void TLevelMeter::SetTimerInterval(uint16_t value) {
  // At least 1, because SetLevel divides the hold time by the interval.
  FTimerInterval = std::max<uint16_t>(value, 1);
  if (FTimerEnable) {
    SetTimerEnable(false);
    SetTimerEnable(true);
  }
}

void TLevelMeter::SetLevelMax(int value) {
  FMeterLevelMax = value;
  FLevelScale = value / 25.0;
}

// The level in decibels below full scale, in whole ones, from the
// smallest level above 0 up to full scale; no level reads as no signal. A screen
// reader reads it when it asks: the meter tells of no change, so that ten
// polls a second do not talk over what the reader says.
void TLevelMeter::DescribeAccessible(TAccessibleNode& node) const {
  node.Role = TAccessibleRole::LevelBar;
  double full = std::max(FMeterLevelMax, 1);
  double lowest = std::floor(20 * std::log10(1 / full));
  double level = FMeterLevel > 0
                     ? std::clamp(std::nearbyint(20 * std::log10(FMeterLevel / full)), lowest, 0.0)
                     : lowest;
  node.SetValue(level, lowest, 0);
  node.ValueText = FMeterLevel > 0 ? LevelText(level, "dB") : "\u2212\u221e dB";
}

void TLevelMeter::SetLevel(int value) {
  FMeterLevel = value;
  int mapped = value;
  if (value > 0) {
    double m = std::nearbyint(std::log10(value / FLevelScale + 1) * FLogFactor);
    // A level the curve cannot map lies above the scale.
    mapped = std::isfinite(m) ? RoundToInt(m) : INT_MAX;
  }
  TBarGraph::SetLevel(mapped);
  if (LitIndex() >= FPeakIndex) {
    FPeakIndex = LitIndex();
    FHoldTicks = LevelMaxHold / FTimerInterval;
  }
}

void TLevelMeter::Tick(TMessage& Message) {
  // A late tick of a timer that is gone.
  if (FTimerEnable && (Message.WParam & 0xFFFF) != (FTimerId & 0xFFFF))
    return;
  Message.Result = 1;
  TColumnChange change(this);
  // With column and peak both at 10, the first tick darkens 9 and leaves 10 lit; from then on the
  // peak is above the column, and each tick switches the current top.
  if (FLitIndex > 0) {
    // The held top stays lit while the column falls below it.
    if (FPeakIndex != 0 && FPeakIndex <= FLitIndex)
      SwitchLumi(FLitIndex - 1, false);
    else
      SwitchLumi(FLitIndex, false);
    --FLitIndex;
  } else {
    SwitchLumi(0, false);
  }
  // Peak index 0 stands for no held peak, so the column falls normally afterwards.
  if (FHoldTicks > 0 && --FHoldTicks == 0) {
    SwitchLumi(FPeakIndex, false);
    FPeakIndex = 0;
  }
}
