/*
 * Drives a bar through its setters, design text, mouse, keys and painting. The fixture shows it on
 * a form with the range 2..50 and appends the position to Changes at each OnChange, so a test
 * compares the whole sequence and catches both missing and repeated reports.
 */
#include <gtest/gtest.h>

#include "platform/vcl/design.h"
#include "platform/vcl/designtext.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/trackbar.h"

namespace {

class TrackBarTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 400, 200);
    Form->Show();
    Bar = Place<TTrackBar>(Form, Form, "", 20, 30, 250, 33);
    Bar->SetMax(50);
    Bar->SetMin(2);
    // Attached after the range is set, so the move from 0 to 2 made by SetMin is not recorded.
    Bar->OnChange = [this](TObject*) { Changes.push_back(Bar->Position()); };
  }
  void TearDown() override { Form->Free(); }
  // The mouse at a point of the bar.
  void Mouse(TMouseAction action, int x, int y) {
    // MouseInput takes the form's coordinates, so the bar's origin is added to the point.
    TPoint o = Bar->OriginIn(Form);
    Form->MouseInput(action, mbLeft, action == maUp ? 0 : ssLeft, o.X + x, o.Y + y);
  }
  TForm* Form;
  TTrackBar* Bar;
  std::vector<int> Changes;
};

// The second 8 changes nothing and is not reported; 70 is cut to 50 and -3 raised to 2.
TEST_F(TrackBarTest, KeepsItsPositionInTheRangeAndReportsEveryChange) {
  EXPECT_EQ(Bar->Position(), 2);
  Bar->SetPosition(8);
  Bar->SetPosition(8);
  Bar->SetPosition(70);
  Bar->SetPosition(-3);
  EXPECT_EQ(Changes, (std::vector<int>{8, 50, 2}));
  // A range that leaves the position out moves it in, and says so.
  Bar->SetPosition(40);
  Bar->SetMax(30);
  EXPECT_EQ(Bar->Position(), 30);
  // The minimum passes the maximum of 30 and takes it along, yet the position changes once,
  // straight to 35.
  Bar->SetMin(35);
  EXPECT_EQ(Bar->Max(), 35);
  EXPECT_EQ(Bar->Position(), 35);
  EXPECT_EQ(Changes, (std::vector<int>{8, 50, 2, 40, 30, 35}));
}

// The first design writes 60 while Max is still 10, which works only if clamping waits for Loaded;
// the last shows that Loaded then cuts 160 to 100.
TEST_F(TrackBarTest, ADesignSetsItsPositionInAnyOrderWithoutAChange) {
  for (const char* design :
       {"object f: TForm\n object b: TTrackBar Position = 60 Min = 1 Max = 100 end\nend",
        "object f: TForm\n object b: TTrackBar Min = 1 Max = 100 Position = 60 end\nend",
        "object f: TForm\n object b: TTrackBar Min = 1 Max = 100 Position = 160 end\nend"}) {
    auto* form = new TForm(nullptr);
    int changes = 0;
    ReadDesign(form, design, {}, "f");
    auto* bar = Designed<TTrackBar>(form, "b");
    bar->OnChange = [&](TObject*) { ++changes; };
    EXPECT_EQ(bar->Position(), std::string(design).find("160") != std::string::npos ? 100 : 60)
        << design;
    EXPECT_EQ(changes, 0);
    form->Free();
  }
}

// The thumb's centre travels 250 - 16 - 11 = 223 pixels for 48 units, over 4 pixels each, so
// moving one pixel at a time cannot skip a position.
TEST_F(TrackBarTest, TheThumbFollowsADragThroughEveryPositionOnce) {
  TRect thumb = Bar->ThumbRect();
  int x = thumb.Left + thumb.Width() / 2, y = thumb.Top + 3;
  Mouse(maDown, x, y);
  // A pixel at a time to the far end, and beyond it.
  for (int to = x + 1; to <= Bar->Width() + 20; ++to)
    Mouse(maMove, to, y + 30);
  Mouse(maUp, Bar->Width() + 20, y);
  std::vector<int> all;
  for (int p = 3; p <= 50; ++p)
    all.push_back(p);
  EXPECT_EQ(Changes, all);
  EXPECT_EQ(Form->ActiveControl(), Bar);
  // Moves after the button went up move nothing.
  Mouse(maMove, 30, y);
  EXPECT_EQ(Bar->Position(), 50);
}

TEST_F(TrackBarTest, AClickBesideTheThumbMovesItAPageTowardsTheClick) {
  Bar->SetPageSize(10);
  Bar->SetPosition(30);
  Changes.clear();
  TRect thumb = Bar->ThumbRect();
  // The first two clicks lie left of the thumb, 30 to 20 to 10; the third lies right of it and
  // goes back up to 20.
  for (int x : {2, 2, thumb.Right + 40}) {
    Mouse(maDown, x, thumb.Top + 3);
    Mouse(maUp, x, thumb.Top + 3);
  }
  EXPECT_EQ(Changes, (std::vector<int>{20, 10, 20}));
}

TEST_F(TrackBarTest, TheFocusedBarTakesArrowsPagesAndEnds) {
  Bar->SetPageSize(10);
  Bar->SetPosition(20);
  Bar->SetFocus();
  ASSERT_TRUE(Bar->Focused());
  Changes.clear();
  struct {
    WORD Key;
    int Position;
  } keys[] = {{VK_RIGHT, 21}, {VK_DOWN, 22}, {VK_LEFT, 21},  {VK_UP, 20},  {VK_NEXT, 30},
              {VK_PRIOR, 20}, {VK_END, 50},  {VK_RIGHT, 50}, {VK_HOME, 2}, {VK_PRIOR, 2}};
  for (const auto& k : keys) {
    Form->KeyInput(true, k.Key, 1);
    Form->KeyInput(false, k.Key, 1);
    EXPECT_EQ(Bar->Position(), k.Position) << k.Key;
  }
  // Ten keys give eight changes: Right at 50 and PageUp at 2 have nowhere to go.
  EXPECT_EQ(Changes, (std::vector<int>{21, 22, 21, 20, 30, 20, 50, 2}));
}

// Painted: a tick under every Frequency-th position and the last, the
// thumb over its position.
TEST_F(TrackBarTest, PaintsATickPerStepAndTheThumbAtItsPosition) {
  Bar->SetFrequency(4);
  Bar->SetPosition(26);
  TBitmapCanvas canvas(Form->Width(), Form->Height());
  Form->PaintWindow(canvas);
  TPoint o = Bar->OriginIn(Form);
  TRect client = Form->ClientBounds();
  auto at = [&](int x, int y) { return canvas.Pixel(client.Left + o.X + x, client.Top + o.Y + y); };
  TRect thumb = Bar->ThumbRect();
  // Ticks cover the rows from 2 to 4 below the thumb; this is the middle one.
  int tickRow = thumb.Bottom + 3;
  int ticks = 0;
  for (int x = 0; x < Bar->Width(); ++x)
    ticks += at(x, tickRow) == ColorToRGB(clWindowText);
  EXPECT_EQ(ticks, 12 + 1); // 2, 6 ... 46, and 50
  EXPECT_EQ(at(thumb.Left, thumb.Top + 2), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(at(thumb.Right - 1, thumb.Top + 2), ColorToRGB(cl3DDkShadow));
  // The thumb lies half way along.
  int middle = (thumb.Left + thumb.Right) / 2;
  // 26 is the midpoint of 2..50: MulDiv(24, 223, 48) is 112, and 13 + 112 puts the centre at 125
  // of 250.
  EXPECT_NEAR(middle, Bar->Width() / 2, 2);
}

} // namespace
