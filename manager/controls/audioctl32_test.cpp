#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "manager/controls/audioctl32.h"
#include "manager/controls/usermsgs.h"
#include "platform/user/msgloop.h"
#include "platform/vcl/forms.h"

namespace {

const std::string RangeError = "Wert für Position liegt außerhalb von Min und Max";

// A fader as the mixers design it, on a strip panel of a shown form.
class SliderTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 200, 220);
    Strip = new TPanel(Form);
    Strip->SetBounds(0, 0, 53, 179);
    Strip->SetParent(Form);
    Form->Show();
  }
  void TearDown() override { Form->Free(); }
  TSlider* Design(int min, int max, int position) {
    TSlider* s;
    TDesignScope design(Form);
    s = new TSlider(Form);
    s->SetName("Slider" + std::to_string(Form->ComponentCount()));
    s->SetParent(Strip);
    s->SetBounds(12, 12, 4, 112);
    s->SetMin(min);
    s->SetMax(max);
    s->SetPosition(position);
    s->SetBtnHeight(26);
    s->SetBtnWidth(18);
    s->SetMoveRestriction(6);
    s->OnChange = [this](TObject*) { ++Changes; };
    return s;
  }
  // Presses the knob (at a point of it) and moves the pointer by each
  // distance in turn (up is negative), then lets go.
  void Drag(TSlider* s, std::initializer_list<int> moves, TPoint at = {5, 5}) {
    TPoint o = s->Knob()->OriginIn(Form);
    int x = o.X + at.X, y = o.Y + at.Y;
    Form->MouseInput(maDown, mbLeft, ssLeft, x, y);
    for (int dy : moves) {
      y += dy;
      Form->MouseInput(maMove, mbLeft, ssLeft, x, y);
    }
    Form->MouseInput(maUp, mbLeft, 0, x, y);
  }
  TForm* Form;
  TPanel* Strip;
  int Changes = 0;
};

TEST_F(SliderTest, DesignValuesGiveTheMixersGeometry) {
  TSlider* s = Design(31, 164, 31);
  EXPECT_EQ(Changes, 1); // once, at the end of loading
  EXPECT_EQ(s->Travel(), 100);
  EXPECT_EQ(s->Knob()->Parent(), Strip);
  EXPECT_EQ(s->Knob()->BoundsRect(), Bounds(5, 105, 18, 26));
  // The knob's centre keeps MoveRestriction pixels from either end.
  EXPECT_EQ(s->Knob()->Top() + 26 / 2, 12 + 112 - 6);
  s->SetPosition(164);
  EXPECT_EQ(s->Knob()->Top(), 5);
  EXPECT_EQ(s->Knob()->Top() + 26 / 2, 12 + 6);
}

TEST_F(SliderTest, DraggingRoundsHalvesToEven) {
  struct TCase {
    int Min, Max, Offset, Position;
  } cases[] = {{31, 164, 50, 98}, {4, 127, 50, 66}, {4, 127, 1, 5}, {4, 127, 100, 127}};
  for (const TCase& c : cases) {
    TSlider* s = Design(c.Min, c.Max, c.Min);
    Drag(s, {-c.Offset});
    EXPECT_EQ(s->KnobOffset(), c.Offset);
    EXPECT_EQ(s->Position(), c.Position) << c.Min << ".." << c.Max << " at " << c.Offset;
  }
  TSlider* s = Design(31, 164, 31);
  s->SetPosition(98);
  EXPECT_EQ(s->KnobOffset(), 50);
}

TEST_F(SliderTest, DragStopsAtTheEndsAndReportsEveryMove) {
  TSlider* s = Design(4, 127, 66);
  Changes = 0;
  Drag(s, {-30, -60, -10}); // the last two beyond the top
  EXPECT_EQ(s->Position(), 127);
  EXPECT_EQ(s->KnobOffset(), 100);
  EXPECT_EQ(Changes, 3);
  Drag(s, {150});
  EXPECT_EQ(s->Position(), 4);
  EXPECT_EQ(s->Knob()->Top(), 12 + 112 - 13 - 6);
  // A right-button drag moves it too, as long as the pointer stays on it.
  TPoint o = s->Knob()->OriginIn(Form);
  Form->MouseInput(maDown, mbRight, ssRight, o.X + 5, o.Y + 20);
  Form->MouseInput(maMove, mbRight, ssRight, o.X + 5, o.Y + 10);
  Form->MouseInput(maUp, mbRight, 0, o.X + 5, o.Y + 10);
  EXPECT_EQ(s->KnobOffset(), 10);
}

// The line across the knob's middle is where a user aims: a press there
// (points of the knob's client area), on the knob's frame or in its far
// corner takes the knob as well.
TEST_F(SliderTest, APressAnywhereOnTheKnobStartsTheDrag) {
  for (TPoint at : {TPoint{9, 11}, TPoint{9, 12}, TPoint{1, 12}, TPoint{13, 11}, TPoint{-1, -1},
                    TPoint{16, 24}}) {
    TSlider* s = Design(4, 127, 4);
    Drag(s, {-10}, at);
    EXPECT_EQ(s->KnobOffset(), 10) << at.X << ", " << at.Y;
  }
}

// A fader is a tab stop whose knob shows the focus; the keys move it
// within its range, and a fader without a range takes none.
TEST_F(SliderTest, FocusedFaderShowsItOnItsKnobAndTakesTheKeys) {
  TSlider* s = Design(4, 127, 66);
  EXPECT_TRUE(s->TabStop());
  auto knobCorner = [this, s] {
    TBitmapCanvas canvas(Form->Width(), Form->Height());
    Form->PaintWindow(canvas);
    TPoint o = s->Knob()->OriginIn(Form);
    TRect cb = Form->ClientBounds();
    return canvas.Pixel(cb.Left + o.X + 2, cb.Top + o.Y + 2);
  };
  EXPECT_EQ(knobCorner(), clSilver);
  s->SetFocus();
  EXPECT_EQ(knobCorner(), clBlack);
  Changes = 0;
  for (WORD key : {VK_UP, VK_PRIOR, VK_HOME, VK_NEXT, VK_END, VK_DOWN})
    Form->KeyInput(true, key, 1);
  EXPECT_EQ(s->Position(), 4);
  EXPECT_EQ(Changes, 6);
  s->SetMin(200); // Max below Min: no key moves it
  Changes = 0;
  Form->KeyInput(true, VK_UP, 1);
  EXPECT_EQ(Changes, 0);
}

TEST_F(SliderTest, PositionOutsideTheRangeIsRefusedWithNoChange) {
  TSlider* s = Design(4, 127, 66);
  int top = s->Knob()->Top();
  try {
    s->SetPosition(128);
    FAIL() << "no range error";
  } catch (const ERangeError& e) {
    EXPECT_EQ(e.Message(), RangeError);
  }
  EXPECT_EQ(s->Position(), 66);
  EXPECT_EQ(s->Knob()->Top(), top);
  // Min raised above the position: the next bound change fails until the
  // position is set inside.
  s->SetMin(100);
  EXPECT_THROW(s->SetMax(120), ERangeError);
  EXPECT_THROW(s->SetMin(90), ERangeError);
  s->SetPosition(110);
  s->SetMax(120);
  EXPECT_EQ(s->Max(), 120);
  // With Max below Min every position is out of range.
  s->SetMax(50);
  for (int p : {50, 75, 100, 110})
    EXPECT_THROW(s->SetPosition(p), ERangeError) << p;
}

TEST_F(SliderTest, EqualBoundsKeepTheKnobAtTheBottom) {
  TSlider* s = Design(60, 60, 60);
  EXPECT_EQ(s->KnobOffset(), 0);
  Drag(s, {-40});
  EXPECT_EQ(s->KnobOffset(), 40);
  EXPECT_EQ(s->Position(), 60);
  s->SetPosition(60);
  EXPECT_EQ(s->KnobOffset(), 0);
}

TEST_F(SliderTest, TrackWithoutTravelKeepsTheKnobDown) {
  TSlider* s = Design(4, 127, 4);
  s->SetHeight(12);
  EXPECT_EQ(s->Travel(), 0);
  Drag(s, {-5, -5});
  EXPECT_EQ(s->KnobOffset(), 0);
  EXPECT_EQ(s->Position(), 4);
}

TEST_F(SliderTest, TrackStaysFourPixelsWide) {
  TSlider* s = Design(4, 127, 127);
  s->SetWidth(10);
  EXPECT_EQ(s->Width(), 4);
  s->SetLeft(36);
  EXPECT_EQ(s->Knob()->Left(), 29); // the knob goes along
}

TEST_F(SliderTest, FaderMadeAtRunTimeGetsItsKnobInItsParentAndPaintingOnlyPaints) {
  auto* s = new TSlider(Form);
  s->OnChange = [this](TObject*) { ++Changes; };
  s->SetLeft(20);
  EXPECT_EQ(s->Knob()->Parent(), nullptr);
  s->SetParent(Strip);
  EXPECT_EQ(s->Knob()->Parent(), Strip);
  EXPECT_EQ(s->Knob()->Left(), 10);
  EXPECT_EQ(Changes, 0); // the position did not change
  // Painting changes nothing and calls no handler.
  s->SetLeft(24);
  int children = Strip->ControlCount();
  TBitmapCanvas canvas(Form->Width(), Form->Height());
  Form->PaintWindow(canvas);
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Strip->ControlCount(), children);
  // The track in black between a lowered bevel, the knob in silver, where
  // the fader's move took it.
  TPoint track = s->OriginIn(Form);
  TRect client = Form->ClientBounds();
  EXPECT_EQ(canvas.Pixel(client.Left + track.X + 1, client.Top + track.Y + 20), clBlack);
  EXPECT_EQ(s->Knob()->Left(), 14);
  TPoint knob = s->Knob()->OriginIn(Form);
  EXPECT_EQ(canvas.Pixel(client.Left + knob.X + 4, client.Top + knob.Y + 2), clSilver);
  // Freed with the fader.
  s->Free();
  EXPECT_EQ(Strip->ControlCount(), 0);
}

// The mixers' meters: 163 high, segments of 5, one red and twelve orange.
class LevelMeterTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 100, 220);
    Meter = new TLevelMeter(Form);
    Meter->SetParent(Form);
    Meter->SetHeight(163);
    Meter->SetLumiHeight(5);
    Meter->SetNumLumisRed(1);
    Meter->SetNumLumisOrange(12);
    Meter->SetTimerInterval(40);
    Meter->LevelMaxHold = 3000;
  }
  void TearDown() override { Form->Free(); }
  // The lit segments as a list of indices.
  std::vector<int> Lit() const {
    std::vector<int> lit;
    for (int i = 0; i < Meter->LumiCount(); ++i)
      if (Meter->Lumi(i)->On())
        lit.push_back(i);
    return lit;
  }
  static std::vector<int> Range(int from, int to, std::vector<int> more = {}) {
    std::vector<int> r;
    for (int i = from; i <= to; ++i)
      r.push_back(i);
    r.insert(r.end(), more.begin(), more.end());
    return r;
  }
  LRESULT Tick(WPARAM id = 0) { return Meter->Perform(UM_METER_TICK, id, 0); }
  TForm* Form;
  TLevelMeter* Meter;
};

// A screen reader reads the level the knob's middle stands at on the scale
// drawn beside the fader (the input mixer's marks, their middles 7 pixels
// below the labels' tops): a mark's own level within a pixel of it (the
// knob at its top stands a pixel below "+18"), else between the two marks
// it stands between, in halves of a dB (position 60, at 96, between "-20"
// at 79 and "-30" at 102), and the end marks beyond them.
TEST_F(SliderTest, AScreenReaderReadsTheLevelOffTheScale) {
  TSlider* s = Design(31, 164, 31);
  std::vector<TScaleMark> marks;
  for (auto [top, level] : std::vector<std::pair<int, double>>{
           {10, 18}, {23, 10}, {40, 0}, {57, -10}, {72, -20}, {95, -30}, {109, -40}})
    marks.push_back({top + 7, level});
  s->SetScale(marks, "dB");
  struct TCase {
    int Position;
    double Level;
    const char* Text;
  } cases[] = {{164, 18, "+18 dB"}, {31, -40, "\u221240 dB"},  {128, 1, "+1 dB"},
               {129, 2, "+2 dB"},   {103, -10, "\u221210 dB"}, {60, -27.5, "\u221227,5 dB"}};
  for (const TCase& c : cases) {
    s->SetPosition(c.Position);
    TAccessibleNode node;
    ASSERT_TRUE(Form->DescribeAccessible(s->AccessibleId(), node));
    EXPECT_EQ(node.Role, TAccessibleRole::Slider);
    EXPECT_EQ(node.Value, c.Level) << c.Position;
    EXPECT_EQ(node.ValueText, c.Text) << c.Position;
    EXPECT_EQ(node.Minimum, -40);
    EXPECT_EQ(node.Maximum, 18);
  }
  // Without a scale it reads its position.
  s->SetScale({}, "");
  TAccessibleNode node;
  ASSERT_TRUE(Form->DescribeAccessible(s->AccessibleId(), node));
  EXPECT_EQ(node.Value, 60);
  EXPECT_EQ(node.ValueText, "");
}

TEST(LevelTextTest, SignedInHalvesWithTheUnit) {
  EXPECT_EQ(LevelText(0, "dB"), "0 dB");
  EXPECT_EQ(LevelText(-0.2, "dB"), "0 dB");
  EXPECT_EQ(LevelText(18, "dB"), "+18 dB");
  EXPECT_EQ(LevelText(-12.5, "dB"), "\u221212,5 dB");
  EXPECT_EQ(LevelText(2.25, ""), "+2");
}

TEST(LevelMeterDesignTest, MeterInAFormsDesignIsWholeOnceLoaded) {
  auto* form = new TForm(nullptr);
  TLevelMeter* meter;
  {
    TDesignScope design(form);
    form->SetName("frmDesign");
    meter = new TLevelMeter(form);
    meter->SetName("PeakMeter0");
    meter->SetParent(form);
    meter->SetBounds(28, 12, 18, 163);
    meter->SetLumiHeight(5);
    meter->SetNumLumisRed(1);
    meter->SetNumLumisOrange(12);
  }
  // The column was built anew at the end of loading, from the loaded height.
  ASSERT_EQ(meter->LumiCount(), 40);
  EXPECT_FALSE(meter->ComponentState() & csLoading);
  for (int i = 0; i < meter->LumiCount(); ++i)
    EXPECT_FALSE(meter->Lumi(i)->ComponentState() & csLoading) << i;
  EXPECT_EQ(meter->Lumi(39)->ColorOn, 0x0000FF);
  meter->SetLevel(32767);
  EXPECT_TRUE(meter->Lumi(39)->On());
  form->Free();
}

TEST_F(LevelMeterTest, ColumnIsBuiltAndColouredFromItsHeight) {
  TLevelMeter fresh(nullptr);
  EXPECT_EQ(fresh.LumiCount(), 32);
  EXPECT_EQ(fresh.Lumi(0)->Top(), 156);
  EXPECT_EQ(fresh.Lumi(31)->Top(), 1);
  EXPECT_EQ(fresh.Lumi(31)->ColorOn, 0x0000FF);
  EXPECT_EQ(fresh.Lumi(30)->ColorOn, 0x0000FF);
  EXPECT_EQ(fresh.Lumi(29)->ColorOn, 0x0080FF);
  EXPECT_EQ(fresh.Lumi(20)->ColorOn, 0x0080FF);
  EXPECT_EQ(fresh.Lumi(19)->ColorOn, 0x00FF00);
  EXPECT_EQ(fresh.Lumi(0)->BoundsRect(), Bounds(1, 156, 15, 6));

  ASSERT_EQ(Meter->LumiCount(), 40);
  EXPECT_EQ(Meter->Lumi(0)->Top(), 156);
  EXPECT_EQ(Meter->Lumi(39)->Top(), 0);
  int red = 0, orange = 0, green = 0;
  for (int i = 0; i < 40; ++i) {
    TColor c = Meter->Lumi(i)->ColorOn;
    red += c == 0x0000FF;
    orange += c == 0x0080FF;
    green += c == 0x00FF00;
  }
  EXPECT_EQ(std::vector<int>({red, orange, green}), std::vector<int>({1, 12, 27}));
}

TEST_F(LevelMeterTest, LevelsLightTheirSegmentOnALogarithmicScale) {
  struct TCase {
    int Level, Top;
  } cases[] = {{32767, 39}, {29204, 38}, {23197, 35}, {16422, 31}, {10362, 26},
               {3277, 15},  {1036, 7},   {328, 3},    {56, 1},     {55, 0}};
  for (const TCase& c : cases) {
    TLevelMeter meter(nullptr);
    meter.SetHeight(163);
    meter.SetLumiHeight(5);
    meter.SetLevel(c.Level);
    EXPECT_EQ(meter.LitIndex(), c.Top) << c.Level;
    EXPECT_EQ(meter.Lumi(0)->On(), c.Top > 0) << c.Level;
    EXPECT_EQ(meter.Lumi(c.Top)->On(), c.Top > 0) << c.Level;
    EXPECT_EQ(meter.Level(), c.Level);
  }
  // Above the scale, and at or below zero: nothing lights.
  for (int level : {32876, 0, -100}) {
    Meter->SetLevel(level);
    EXPECT_TRUE(Lit().empty()) << level;
  }
}

// A screen reader reads a meter's level in whole dB below full scale, no
// level as no signal at all; the meter tells of no change, however often
// it is polled.
TEST(LevelMeterReaderTest, ReadsInDecibelsAndTellsOfNoChange) {
  struct TSpy : TForm {
    using TForm::TForm;
    int Changes = 0;
    void ControlAccessibleChanged(TControl*, TAccessibleChange) override { ++Changes; }
  };
  auto* form = new TSpy(nullptr);
  auto* meter = new TLevelMeter(form);
  meter->SetParent(form);
  struct TCase {
    int Level;
    double Value;
    const char* Text;
  } cases[] = {{32767, 0, "0 dB"},      {16422, -6, "\u22126 dB"},   {3277, -20, "\u221220 dB"},
               {1, -90, "\u221290 dB"}, {0, -91, "\u2212\u221e dB"}, {40000, 0, "0 dB"}};
  for (const TCase& c : cases) {
    meter->SetLevel(c.Level);
    TAccessibleNode node;
    ASSERT_TRUE(form->DescribeAccessible(meter->AccessibleId(), node));
    EXPECT_EQ(node.Role, TAccessibleRole::LevelBar);
    EXPECT_EQ(node.Value, c.Value) << c.Level;
    EXPECT_EQ(node.ValueText, c.Text) << c.Level;
    EXPECT_EQ(node.Minimum, -91);
    EXPECT_EQ(node.Maximum, 0);
  }
  EXPECT_EQ(form->Changes, 0);
  form->Free();
}

TEST_F(LevelMeterTest, ColumnFallsASegmentPerTickAndDropsTheHeldTopAfterThreeSeconds) {
  Meter->SetLevel(32767);
  EXPECT_EQ(Meter->HoldTicks(), 75);
  EXPECT_EQ(Tick(), 1);
  EXPECT_EQ(Lit(), Range(0, 37, {39}));
  Tick();
  EXPECT_EQ(Lit(), Range(0, 37, {39}));
  for (int step = 3; step <= 39; ++step) {
    Tick();
    ASSERT_EQ(Lit(), Range(0, 39 - step, {39})) << "step " << step;
  }
  Tick();
  EXPECT_EQ(Lit(), std::vector<int>{39});
  for (int step = 41; step <= 74; ++step)
    Tick();
  EXPECT_EQ(Lit(), std::vector<int>{39});
  Tick();
  EXPECT_TRUE(Lit().empty());
  EXPECT_EQ(Meter->PeakIndex(), 0);
}

// A level or a tick marks one span of the column for repainting, however
// many segments it switches.
TEST(LevelMeterRepaintTest, AChangeOfTheColumnIsMarkedAsOneSpan) {
  struct TMarkingForm : TForm {
    using TForm::TForm;
    std::vector<TRect> Marks;
    void InvalidateClientArea(const TRect& r) override {
      Marks.push_back(r);
      TForm::InvalidateClientArea(r);
    }
  };
  auto* form = new TMarkingForm(nullptr);
  form->SetBounds(0, 0, 100, 220);
  auto* meter = new TLevelMeter(form);
  meter->SetParent(form);
  meter->SetBounds(10, 10, 18, 163);
  meter->SetLumiHeight(5);
  meter->SetTimerInterval(40);
  meter->LevelMaxHold = 120;
  form->Show();
  // The inside of a segment, in the form's client area.
  auto inside = [&](int index) {
    TPoint o = meter->Lumi(index)->OriginIn(form);
    return Bounds(o.X + 1, o.Y + 1, meter->Lumi(index)->Width() - 2, 3);
  };
  form->Marks.clear();
  meter->SetLevel(32767);
  ASSERT_EQ(form->Marks.size(), 1u);
  EXPECT_TRUE(form->Marks[0].ContainsRect(inside(0)));
  EXPECT_TRUE(form->Marks[0].ContainsRect(inside(39)));
  // Two ticks; the third also drops the held top, above the falling column.
  meter->Perform(UM_METER_TICK, 0, 0);
  meter->Perform(UM_METER_TICK, 0, 0);
  form->Marks.clear();
  meter->Perform(UM_METER_TICK, 0, 0);
  ASSERT_EQ(form->Marks.size(), 1u);
  EXPECT_TRUE(form->Marks[0].ContainsRect(inside(37)));
  EXPECT_TRUE(form->Marks[0].ContainsRect(inside(39)));
  EXPECT_FALSE(meter->Lumi(39)->On());
  form->Free();
}

TEST_F(LevelMeterTest, LowerLevelChangesNothingAndAHigherOneRestartsTheHold) {
  Meter->SetLevel(23197);
  EXPECT_EQ(Lit(), Range(0, 35));
  Tick();
  EXPECT_EQ(Lit(), Range(0, 33, {35}));
  EXPECT_EQ(Meter->HoldTicks(), 74);
  Form->Show();
  TBitmapCanvas canvas(Form->Width(), Form->Height());
  Form->PaintWindow(canvas);
  Meter->SetLevel(16422);
  EXPECT_TRUE(Form->UpdateRegion().empty()); // nothing to repaint
  EXPECT_EQ(Meter->HoldTicks(), 74);
  Meter->SetLevel(32767);
  EXPECT_EQ(Lit(), Range(0, 39));
  EXPECT_EQ(Meter->PeakIndex(), 39);
  EXPECT_EQ(Meter->HoldTicks(), 75);
  // The segments from the old top to the new one are repainted, as one
  // span: 35, lit already, is within it, and none below.
  std::vector<int> repainted;
  TPoint column = Meter->OriginIn(Form);
  for (int i = 0; i < Meter->LumiCount(); ++i) {
    TRect r = Meter->Lumi(i)->BoundsRect().Offset(column.X, column.Y);
    for (const TRect& u : Form->UpdateRegion())
      if (u.Intersects(r)) {
        repainted.push_back(i);
        break;
      }
  }
  EXPECT_EQ(repainted, (std::vector<int>{34, 35, 36, 37, 38, 39}));
}

TEST_F(LevelMeterTest, RecolouringShowsOnceASegmentHasBeenDark) {
  Meter->SetLevel(32767);
  TColor lit = Meter->Lumi(38)->Brush()->Color();
  EXPECT_EQ(lit, 0x0080FF);
  Meter->SetNumLumisRed(3);
  EXPECT_EQ(Meter->Lumi(38)->ColorOn, 0x0000FF);
  EXPECT_EQ(Meter->Lumi(38)->Brush()->Color(), lit);
  Tick(); // segment 38 goes dark first
  EXPECT_EQ(Meter->Lumi(38)->Brush()->Color(), 0x808080);
  Meter->SetLevel(32767);
  EXPECT_EQ(Meter->Lumi(38)->Brush()->Color(), 0x0000FF);
}

TEST(BarGraphTest, OnLightsTheWholeColumnAndOffDarkensNothing) {
  TBarGraph bar(nullptr);
  EXPECT_EQ(bar.LumiCount(), 32);
  bar.SetOn(true);
  EXPECT_EQ(bar.LitIndex(), 31);
  bar.SetOn(false);
  for (int i = 0; i < bar.LumiCount(); ++i)
    ASSERT_TRUE(bar.Lumi(i)->On()) << i;
  // A resize that changes the count builds a new, dark column.
  bar.SetHeight(100);
  EXPECT_EQ(bar.LumiCount(), 20);
  EXPECT_FALSE(bar.Lumi(0)->On());
}

TEST_F(LevelMeterTest, OwnTimerTicksAndLateTicksAreIgnored) {
  Meter->SetParent(nullptr);
  Meter->SetTimerEnable(true); // off any form: only noted
  Meter->SetParent(Form);
  EXPECT_EQ(Tick(7), 0); // no timer yet: every tick counts as another timer's
  Meter->SetTimerEnable(true);
  MessageLoop::Initialize();
  Meter->SetLevel(3277);
  // The timer's ticks arrive as posted messages and bring the column down.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Meter->LitIndex() > 0 && std::chrono::steady_clock::now() < until) {
    MessageLoop::ProcessPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Meter->LitIndex(), 0);
  // A tick of another timer changes nothing.
  Meter->SetLevel(3277);
  EXPECT_EQ(Tick(0x12345), 0);
  EXPECT_EQ(Meter->LitIndex(), 15);
  Meter->SetTimerEnable(false);
  EXPECT_EQ(Tick(0x12345), 1);
}

TEST(LogNTest, IsTheLogarithmToTheBase) {
  EXPECT_DOUBLE_EQ(LogN(10, 1000), 3);
  EXPECT_DOUBLE_EQ(LogN(2, 8), 3);
}

} // namespace
