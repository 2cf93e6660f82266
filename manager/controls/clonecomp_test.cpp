/*
 * Tests the cloning on a form with one panel, which mostly serves as source and destination at
 * once. Each test places controls on the panel, runs CloneComponents and checks what the panel,
 * the form or the copies hold afterwards. Copies have no name, so the tests reach them through a
 * hook that collects them or by their index in the panel.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "manager/controls/Class_b.h"
#include "manager/controls/audioctl32.h"
#include "manager/controls/clonecomp.h"
#include "platform/vcl/design.h"
#include "platform/vcl/forms.h"

namespace {

class CloneTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    Strip = Place<TPanel>(Form, Form, "pnStrip", 6, 9, 155, 185);
  }
  // Form is null when a test's message handler has freed it already. Otherwise freeing it also
  // frees the copies it owns, inserted or not.
  void TearDown() override {
    if (Form)
      Form->Free();
  }
  // The hook that notes each copy by class and, for labels, caption.
  TCloneHook Noting() {
    return [this](const TControl*, TControl*& c) {
      std::string what = dynamic_cast<TLabel*>(c)      ? "label " + c->Caption()
                         : dynamic_cast<TCheckBox*>(c) ? "check box"
                         : dynamic_cast<TPanel*>(c)    ? "panel"
                                                       : "other";
      Hooked.push_back(what);
    };
  }
  TForm* Form;
  TPanel* Strip;
  std::vector<std::string> Hooked;
};

TEST_F(CloneTest, NothingNamedNothingCopied) {
  Place<TLabel>(Form, Strip, "", 0, 0, 10, 10);
  CloneComponents(Strip, Strip, 162, 0, Noting());
  EXPECT_EQ(Strip->ControlCount(), 1);
  EXPECT_TRUE(Hooked.empty());
}

TEST_F(CloneTest, PanelsAreCopiedWithTheirChildrenHookFirst) {
  auto* inner = Place<TPanel>(Form, Strip, "pnInner", 80, 0, 53, 185);
  Place<TCheckBox>(Form, inner, "chkLink12", 19, 157, 15, 17);
  Place<TLabel>(Form, Strip, "lb1", 4, 0, 20, 13)->SetCaption("1");
  Place<TLabel>(Form, Strip, "lb2", 28, 0, 20, 13)->SetCaption("2");
  CloneComponents(Strip, Strip, 162, 0, Noting());
  // Labels have no window and stand ahead of the windowed panel in Controls, though the panel was
  // placed first. The check box comes last, since a panel's children are copied after the hook has
  // had the panel.
  EXPECT_EQ(Hooked, (std::vector<std::string>{"label 1", "label 2", "panel", "check box"}));
  ASSERT_EQ(Strip->ControlCount(), 6);
  // The two labels and their copies take 0 to 3, the panel 4 and its copy 5.
  auto* innerCopy = dynamic_cast<TPanel*>(Strip->Controls(5));
  ASSERT_NE(innerCopy, nullptr);
  ASSERT_EQ(innerCopy->ControlCount(), 1);
  EXPECT_NE(dynamic_cast<TCheckBox*>(innerCopy->Controls(0)), nullptr);
  // Copies belong to the form, unnamed, at the source's place shifted.
  EXPECT_EQ(innerCopy->Owner(), Form);
  EXPECT_EQ(innerCopy->Name(), "");
  // The check box keeps its place within the panel: the offset of 162 applies to the outer level
  // only.
  EXPECT_EQ(innerCopy->Controls(0)->BoundsRect(), Bounds(19, 157, 15, 17));
}

TEST_F(CloneTest, CopiesTakePlaceSizeAndTagShifted) {
  std::vector<TControl*> sources = {Place<TLabel>(Form, Strip, "lbA", 4, 3, 20, 13),
                                    Place<TBevel>(Form, Strip, "bvA", 0, 40, 53, 2),
                                    Place<TPanel>(Form, Strip, "pnA", 80, 0, 53, 185)};
  // The tags are -1, 0 and 1. The cast comes before the subtraction, which would wrap around in
  // size_t.
  for (size_t i = 0; i < sources.size(); ++i)
    sources[i]->SetTag(intptr_t(i) - 1);
  std::vector<TControl*> copies;
  std::vector<const TControl*> originals;
  CloneComponents(Strip, Strip, 162, 7, [&](const TControl* original, TControl*& c) {
    originals.push_back(original);
    copies.push_back(c);
  });
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(originals, std::vector<const TControl*>(sources.begin(), sources.end()));
  for (size_t i = 0; i < sources.size(); ++i) {
    EXPECT_EQ(copies[i]->BoundsRect(), sources[i]->BoundsRect().Offset(162, 7));
    EXPECT_EQ(copies[i]->Tag(), sources[i]->Tag());
    EXPECT_EQ(copies[i]->Parent(), Strip);
  }
}

TEST_F(CloneTest, HookThatDropsAPanelCopyStopsItsChildrenToo) {
  auto* inner = Place<TPanel>(Form, Strip, "pnInner", 80, 0, 53, 185);
  Place<TCheckBox>(Form, inner, "chkLink12", 19, 157, 15, 17);
  int components = Form->ComponentCount();
  // Freed and cleared: CloneComponents finds null, so it neither inserts the copy nor goes into
  // the panel.
  CloneComponents(Strip, Strip, 162, 0, [&](const TControl*, TControl*& c) {
    Hooked.push_back("copy");
    c->Free();
    c = nullptr;
  });
  EXPECT_EQ(Hooked.size(), 1u);
  EXPECT_EQ(Strip->ControlCount(), 1);
  EXPECT_EQ(Form->ComponentCount(), components);
}

// A hook may free what the cloning holds: the copy it was handed, without
// clearing it, or the control that was copied. The cloning passes over what
// is gone.
TEST_F(CloneTest, HookThatFreesTheCopyOrItsSourceLeavesThemOut) {
  for (bool freeSource : {false, true}) {
    SCOPED_TRACE(freeSource ? "the source freed" : "the copy freed");
    // Each round needs a fresh form, since the hook and the cloning change the strip. The
    // framework's own SetUp ran before the first round, and its TearDown frees the last form.
    TearDown();
    SetUp();
    Hooked.clear();
    auto* inner = Place<TPanel>(Form, Strip, "pnInner", 80, 0, 53, 185);
    Place<TCheckBox>(Form, inner, "chkLink12", 19, 157, 15, 17);
    Place<TLabel>(Form, Strip, "lbAfter", 4, 0, 20, 13);
    // c keeps its value even when the copy is freed, so only the weak references in
    // CloneComponents can tell that it is gone.
    CloneComponents(Strip, Strip, 162, 0, [&](const TControl*, TControl*& c) {
      bool panel = dynamic_cast<TPanel*>(c) != nullptr;
      Hooked.push_back(panel ? "panel" : "other");
      if (panel && freeSource)
        inner->Free();
      else if (panel)
        c->Free();
    });
    // The label is copied; the panel's children are not.
    EXPECT_EQ(Hooked, (std::vector<std::string>{"other", "panel"}));
    // Three either way: the label, its copy, and whichever of the panel and its copy was not
    // freed.
    EXPECT_EQ(Strip->ControlCount(), 3);
  }
}

TEST_F(CloneTest, BilingualControlsAreCopiedAsTheirPlainBases) {
  auto* settings = Place<TExtCheckBox>(Form, Strip, "chkSettings", 8, 48, 97, 14);
  settings->SetCaptionEnglish(" &Settings");
  settings->SetCaptionGerman(" &Einstellungen");
  settings->SetChecked(true);
  auto* radio = Place<TExtRadioButton>(Form, Strip, "rbA", 8, 70, 97, 14);
  radio->SetCaptionGerman("Auto&nom");
  std::vector<TControl*> copies;
  CloneComponents(Strip, Strip, 162, 0,
                  [&](const TControl*, TControl*& c) { copies.push_back(c); });
  ASSERT_EQ(copies.size(), 2u);
  // Copy has no branch for TExtCheckBox, so the one for TCheckBox takes it, with the caption shown
  // at the time.
  EXPECT_EQ(dynamic_cast<TExtCheckBox*>(copies[0]), nullptr);
  EXPECT_EQ(copies[0]->Caption(), " &Einstellungen");
  EXPECT_TRUE(static_cast<TCheckBox*>(copies[0])->Checked());
  auto* radioCopy = dynamic_cast<TExtRadioButton*>(copies[1]);
  ASSERT_NE(radioCopy, nullptr);
  EXPECT_EQ(radioCopy->Caption(), "Auto&nom");
  EXPECT_EQ(radioCopy->CaptionGerman(), "");
}

TEST_F(CloneTest, FadersAndMetersKeepTheirSettingsAndCallNoHandler) {
  auto* fader = Place<TSlider>(Form, Strip, "Slider0", 12, 12, 4, 112);
  // Max goes before Min: once Min is above the position, a further change of the bounds raises
  // ERangeError until the position is set inside.
  fader->SetMax(127);
  fader->SetMin(4);
  fader->SetPosition(127);
  fader->SetBtnHeight(26);
  fader->SetBtnWidth(18);
  fader->SetMoveRestriction(6);
  fader->Number = 1;
  int changes = 0;
  // Assigned after the fader's own setup, so the count covers only what the cloning and the copy
  // do.
  fader->OnChange = [&](TObject*) { ++changes; };
  auto* meter = Place<TLevelMeter>(Form, Strip, "Meter1", 6, 6, 18, 163);
  meter->SetLumiHeight(5);
  meter->SetNumLumisRed(1);
  meter->SetNumLumisOrange(12);
  meter->SetTimerInterval(40);
  meter->LevelMaxHold = 3000;
  std::vector<TControl*> copies;
  CloneComponents(Strip, Strip, 162, 0,
                  [&](const TControl*, TControl*& c) { copies.push_back(c); });
  // Two, though the fader's knob is a child of the strip as well: it has no name and is passed
  // over.
  ASSERT_EQ(copies.size(), 2u);
  auto* faderCopy = dynamic_cast<TSlider*>(copies[0]);
  ASSERT_NE(faderCopy, nullptr);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(faderCopy->Min(), 4);
  EXPECT_EQ(faderCopy->Max(), 127);
  EXPECT_EQ(faderCopy->Position(), 127);
  EXPECT_EQ(faderCopy->Number, 1);
  EXPECT_EQ(faderCopy->LinkCheck, nullptr);
  EXPECT_EQ(faderCopy->Knob()->Parent(), Strip); // placed when inserted, with no handler
  faderCopy->SetPosition(4);
  EXPECT_EQ(changes, 1); // the copy calls the same handler
  auto* meterCopy = dynamic_cast<TLevelMeter*>(copies[1]);
  ASSERT_NE(meterCopy, nullptr);
  // The height of 163 gives 40 segments: 27 green (0 to 26), 12 orange (27 to 38) and one red
  // (39).
  EXPECT_EQ(meterCopy->LumiCount(), 40);
  EXPECT_EQ(meterCopy->Lumi(39)->ColorOn, 0x0000FF);
  EXPECT_EQ(meterCopy->Lumi(38)->ColorOn, 0x0080FF);
  EXPECT_EQ(meterCopy->Lumi(26)->ColorOn, 0x00FF00);
  EXPECT_EQ(meterCopy->TimerInterval(), 40);
  EXPECT_EQ(meterCopy->LevelMaxHold, 3000);
}

TEST_F(CloneTest, SpeedButtonCopiesStartReleased) {
  auto* mute = Place<TSpeedButton>(Form, Strip, "btnMute", 4, 134, 20, 16);
  mute->SetGroupIndex(1);
  mute->SetAllowAllUp(true);
  // The group is set first here, so the source does stay down. CopySpeedButton sets Down before
  // the group, and its copy stays up.
  mute->SetDown(true);
  mute->SetVisible(false);
  mute->SetCursor(crHandPoint);
  auto* own = Place<TExtSpeedButton>(Form, Strip, "btnOwn", 28, 134, 20, 16);
  own->SetGroupIndex(2);
  own->SetDown(true);
  own->SetVisible(false);
  std::vector<TControl*> copies;
  CloneComponents(Strip, Strip, 162, 0,
                  [&](const TControl*, TControl*& c) { copies.push_back(c); });
  ASSERT_EQ(copies.size(), 2u);
  auto* muteCopy = static_cast<TSpeedButton*>(copies[0]);
  EXPECT_FALSE(muteCopy->Down());
  EXPECT_EQ(muteCopy->GroupIndex(), 1);
  EXPECT_EQ(muteCopy->Cursor(), crHandPoint);
  EXPECT_FALSE(muteCopy->Visible());
  auto* ownCopy = dynamic_cast<TExtSpeedButton*>(copies[1]);
  ASSERT_NE(ownCopy, nullptr);
  EXPECT_FALSE(ownCopy->Down());
  EXPECT_TRUE(ownCopy->Visible());
}

TEST_F(CloneTest, KindNotInTheTableStopsTheCopying) {
  Place<TLabel>(Form, Strip, "lbFirst", 0, 0, 20, 13);
  Place<TShape>(Form, Strip, "Shape1", 30, 0, 10, 10);
  int components = Form->ComponentCount();
  try {
    // A null hook becomes an empty function, which CloneComponents tests for before calling.
    CloneComponents(Strip, Strip, 162, 0, nullptr);
    FAIL() << "no error";
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "CloneComponents: Komponentenklasse von Shape1 nicht implementiert.");
  }
  EXPECT_EQ(Strip->ControlCount(), 2);
  EXPECT_EQ(Form->ComponentCount(), components + 1); // the label's copy, uninserted
}

TEST_F(CloneTest, FormFreedWhileTheCloningLetsMessagesRunEndsTheCloningSilently) {
  Place<TLabel>(Form, Strip, "lbChannel", 4, 4, 40, 13);
  Place<TCheckBox>(Form, Strip, "chkLink", 4, 20, 40, 17);
  // The cloning lets messages through only when there is an Application, so this test needs one.
  TApplication app(nullptr);
  app.Initialize();
  // A second form receives the message, so that the window whose handler is running outlives Form.
  auto* control = new TForm(nullptr);
  control->SetMessageHandler(WM_USER, [this](TMessage&) {
    Form->Free();
    // Keeps TearDown from freeing the form a second time.
    Form = nullptr;
  });
  // Posted, not sent: the message waits in the queue until the cloning first lets messages run,
  // before it copies the first child.
  PostMessageA(control->Handle(), WM_USER, 0, 0);
  EXPECT_THROW(CloneComponents(Strip, Strip, 160, 0, Noting()), EAbort);
  EXPECT_EQ(Form, nullptr);
  control->Free();
}

TEST_F(CloneTest, ContainersMustHoldControls) {
  auto* label = Place<TLabel>(Form, Strip, "lbA", 0, 0, 20, 13);
  EXPECT_THROW(CloneComponents(label, Strip, 0, 0, nullptr), EInvalidCast);
  // The destination is examined after the copying, so this call leaves a copy of the label with
  // the form, uninserted.
  EXPECT_THROW(CloneComponents(Strip, label, 0, 0, nullptr), EInvalidCast);
  EXPECT_EQ(Strip->ControlCount(), 1);
}

} // namespace
