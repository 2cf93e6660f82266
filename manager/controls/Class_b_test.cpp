/*
 * Checks the bilingual controls: a typed suite runs the same caption cases over five control
 * types, and a fixture drives a speed button on a shown form. The fixture's OnDown handler appends
 * the button's Down state to Downs, which therefore shows both how often OnDown ran and what state
 * it saw. Clicks enter through the form's mouse input, as a press followed by a release.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "manager/controls/Class_b.h"
#include "platform/vcl/forms.h"

namespace {

template <class T> class BilingualTest : public ::testing::Test {};
using TBilinguals =
    ::testing::Types<TExtLabel, TExtButton, TExtCheckBox, TExtRadioButton, TExtGroupBox>;
TYPED_TEST_SUITE(BilingualTest, TBilinguals);

TYPED_TEST(BilingualTest, GermanIsShownAndEnglishOnlyKept) {
  TypeParam control(nullptr);
  control.SetCaptionGerman(" &Einstellungen");
  control.SetCaptionEnglish(" &Settings");
  EXPECT_EQ(control.Caption(), " &Einstellungen");
  EXPECT_EQ(control.CaptionEnglish(), " &Settings");
  control.SetCaptionGerman("");
  EXPECT_EQ(control.Caption(), "");
}

TYPED_TEST(BilingualTest, DesignShowsItsGermanCaptionWhateverItsCaptionSays) {
  TForm form(nullptr);
  TypeParam* withGerman;
  TypeParam* withoutGerman;
  {
    TDesignScope design(&form);
    // Properties in declaration order: Caption, English, German.
    withGerman = new TypeParam(&form);
    // Replaced below: SetCaptionGerman sets the caption too, and it runs last.
    withGerman->SetCaption("Immer im Vordergrund");
    withGerman->SetCaptionEnglish(" Always On &Top");
    withGerman->SetCaptionGerman(" Immer im &Vordergrund");
    withoutGerman = new TypeParam(&form);
    // No German text is set on this one, so nothing replaces the plain caption.
    withoutGerman->SetCaption(">>");
    withoutGerman->SetCaptionEnglish(">>");
  }
  EXPECT_EQ(withGerman->Caption(), " Immer im &Vordergrund");
  EXPECT_EQ(withoutGerman->Caption(), ">>");
}

class ExtSpeedButtonTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 200, 100);
    Form->Show();
    Button = new TExtSpeedButton(Form);
    Button->SetBounds(10, 10, 20, 16);
    Button->SetParent(Form);
    Button->OnDown = [this](TObject* sender) {
      // The base has done its part before OnDown runs.
      Downs.push_back(static_cast<TExtSpeedButton*>(sender)->Down());
    };
  }
  void TearDown() override { Form->Free(); }
  void Click() {
    // The button's origin plus 3 each way lies well inside its 20 by 16 pixels.
    TPoint o = Button->OriginIn(Form);
    Form->MouseInput(maDown, mbLeft, ssLeft, o.X + 3, o.Y + 3);
    Form->MouseInput(maUp, mbLeft, 0, o.X + 3, o.Y + 3);
  }
  TForm* Form;
  TExtSpeedButton* Button;
  std::vector<bool> Downs;
};

TEST_F(ExtSpeedButtonTest, HintsFollowTheGermanText) {
  Button->SetHintGerman("Stummschaltung Kanal 1 An/Aus");
  Button->SetHintEnglish("Mute channel 1 on/off");
  EXPECT_EQ(Button->Hint(), "Stummschaltung Kanal 1 An/Aus");
  Button->SetCaptionEnglish("M");
  EXPECT_EQ(Button->Caption(), "");
  Button->SetCaptionGerman("S");
  EXPECT_EQ(Button->Caption(), "S");
}

TEST_F(ExtSpeedButtonTest, OnDownOnlyWhenTheButtonGoesDown) {
  Button->SetDown(true); // group 0: it cannot be down
  EXPECT_FALSE(Button->Down());
  EXPECT_TRUE(Downs.empty());
  Button->SetGroupIndex(1);
  Button->SetDown(true);
  // The button is already down, so this second call must add nothing to Downs.
  Button->SetDown(true);
  EXPECT_EQ(Downs, std::vector<bool>{true});
  // Without this, the down button of a group refuses to go up.
  Button->SetAllowAllUp(true);
  Button->SetDown(false);
  EXPECT_EQ(Downs.size(), 1u);
}

TEST_F(ExtSpeedButtonTest, ClickThatPressesInCallsOnDownOnce) {
  Button->SetGroupIndex(1);
  Button->SetAllowAllUp(true);
  Click();
  EXPECT_EQ(Downs, std::vector<bool>{true});
  Click(); // releases it
  EXPECT_FALSE(Button->Down());
  EXPECT_EQ(Downs.size(), 1u);
  // With no handler set, a press must still change the state.
  Button->OnDown = nullptr;
  Click();
  EXPECT_TRUE(Button->Down());
}

} // namespace
