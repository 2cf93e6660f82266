/*
 * Drives a TScrollBox on a shown form through its bars, simulated mouse input and focus changes. A
 * strip panel in the box is widened or narrowed to make the horizontal bar come and go, and the
 * expected numbers follow from the sizes set in SetUp.
 */
#include <gtest/gtest.h>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/scrollbox.h"

namespace {

class ScrollBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 300, 300);
    Form->Show();
    Box = new TScrollBox(Form);
    // Without a border the box's client origin is its own corner, which keeps the sums below
    // simple.
    Box->SetBorderStyle(bsNone);
    Box->SetBounds(0, 0, 169, 210);
    Box->SetParent(Form);
    Box->HorzScrollBar()->SetIncrement(80);
    Strip = new TPanel(Form);
    Strip->SetBounds(6, 9, 155, 185);
    Strip->SetParent(Box);
  }
  // The form owns the box and the strip, so freeing it frees them too.
  void TearDown() override { Form->Free(); }
  TForm* Form;
  TScrollBox* Box;
  TPanel* Strip;
};

TEST_F(ScrollBoxTest, BarShowsWhenChildrenOutgrowTheBox) {
  EXPECT_FALSE(Box->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(Box->ClientHeight(), 210);
  // A second card widens the strip.
  Strip->SetWidth(155 + 162);
  EXPECT_TRUE(Box->HorzScrollBar()->IsScrollBarVisible());
  // The strip ends at 9 + 185 = 194, exactly the height left by the horizontal bar, and only a
  // larger range brings up the vertical one.
  EXPECT_FALSE(Box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(Box->HorzScrollBar()->Range(), 6 + 317);
  EXPECT_EQ(Box->ClientHeight(), 194);
}

TEST_F(ScrollBoxTest, ScrollingMovesTheChildrenWithinTheRange) {
  Strip->SetWidth(155 + 162);
  TControlScrollBar* bar = Box->HorzScrollBar();
  bar->SetPosition(100);
  EXPECT_EQ(Strip->Left(), -94);
  bar->SetPosition(1000);
  EXPECT_EQ(bar->Position(), 323 - 169);
  EXPECT_EQ(Strip->Left(), 6 - 154);
  EXPECT_EQ(bar->Range(), 323);
  // The left arrow scrolls back by the increment.
  TPoint o = Box->OriginIn(Form);
  // The bar covers y 194 to 210 and its left arrow the first 16 pixels; the click takes 80 from
  // 154.
  Form->MouseInput(maDown, mbLeft, ssLeft, o.X + 3, o.Y + 202);
  Form->MouseInput(maUp, mbLeft, 0, o.X + 3, o.Y + 202);
  EXPECT_EQ(bar->Position(), 74);
  // Narrowing the strip again brings everything back.
  Strip->SetWidth(155);
  EXPECT_FALSE(bar->IsScrollBarVisible());
  EXPECT_EQ(bar->Position(), 0);
  EXPECT_EQ(Strip->Left(), 6);
}

TEST_F(ScrollBoxTest, TrackingThumbFollowsThePointer) {
  Strip->SetWidth(155 + 3 * 162);
  TControlScrollBar* bar = Box->HorzScrollBar();
  bar->SetTracking(true);
  TPoint o = Box->OriginIn(Form);
  // With range 647 the thumb spans 16 to 51, so a press at 20 takes hold of it.
  Form->MouseInput(maDown, mbLeft, ssLeft, o.X + 20, o.Y + 202);
  Form->MouseInput(maMove, mbLeft, ssLeft, o.X + 60, o.Y + 202);
  int moved = bar->Position();
  EXPECT_GT(moved, 0);
  Form->MouseInput(maMove, mbLeft, ssLeft, o.X + 500, o.Y + 202);
  Form->MouseInput(maUp, mbLeft, 0, o.X + 500, o.Y + 202);
  EXPECT_EQ(bar->Position(), bar->Range() - Box->ClientWidth());
}

// A control that gets the focus comes into view, with what it owns
// beside itself, by as little scrolling as that takes.
TEST_F(ScrollBoxTest, TheFocusedControlScrollsIntoView) {
  Strip->SetWidth(155 + 3 * 162);
  auto* far = new TPanel(Form);
  far->SetBounds(400, 20, 4, 100);
  far->SetParent(Strip);
  far->SetTabStop(true);
  auto* beside = new TPanel(far); // owned by the control, beside it
  beside->SetBounds(393, 60, 18, 26);
  beside->SetParent(Strip);
  TControlScrollBar* bar = Box->HorzScrollBar();
  far->SetFocus();
  // The owned panel reaches further right than the focused one, to 411 in the strip, so its edge
  // decides.
  EXPECT_EQ(bar->Position(), 6 + 411 - Box->ClientWidth());
  bar->SetPosition(bar->Range());
  // Clearing the active control makes the next SetFocus a real change of focus.
  Form->SetActiveControl(nullptr);
  far->SetFocus();
  // Scrolled to the end, the control lies left of the view, and the owned panel's left edge at 393
  // decides.
  EXPECT_EQ(bar->Position(), 6 + 393);
  EXPECT_FALSE(Box->VertScrollBar()->IsScrollBarVisible());
}

} // namespace
