#include "manager/controls/audioctl32.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "manager/controls/usermsgs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/look.h"
#include "platform/winmm/mmsystem.h"

namespace {

const char* const PositionRangeError = "Wert für Position liegt außerhalb von Min und Max";

// To the nearest integer, halves to even.
int Round(double x) {
  double r = std::nearbyint(x);
  if (!(r < double(INT_MAX)))
    return INT_MAX;
  if (!(r > double(INT_MIN)))
    return INT_MIN;
  return int(r);
}

constexpr TColor LumiRed = 0x0000FF;
constexpr TColor LumiOrange = 0x0080FF;
constexpr TColor LumiGreen = 0x00FF00;

// A fader's knob: a panel that shows the focus of its fader, which owns it.
class TSliderKnob : public TPanel {
public:
  using TPanel::TPanel;
  // A right click on it opens the window's menu, as on a plain panel.
  bool IsBackground() const override { return true; }

protected:
  void Paint(TCanvas& canvas) override {
    TPanel::Paint(canvas);
    if (auto* fader = dynamic_cast<TSlider*>(Owner()); fader && fader->Focused())
      DrawFocusFrame(canvas, ClientRect().Inflate(-2, -2));
  }
};

// Gathers the segments a change of the column switches into one repaint.
class TColumnChange {
public:
  explicit TColumnChange(TWinControl* column) : FColumn(column) { FColumn->BeginUpdate(); }
  ~TColumnChange() { FColumn->EndUpdate(); }
  TColumnChange(const TColumnChange&) = delete;
  TColumnChange& operator=(const TColumnChange&) = delete;

private:
  TWinControl* FColumn;
};

} // namespace

double LogN(double base, double x) {
  return std::log(x) / std::log(base);
}

TSlider::TSlider(TComponent* AOwner) : TCustomPanel(AOwner) {
  SetHeight(149);
  SetWidth(4);
  SetColor(clBlack);
  SetBevelOuter(bvNone);
  SetBevelInner(bvLowered);
  SetCaption("");

  SetTabStop(true);
  FKnob = new TSliderKnob(this);
  FKnob->SetCaption("");
  FKnob->SetWidth(24);
  FKnob->SetHeight(14);
  FKnob->SetCtl3D(false);
  FKnob->SetParentCtl3D(false);
  FKnob->SetBorderStyle(bsSingle);
  FKnob->SetBorderWidth(1);
  FKnob->SetColor(0xC0C0C0);
  FKnob->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int, int y) {
    KnobMouseDown(b, y);
  };
  FKnob->OnMouseMove = [this](TObject*, TShiftState, int, int y) { KnobMouseMove(y); };
  FKnob->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { FDragging = false; };
  UpdateTravel();
  FKnobOffset = 0;
  FBtnHeight = 14;
  FBtnWidth = 24;

  FGroove = new TBevel(FKnob);
  FGroove->SetShape(bsTopLine);
  FGroove->SetHeight(2);
  FGroove->SetLeft(1);
  FGroove->SetStyle(bsLowered);
  FGroove->SetParent(FKnob);
  // The line lies across the knob's middle, where a user aims: a press on
  // it drags the knob, as one anywhere else on the knob does. Its points
  // are the knob's, moved by its place.
  FGroove->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int, int y) {
    KnobMouseDown(b, y + FGroove->Top());
  };
  FGroove->OnMouseMove = [this](TObject*, TShiftState, int, int y) {
    KnobMouseMove(y + FGroove->Top());
  };
  FGroove->OnMouseUp = FKnob->OnMouseUp;

  FResizeHooked = true;
  SetMin(0);
  SetMax(100);
  SetPosition(0);
  SetMoveRestriction(4);
}

void TSlider::UpdateTravel() {
  FTravel = Height() - 2 * FMoveRestriction;
}

int TSlider::KnobLeft() const {
  return Left() + Width() / 2 - FBtnWidth / 2;
}

int TSlider::KnobTop() const {
  return Top() + Height() - FBtnHeight / 2 - FKnobOffset - FMoveRestriction;
}

double TSlider::PositionFraction() const {
  if (FMax == FMin)
    return 0.0;
  return double(FPosition - FMin) / (double(FMax) - FMin);
}

void TSlider::SetFraction(double f) {
  if (ComponentState() & csLoading)
    return;
  if (!(f >= 0.0 && f <= 1.0))
    throw ERangeError(PositionRangeError);
  FFraction = f;
  FPosition = Round((double(FMax) - FMin) * f + FMin);
  FKnobOffset = Round(FTravel * f);
  FKnob->SetTop(KnobTop());
  AccessibleChanged(TAccessibleChange::Value);
  if (OnChange)
    OnChange(this);
}

void TSlider::DescribeAccessible(TAccessibleNode& node) const {
  node.Role = TAccessibleRole::Slider;
  node.HasValue = true;
  node.Value = FPosition;
  node.Minimum = FMin;
  node.Maximum = FMax;
}

void TSlider::SetMin(int value) {
  SetFraction(PositionFraction());
  FMin = value;
}

void TSlider::SetMax(int value) {
  SetFraction(PositionFraction());
  FMax = value;
}

void TSlider::SetPosition(int value) {
  if (value < FMin || value > FMax)
    throw ERangeError(PositionRangeError);
  FPosition = value;
  SetFraction(PositionFraction());
}

void TSlider::SetBtnHeight(int value) {
  FBtnHeight = value;
  FKnob->SetHeight(value);
  UpdateTravel();
  FKnobOffset = Round(FTravel * FFraction);
  FKnob->SetTop(KnobTop());
  FGroove->SetTop((FKnob->Height() - 4) / 2);
}

void TSlider::SetBtnWidth(int value) {
  FBtnWidth = value;
  FKnob->SetWidth(value);
  FKnob->SetLeft(KnobLeft());
  FGroove->SetWidth(FKnob->Width() - 5);
}

void TSlider::SetMoveRestriction(int value) {
  FMoveRestriction = value;
  UpdateTravel();
  FKnobOffset = Round(FTravel * FFraction);
  FKnob->SetTop(KnobTop());
}

void TSlider::PlaceKnob(bool notify) {
  FKnob->SetLeft(KnobLeft());
  FKnob->SetParent(Parent());
  UpdateTravel();
  if (notify) {
    SetFraction(PositionFraction());
  } else {
    double f = PositionFraction();
    if (f >= 0.0 && f <= 1.0)
      FFraction = f;
    FKnobOffset = Round(FTravel * FFraction);
    FKnob->SetTop(KnobTop());
  }
  FGroove->SetTop((FKnob->Height() - 4) / 2);
  FGroove->SetWidth(FKnob->Width() - 5);
  FPlaced = true;
}

void TSlider::Loaded() {
  TCustomPanel::Loaded();
  PlaceKnob(true);
}

void TSlider::SetParent(TWinControl* value) {
  TCustomPanel::SetParent(value);
  if (ComponentState() & csLoading)
    return;
  if (FPlaced)
    FKnob->SetParent(value);
  else if (value)
    PlaceKnob(false);
}

void TSlider::SetBounds(int left, int top, int width, int height) {
  TLayoutPass pass;
  TCustomPanel::SetBounds(left, top, width, height);
  if (!FPlaced)
    return;
  FKnob->SetLeft(KnobLeft());
  FKnob->SetTop(KnobTop());
}

void TSlider::Resize() {
  TCustomPanel::Resize();
  if (!FResizeHooked)
    return;
  SetWidth(4);
  UpdateTravel();
  FKnobOffset = Round(FTravel * FFraction);
  FKnob->SetTop(KnobTop());
}

void TSlider::KeyDown(WORD& Key, TShiftState Shift) {
  TWeakRef<TSlider> self(this);
  TCustomPanel::KeyDown(Key, Shift);
  if (!self || (Shift & (ssAlt | ssCtrl)) || FMax < FMin)
    return;
  int page = std::max(1, Round((double(FMax) - FMin) / 10));
  int to;
  switch (Key) {
  case VK_UP:
    to = FPosition + 1;
    break;
  case VK_DOWN:
    to = FPosition - 1;
    break;
  case VK_PRIOR:
    to = FPosition + page;
    break;
  case VK_NEXT:
    to = FPosition - page;
    break;
  case VK_HOME:
    to = FMax;
    break;
  case VK_END:
    to = FMin;
    break;
  default:
    return;
  }
  Key = 0;
  SetPosition(std::clamp(to, FMin, FMax));
}

void TSlider::DoEnter() {
  FKnob->Invalidate();
  TCustomPanel::DoEnter();
}

void TSlider::DoExit() {
  FKnob->Invalidate();
  TCustomPanel::DoExit();
}

void TSlider::KnobMouseDown(TMouseButton, int Y) {
  FDragging = true;
  FDragY = Y;
}

void TSlider::KnobMouseMove(int Y) {
  if (!FDragging)
    return;
  // The knob follows the pointer, so the pointer's distance from where the
  // drag began inside the knob is the movement since the knob was placed.
  FKnobOffset = std::max(0, std::min(FKnobOffset - (Y - FDragY), FTravel));
  SetFraction(FTravel == 0 ? 0.0 : double(FKnobOffset) / FTravel);
}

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
  if (value > FScaleMax)
    return;
  FLevel = value;
  double scaled = double(value) / FScaleMax * (FLumiCount - 1);
  int top = std::isfinite(scaled) ? Round(scaled) : 0;
  if (top <= FLitIndex)
    return;
  TColumnChange change(this);
  for (int i = FLitIndex; i <= top; ++i)
    SwitchLumi(i, true);
  FLitIndex = top;
}

TLevelMeter::TLevelMeter(TComponent* AOwner) : TBarGraph(AOwner) {
  TBarGraph::SetLevelMax(511);
  SetLevelMax(32767);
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
  FTimerEnable = value;
}

void TLevelMeter::SetTimerInterval(uint16_t value) {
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

void TLevelMeter::DescribeAccessible(TAccessibleNode& node) const {
  node.Role = TAccessibleRole::LevelBar;
  node.HasValue = true;
  node.Value = FMeterLevel;
  node.Minimum = 0;
  node.Maximum = FMeterLevelMax;
}

void TLevelMeter::SetLevel(int value) {
  if (value != FMeterLevel) {
    FMeterLevel = value;
    AccessibleChanged(TAccessibleChange::Value);
  }
  int mapped = value;
  if (value > 0) {
    double m = std::nearbyint(std::log10(value / FLevelScale + 1) * FLogFactor);
    // A level the curve cannot map lies above the scale.
    mapped = std::isfinite(m) ? Round(m) : INT_MAX;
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
  if (FHoldTicks > 0 && --FHoldTicks == 0) {
    SwitchLumi(FPeakIndex, false);
    FPeakIndex = 0;
  }
}
