// The fader declared in audioctl32.h, and the arithmetic the controls share.
#include "manager/controls/audioctl32.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/vcl/forms.h"
#include "platform/vcl/look.h"

// Runs a vertical fader, keeping its value, its relative position and its knob's offset in step,
// and words a level for a screen reader. Position changes by program, key or drag meet in
// SetFraction, which derives value and offset from one fraction, moves the knob and then calls
// OnChange. Changes of height or margin instead recompute the offset from the stored fraction,
// without a report. The knob is the track's sibling in the parent, so PlaceKnob has to put it
// there before moves of the track carry it along.
std::string LevelText(double level, const std::string& unit) {
  // Counting in halves decides sign and digits together: -12.5 gives 25, so "12" and ",5"; -0.2
  // rounds to 0 and shows no minus sign.
  double halves = std::nearbyint(std::abs(level) * 2);
  std::string text = halves == 0 ? "0" : level < 0 ? "\u2212" : "+";
  if (halves != 0)
    text += std::to_string(int64_t(halves) / 2) + (int64_t(halves) % 2 ? ",5" : "");
  return unit.empty() ? text : text + " " + unit;
}

namespace {

const char* const PositionRangeError = "Wert für Position liegt außerhalb von Min und Max";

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

} // namespace

double LogN(double base, double x) {
  return std::log(x) / std::log(base);
}

int RoundToInt(double x) {
  double r = std::nearbyint(x);
  // The negated comparison also catches NaN, which comes out as INT_MAX instead of reaching the
  // cast.
  if (!(r < double(INT_MAX)))
    return INT_MAX;
  if (!(r > double(INT_MIN)))
    return INT_MIN;
  return int(r);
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

  // From here on Resize may act; the size changes above can run it before the knob exists.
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
  // Centres the knob on the track: 4 and 24 pixels wide give Left - 10, so it overhangs both sides
  // alike.
  return Left() + Width() / 2 - FBtnWidth / 2;
}

int TSlider::KnobTop() const {
  // The offset counts upwards from the bottom while Top counts downwards, hence the subtraction.
  // At offset 0 the knob's middle lies FMoveRestriction above the track's lower end.
  return Top() + Height() - FBtnHeight / 2 - FKnobOffset - FMoveRestriction;
}

double TSlider::PositionFraction() const {
  // An empty range has no relative position; 0 avoids dividing by zero.
  if (FMax == FMin)
    return 0.0;
  return double(FPosition - FMin) / (double(FMax) - FMin);
}

void TSlider::SetFraction(double f) {
  if (ComponentState() & csLoading)
    return;
  // Written so that NaN is refused too, before any state changes.
  if (!(f >= 0.0 && f <= 1.0))
    throw ERangeError(PositionRangeError);
  FFraction = f;
  // With Min 0, Max 100 and a travel of 141, a fraction of 0.25 gives position 25 and offset 35.
  // Both are stored before OnChange, so a handler reads the new state.
  FPosition = RoundToInt((double(FMax) - FMin) * f + FMin);
  FKnobOffset = RoundToInt(FTravel * f);
  FKnob->SetTop(KnobTop());
  AccessibleChanged(TAccessibleChange::Value);
  if (OnChange)
    OnChange(this);
}

void TSlider::SetScale(std::vector<TScaleMark> marks, const std::string& unit) {
  std::sort(marks.begin(), marks.end(),
            [](const TScaleMark& a, const TScaleMark& b) { return a.Y < b.Y; });
  FScale = std::move(marks);
  FScaleUnit = unit;
}

double TSlider::ScaleLevel() const {
  if (FScale.empty())
    return FPosition;
  // The knob's middle, in the parent's coordinates.
  int y = Top() + Height() - FMoveRestriction - FKnobOffset;
  const TScaleMark* nearest = &FScale.front();
  for (const TScaleMark& mark : FScale)
    if (std::abs(mark.Y - y) < std::abs(nearest->Y - y))
      nearest = &mark;
  // Within a pixel of a mark, or at or beyond either end, the mark's own level counts. What
  // remains lies strictly between the first and last mark, so the search below finds a mark that
  // has one before it.
  if (std::abs(nearest->Y - y) <= 1 || y <= FScale.front().Y || y >= FScale.back().Y)
    return nearest->Level;
  auto below = std::find_if(FScale.begin(), FScale.end(),
                            [y](const TScaleMark& mark) { return mark.Y > y; });
  const TScaleMark& above = *(below - 1);
  // Linear between the two marks: level 0 at Y 100 and -10 at Y 120 give -2.5 at Y 105.
  double level = above.Level + (below->Level - above.Level) * (y - above.Y) / (below->Y - above.Y);
  return std::nearbyint(level * 2) / 2;
}

void TSlider::DescribeAccessible(TAccessibleNode& node) const {
  node.Role = TAccessibleRole::Slider;
  if (FScale.empty()) {
    node.SetValue(FPosition, FMin, FMax);
    return;
  }
  double level = ScaleLevel();
  // The scale is sorted from the top down, so its last mark is the minimum and its first the
  // maximum.
  node.SetValue(level, FScale.back().Level, FScale.front().Level);
  node.Step = 0.5;
  node.ValueText = LevelText(level, FScaleUnit);
}

void TSlider::SetMin(int value) {
  // If the position lies outside the old bounds this raises, and the new bound is not stored.
  // While loading it does nothing, and just the bound is taken.
  SetFraction(PositionFraction());
  FMin = value;
}

void TSlider::SetMax(int value) {
  SetFraction(PositionFraction());
  FMax = value;
}

void TSlider::SetPosition(int value) {
  // Checked while loading as well, so a position needs its bounds set first. The value is then
  // stored, and Loaded applies it.
  if (value < FMin || value > FMax)
    throw ERangeError(PositionRangeError);
  FPosition = value;
  SetFraction(PositionFraction());
}

void TSlider::SetBtnHeight(int value) {
  FBtnHeight = value;
  FKnob->SetHeight(value);
  UpdateTravel();
  FKnobOffset = RoundToInt(FTravel * FFraction);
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
  FKnobOffset = RoundToInt(FTravel * FFraction);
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
    // A position outside the bounds keeps the former fraction here, where SetFraction would raise.
    if (f >= 0.0 && f <= 1.0)
      FFraction = f;
    FKnobOffset = RoundToInt(FTravel * FFraction);
    FKnob->SetTop(KnobTop());
  }
  FGroove->SetTop((FKnob->Height() - 4) / 2);
  FGroove->SetWidth(FKnob->Width() - 5);
  FPlaced = true;
}

void TSlider::Loaded() {
  // The base goes first, as SetFraction has no effect while csLoading is set.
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
  FKnobOffset = RoundToInt(FTravel * FFraction);
  FKnob->SetTop(KnobTop());
}

void TSlider::KeyDown(WORD& Key, TShiftState Shift) {
  // The inherited call may run a handler that destroys the fader; the weak reference tells before
  // a member is touched.
  TWeakRef<TSlider> self(this);
  TCustomPanel::KeyDown(Key, Shift);
  // Bounds in reverse order are left alone, as std::clamp below requires FMin <= FMax.
  if (!self || (Shift & (ssAlt | ssCtrl)) || FMax < FMin)
    return;
  // A tenth of the range, at least one step: 0 to 100 gives 10, 0 to 5 gives 1.
  int page = std::max(1, RoundToInt((double(FMax) - FMin) / 10));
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
  // Marks the key as used, before OnChange can run.
  Key = 0;
  SetPosition(std::clamp(to, FMin, FMax));
}

void TSlider::DoEnter() {
  // The knob paints the focus frame, so it must be redrawn when the fader's focus changes.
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
