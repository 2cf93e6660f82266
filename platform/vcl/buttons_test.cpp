#include <gtest/gtest.h>

#include "platform/vcl/buttons.h"
#include "platform/vcl/forms.h"

namespace {

class SpeedButtonTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 200, 100);
    Form->Show();
  }
  void TearDown() override { Form->Free(); }
  TSpeedButton* Place(int left, int group) {
    auto* b = new TSpeedButton(Form);
    b->SetBounds(left, 10, 20, 16);
    b->SetGroupIndex(group);
    b->SetParent(Form);
    b->OnClick = [this](TObject*) { ++Clicks; };
    return b;
  }
  void Press(TSpeedButton* b, int releaseX = 5) {
    TPoint o = b->OriginIn(Form);
    Form->MouseInput(maDown, mbLeft, ssLeft, o.X + 5, o.Y + 5);
    Form->MouseInput(maUp, mbLeft, 0, o.X + releaseX, o.Y + 5);
  }
  TForm* Form;
  int Clicks = 0;
};

TEST_F(SpeedButtonTest, ButtonOutsideAGroupIsNeverDown) {
  TSpeedButton* b = Place(0, 0);
  b->SetDown(true);
  EXPECT_FALSE(b->Down());
  Press(b);
  EXPECT_FALSE(b->Down());
  EXPECT_EQ(Clicks, 1);
}

TEST_F(SpeedButtonTest, GroupKeepsOneButtonDown) {
  TSpeedButton* a = Place(0, 1);
  TSpeedButton* b = Place(30, 1);
  TSpeedButton* other = Place(60, 2);
  Press(a);
  EXPECT_TRUE(a->Down());
  Press(b);
  EXPECT_FALSE(a->Down());
  EXPECT_TRUE(b->Down());
  // Without AllowAllUp a click on the down button keeps it down.
  Press(b);
  EXPECT_TRUE(b->Down());
  EXPECT_EQ(Clicks, 3);
  // A release outside the button is no click.
  Press(a, 50);
  EXPECT_FALSE(a->Down());
  EXPECT_EQ(Clicks, 3);
  other->SetDown(true);
  EXPECT_TRUE(b->Down());
}

TEST_F(SpeedButtonTest, MuteButtonTogglesByItself) {
  TSpeedButton* mute = Place(0, 1);
  mute->SetAllowAllUp(true);
  Press(mute);
  EXPECT_TRUE(mute->Down());
  Press(mute);
  EXPECT_FALSE(mute->Down());
  mute->SetDown(true);
  mute->SetDown(false);
  EXPECT_FALSE(mute->Down());
}

TEST_F(SpeedButtonTest, DownButtonLooksPushedIn) {
  TSpeedButton* mute = Place(10, 1);
  mute->SetCaption("M");
  TRect c = Form->ClientBounds();
  TBitmapCanvas up(Form->Width(), Form->Height());
  Form->PaintWindow(up);
  EXPECT_EQ(up.Pixel(c.Left + 10, c.Top + 10), clWhite);
  EXPECT_EQ(up.Pixel(c.Left + 29, c.Top + 25), clBlack);
  mute->SetDown(true);
  TBitmapCanvas down(Form->Width(), Form->Height());
  Form->PaintWindow(down);
  EXPECT_EQ(down.Pixel(c.Left + 10, c.Top + 10), clBlack);
  EXPECT_EQ(down.Pixel(c.Left + 29, c.Top + 25), clWhite);
  // The caption moves one pixel down and right.
  EXPECT_EQ(down.Texts().back().X, up.Texts().back().X + 1);
}

// A speed button is a tab stop that a click does not focus; focused, it
// shows a focus frame, and Space, when let go, does what a click does.
TEST_F(SpeedButtonTest, SpaceOnTheFocusedButtonDoesWhatAClickDoes) {
  TSpeedButton* push = Place(0, 0);
  TSpeedButton* a = Place(30, 1);
  TSpeedButton* b = Place(60, 1);
  TSpeedButton* mute = Place(90, 2);
  mute->SetAllowAllUp(true);
  Press(a);
  EXPECT_EQ(Form->ActiveControl(), nullptr);
  auto space = [this](TSpeedButton* button) {
    button->SetFocus();
    Form->KeyInput(true, VK_SPACE, 1);
    Form->KeyInput(true, VK_SPACE, 1 | KF_REPEAT);
    Form->KeyInput(false, VK_SPACE, 1);
  };
  Clicks = 0;
  space(push);
  space(b);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  space(b); // the group allows no button up
  EXPECT_TRUE(b->Down());
  space(mute);
  EXPECT_TRUE(mute->Down());
  space(mute);
  EXPECT_FALSE(mute->Down());
  EXPECT_EQ(Clicks, 5);
  // Tab walks the buttons; the focused one wears the frame.
  EXPECT_TRUE(mute->TabStop());
  Form->KeyInput(true, VK_TAB, 1);
  EXPECT_EQ(Form->ActiveControl(), push);
  TRect c = Form->ClientBounds();
  TBitmapCanvas focused(Form->Width(), Form->Height());
  Form->PaintWindow(focused);
  EXPECT_EQ(focused.Pixel(c.Left + 3, c.Top + 13), clBlack);
  mute->SetFocus();
  TBitmapCanvas unfocused(Form->Width(), Form->Height());
  Form->PaintWindow(unfocused);
  EXPECT_EQ(unfocused.Pixel(c.Left + 3, c.Top + 13), ColorToRGB(clBtnFace));
}

} // namespace
