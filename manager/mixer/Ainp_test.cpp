// The input mixer against the simulated card, opened from the control
// window and worked as a user does; the card's state read with
// "tarvoxsim dump".
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

#include "manager/controls/designs.h"
#include "manager/controls/formutils.h"
#include "manager/controls/usermsgs.h"
#include "manager/mixer/Ainp.h"
#include "manager/mixer/Aout.h"
#include "manager/shell/Mixctrl.h"
#include "manager/shell/startup.h"
#include "manager/testing/session.h"
#include "platform/user/msgloop.h"
#include "platform/winmm/drvmsgs.h"
#include "sim/testing/card_peer.h"
#include "sim/testing/ctrlformat.h"

namespace {

using namespace std::chrono_literals;

class InputMixerTest : public ::testing::Test {
protected:
  // Starts the manager on a machine and opens the mixer from the control
  // window.
  void Open(const std::string& machine = "") {
    Session = std::make_unique<TManagerSession>(machine);
    ASSERT_TRUE(Session->Start());
    ASSERT_TRUE(Session->OpenControlWindow());
    OpenMixer();
  }
  void OpenMixer() {
    Session->Click(MixControlWnd->chkAnalogInputs);
    ASSERT_NE(frmAnalogInp, nullptr);
    ASSERT_TRUE(frmAnalogInp->Visible());
    ASSERT_TRUE(frmAnalogInp->Ready());
  }
  template <class T> T* Find(const std::string& name) { return Designed<T>(frmAnalogInp, name); }
  TSlider* Fader(int n) { return Find<TSlider>("Slider" + std::to_string(n)); }
  // The mute button of channel n (1 to 16), by its hint.
  TSpeedButton* Mute(int n) {
    std::string hint = "Stummschaltung Kanal " + std::to_string(n) + " An/Aus";
    for (int i = 0; i < frmAnalogInp->ComponentCount(); ++i)
      if (auto* b = dynamic_cast<TSpeedButton*>(frmAnalogInp->Components(i));
          b && b->Hint() == hint)
        return b;
    throw std::runtime_error("no mute button for channel " + std::to_string(n));
  }
  // Drags a fader's knob by dy pixels (up when negative), held above the
  // groove across its middle.
  void DragFader(int n, int dy) {
    TPanel* knob = Fader(n)->Knob();
    Session->Drag(knob, knob->Width() / 2, knob->Height() / 4, dy);
  }
  // Scrolls the strips so that card c's show.
  void ScrollToCard(int card) {
    Find<TScrollBox>("ScrollBox")->HorzScrollBar()->SetPosition(card * 162);
  }
  TManagerSession& S() { return *Session; }
  std::unique_ptr<TManagerSession> Session;
};

TEST_F(InputMixerTest, FourCardsGiveSixteenNumberedStrips) {
  Open("cards = 4\n");
  TfrmAnalogInp* mixer = frmAnalogInp;
  EXPECT_EQ(mixer->Caption(), "Tarvo 4-M Inputs");
  for (const char* name : {"chkLink12", "chkLink34", "chkLink56", "chkLink78", "chkLink910",
                           "chkLink1112", "chkLink1314", "chkLink1516"})
    EXPECT_NE(mixer->FindComponent(name), nullptr) << name;
  EXPECT_EQ(Fader(15)->Number, 15);
  EXPECT_EQ(Fader(15)->LinkCheck, Find<TCheckBox>("chkLink1516"));
  EXPECT_EQ(Find<TCheckBox>("chkLink1516")->Hint(), "Verbinde/Trenne Fader 15-16");
  EXPECT_EQ(Find<TCheckBox>("chkLink12")->Hint(), "Verbinde/Trenne Fader 1-2");
  EXPECT_EQ(mixer->chkPeakMeter->Hint(), "Zeige/Verdecke Level Meter Bereich");

  // The numbers 1 to 16 and the mute hints up to channel 16.
  std::vector<std::string> numbers, hints;
  for (int i = 0; i < mixer->ComponentCount(); ++i) {
    auto* c = dynamic_cast<TControl*>(mixer->Components(i));
    if (auto* label = dynamic_cast<TLabel*>(c);
        label && label->Parent() && label->Parent()->Name() == "pnNumbers")
      numbers.push_back(label->Caption());
    if (auto* mute = dynamic_cast<TSpeedButton*>(c))
      hints.push_back(mute->Hint());
  }
  ASSERT_EQ(numbers.size(), 16u);
  EXPECT_EQ(numbers.back(), "16");
  EXPECT_EQ(hints.size(), 16u);
  EXPECT_NE(std::find(hints.begin(), hints.end(), "Stummschaltung Kanal 16 An/Aus"), hints.end());

  // Every pair meters; the window may be as wide as four cards' strips.
  TCardDump card = S().Dump();
  for (int c = 0; c < 4; ++c)
    for (int p = 0; p < 2; ++p)
      EXPECT_TRUE(card.Input(c, p).Metering) << c << p;
  SetWindowPos(mixer->Handle(), HWND_TOP, 0, 0, 2000, 2000, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(mixer->Width(), 4 * 162 + 27);
  EXPECT_EQ(mixer->Height(), 491);
}

TEST_F(InputMixerTest, FadersMutesAndLinksReachTheCard) {
  Open();
  // Opening sends nothing: the card keeps its gains.
  EXPECT_EQ(S().Dump().Input(0, 1).Gain, 0x80008000u);
  EXPECT_EQ(Fader(2)->Position(), 128);

  // Linked, both faders of the pair move and both halves change.
  DragFader(2, -20);
  int moved = Fader(2)->Position();
  EXPECT_GT(moved, 128);
  EXPECT_EQ(Fader(3)->Position(), moved);
  EXPECT_EQ(S().Dump().Input(0, 1).Gain, GainWord(moved, moved));

  // Unlinked, only the right half follows the right fader.
  S().Click(Find<TCheckBox>("chkLink34"));
  EXPECT_FALSE(Find<TCheckBox>("chkLink34")->Checked());
  DragFader(3, 30);
  int right = Fader(3)->Position();
  EXPECT_LT(right, moved);
  EXPECT_EQ(Fader(2)->Position(), moved);
  EXPECT_EQ(S().Dump().Input(0, 1).Gain, GainWord(moved, right));

  // Linking again puts the right fader on the left one: one word, equal
  // halves.
  S().Click(Find<TCheckBox>("chkLink34"));
  EXPECT_EQ(Fader(3)->Position(), moved);
  EXPECT_EQ(S().Dump().Input(0, 1).Gain, GainWord(moved, moved));

  // Mutes per channel, the second card's on its own pairs.
  S().Click(Find<TSpeedButton>("SpeedButton2"));
  EXPECT_EQ(S().Dump().Input(0, 1).Mute, 0xFFFF0000u);
  S().Click(Find<TSpeedButton>("btnMuteOut1"));
  EXPECT_EQ(S().Dump().Input(0, 0).Mute, 0x0000FFFFu);
  S().Click(Find<TSpeedButton>("SpeedButton2"));
  EXPECT_EQ(S().Dump().Input(0, 1).Mute, 0u);
  ScrollToCard(1);
  S().Click(Mute(6));
  EXPECT_EQ(S().Dump().Input(1, 0).Mute, 0xFFFF0000u);
  EXPECT_EQ(S().Dump().Input(0, 0).Mute, 0x0000FFFFu);

  // The second card's faders address its own pairs.
  DragFader(5, 40);
  EXPECT_LT(Fader(5)->Position(), 128);
  EXPECT_EQ(S().Dump().Input(1, 0).Gain, GainWord(Fader(5)->Position(), Fader(5)->Position()));
  EXPECT_EQ(S().Dump().Input(0, 0).Gain, 0x80008000u);
}

// The keyboard walks the strips card by card and then the section boxes;
// a focused fader moves by Up and Down, PageUp and PageDown (a tenth of
// its range), Home and End, with its linked partner, as a drag does;
// Space presses a focused mute button. The strips scroll to show what
// the focus is on.
TEST_F(InputMixerTest, FadersAndMutesWorkFromTheKeyboard) {
  Open();
  TfrmAnalogInp* mixer = frmAnalogInp;
  std::vector<TWinControl*> expected;
  for (int card = 0; card < 2; ++card)
    for (int pair = 0; pair < 2; ++pair) {
      int n = 4 * card + 2 * pair;
      expected.insert(expected.end(),
                      {Fader(n), Fader(n + 1), Mute(n + 1), Mute(n + 2), Fader(n)->LinkCheck});
    }
  expected.insert(expected.end(), {mixer->chkPeakMeter, mixer->chkGainSlider, Fader(0)});
  mixer->SetActiveControl(nullptr);
  std::vector<TWinControl*> walked;
  for (size_t i = 0; i < expected.size(); ++i) {
    S().Key(mixer, VK_TAB);
    walked.push_back(mixer->ActiveControl());
  }
  EXPECT_EQ(walked, expected);

  const struct {
    WORD Key;
    int Position;
  } moves[] = {{VK_UP, 129},   {VK_UP, 130}, {VK_DOWN, 129}, {VK_PRIOR, 142}, {VK_NEXT, 129},
               {VK_HOME, 164}, {VK_UP, 164}, {VK_END, 31},   {VK_DOWN, 31},   {VK_PRIOR, 44}};
  Fader(2)->SetFocus();
  for (const auto& m : moves) {
    S().Key(mixer, m.Key);
    EXPECT_EQ(Fader(2)->Position(), m.Position) << "key " << m.Key;
    EXPECT_EQ(Fader(3)->Position(), m.Position) << "key " << m.Key;
  }
  EXPECT_EQ(S().Dump().Input(0, 1).Gain, GainWord(44, 44));

  // Card 2's strips come into view as the focus reaches them.
  TScrollBox* box = Find<TScrollBox>("ScrollBox");
  auto inView = [box](TControl* c) {
    TPoint at = c->OriginIn(box);
    return at.X >= 0 && at.X + c->Width() <= box->ClientWidth();
  };
  EXPECT_FALSE(inView(Mute(6)));
  Mute(6)->SetFocus();
  EXPECT_TRUE(inView(Mute(6)));
  S().Key(mixer, VK_SPACE);
  EXPECT_TRUE(Mute(6)->Down());
  EXPECT_EQ(S().Dump().Input(1, 0).Mute, 0xFFFF0000u);
}

TEST_F(InputMixerTest, ItsOwnCloseUnticksItsBoxAndFreesIt) {
  Open();
  TWeakRef<TfrmAnalogInp> mixer(frmAnalogInp);
  S().SystemCommand(frmAnalogInp, SC_CLOSE);
  EXPECT_TRUE(S().WaitFor([&] { return !mixer; }));
  EXPECT_EQ(frmAnalogInp, nullptr);
  EXPECT_FALSE(MixControlWnd->chkAnalogInputs->Checked());
  EXPECT_FALSE(S().Dump().Input(0, 0).Metering);
  EXPECT_NE(S().LayoutFile().find("[Tarvo 4-M Inputs]"), std::string::npos);
  // Ticked again, it opens again.
  OpenMixer();
}

// A mixer that cannot reach the card is freed without showing, and leaves
// the layout saved before as it was.
TEST_F(InputMixerTest, NotReadyItKeepsTheSavedLayout) {
  Session = std::make_unique<TManagerSession>();
  const std::string layout = "[Tarvo 4-M Inputs]\r\npnChecks=0\r\nchkPeakMeter=0\r\nWidth=250\r\n";
  S().WriteLayoutFile(layout);
  ASSERT_TRUE(S().Start());
  ASSERT_TRUE(S().OpenControlWindow());
  ASSERT_EQ(S().Box().Stop().ExitCode, 0);
  S().Click(MixControlWnd->chkAnalogInputs);
  EXPECT_EQ(frmAnalogInp, nullptr);
  EXPECT_FALSE(MixControlWnd->chkAnalogInputs->Checked());
  EXPECT_EQ(S().LayoutFile(), layout);
}

TEST_F(InputMixerTest, TheNextShowingShowsWhatAnotherProgramSet) {
  Open();
  // Gains outside the faders' range show at their ends, and no error box
  // comes, and nothing goes back.
  ASSERT_EQ(S().Sim({"gain", "1", "1", "0xC8001000"}), 0);
  ASSERT_EQ(S().Sim({"gain", "2", "2", "0x40003000"}), 0);
  ASSERT_EQ(S().Sim({"mute", "in", "2", "1", "0xFFFF0000"}), 0);
  S().Click(MixControlWnd->chkAnalogInputs);
  EXPECT_EQ(frmAnalogInp, nullptr);
  OpenMixer();
  EXPECT_EQ(Fader(0)->Position(), 31);
  EXPECT_EQ(Fader(1)->Position(), 164);
  EXPECT_EQ(Fader(6)->Position(), 0x30);
  EXPECT_EQ(Fader(7)->Position(), 0x40);
  EXPECT_FALSE(Find<TSpeedButton>("btnMuteOut1")->Down());
  EXPECT_TRUE(S().Boxes().empty());
  TCardDump card = S().Dump();
  EXPECT_EQ(card.Input(0, 0).Gain, 0xC8001000u);
  EXPECT_EQ(card.Input(1, 1).Gain, 0x40003000u);
  EXPECT_EQ(card.Input(1, 0).Mute, 0xFFFF0000u);
  // The cloned mute buttons show the second card's mute.
  int downs = 0;
  for (int i = 0; i < frmAnalogInp->ComponentCount(); ++i)
    if (auto* mute = dynamic_cast<TSpeedButton*>(frmAnalogInp->Components(i)))
      downs += mute->Down();
  EXPECT_EQ(downs, 1);
}

TEST_F(InputMixerTest, MetersFollowTheSignal) {
  Open();
  TLevelMeter* meter = Find<TLevelMeter>("Meter1");
  ASSERT_EQ(S().Sim({"signal", "1", "1", "32767"}), 0);
  // Full scale at gain 128 lights the top segment.
  EXPECT_TRUE(S().WaitFor([&] { return meter->LitIndex() == meter->LumiCount() - 1; }));
  ASSERT_EQ(S().Sim({"signal", "1", "1", "0"}), 0);
  // The column falls, the held top segment stays for a while.
  EXPECT_TRUE(S().WaitFor([&] { return meter->LitIndex() < 30; }));
  EXPECT_TRUE(meter->Lumi(meter->LumiCount() - 1)->On());

  // A hidden meter section stops the metering at the card.
  S().SystemCommand(frmAnalogInp, SysMenuCommand(frmAnalogInp->chkPeakMeter));
  EXPECT_FALSE(frmAnalogInp->chkPeakMeter->Checked());
  EXPECT_FALSE(S().Dump().Input(0, 0).Metering);
}

// With both mixers open one tick timer and one poll timer drive them: each
// tick and each poll reaches the input mixer and then the output mixer,
// with the one timer's id. The window left open goes on alone.
TEST_F(InputMixerTest, BothMixersMeterFromOnePairOfTimers) {
  Open();
  S().Click(MixControlWnd->chkAnalogOutputs);
  ASSERT_NE(frmAnalogOut, nullptr);
  struct TGot {
    char Window;
    UINT Msg;
    WPARAM Timer;
  };
  std::vector<TGot> got;
  auto record = [&got](TForm* form, char name) {
    for (UINT msg : {UINT(UM_METER_TICK), UINT(UM_PEAK_POLL)})
      form->SetMessageHandler(msg, [&got, name, msg](TMessage& m) {
        got.push_back({name, msg, m.WParam});
        m.Result = 1;
      });
  };
  record(frmAnalogInp, 'i');
  record(frmAnalogOut, 'o');
  auto polls = [&] {
    return std::count_if(got.begin(), got.end(),
                         [](const TGot& g) { return g.Msg == UM_PEAK_POLL; });
  };
  ASSERT_TRUE(S().WaitFor([&] { return polls() >= 6; }));
  S().Settle();
  ASSERT_EQ(got.size() % 2, 0u);
  for (size_t i = 0; i < got.size(); i += 2) {
    EXPECT_EQ(got[i].Window, 'i') << i;
    EXPECT_EQ(got[i + 1].Window, 'o') << i;
    EXPECT_EQ(got[i + 1].Msg, got[i].Msg) << i;
    EXPECT_EQ(got[i + 1].Timer, got[i].Timer) << i;
  }
  std::set<WPARAM> tickTimers, pollTimers;
  for (const TGot& g : got)
    (g.Msg == UM_METER_TICK ? tickTimers : pollTimers).insert(g.Timer);
  EXPECT_EQ(tickTimers.size(), 1u);
  EXPECT_EQ(pollTimers.size(), 1u);

  S().Click(MixControlWnd->chkAnalogOutputs);
  ASSERT_EQ(frmAnalogOut, nullptr);
  got.clear();
  ASSERT_TRUE(S().WaitFor([&] { return polls() >= 2; }));
  for (const TGot& g : got)
    EXPECT_EQ(g.Window, 'i');
}

TEST_F(InputMixerTest, SectionsTakeTheWindowsHeightWithThem) {
  Open();
  TfrmAnalogInp* mixer = frmAnalogInp;
  EXPECT_EQ(mixer->Height(), 491);
  S().Click(mixer->chkPeakMeter);
  EXPECT_EQ(mixer->Height(), 491 - 185);
  EXPECT_EQ(Find<TPanel>("pnSliders")->Top(), 9);
  S().Click(mixer->chkGainSlider);
  EXPECT_FALSE(mixer->grpInput->Visible());
  EXPECT_EQ(mixer->Height(), 491 - 414);
  S().Click(mixer->chkGainSlider);
  EXPECT_TRUE(mixer->grpInput->Visible());
  EXPECT_EQ(mixer->Height(), 491 - 185);
  // The control strip goes and comes with its height.
  S().SystemCommand(mixer, SysMenuCommand(Find<TPanel>("pnChecks")));
  EXPECT_FALSE(Find<TPanel>("pnChecks")->Visible());
  EXPECT_EQ(mixer->Height(), 491 - 185 - 50);
  EXPECT_EQ(mixer->TrackedHeight(), mixer->Height());
  // Hints off from the system menu.
  S().SystemCommand(mixer, SysMenuCommand(mixer));
  EXPECT_FALSE(mixer->ShowHint());
  EXPECT_FALSE(Find<TSpeedButton>("btnMuteOut1")->ShowHint());
}

TEST_F(InputMixerTest, ComesBackAsItWasWhenTheControlWindowOpensAgain) {
  Open();
  TfrmAnalogInp* mixer = frmAnalogInp;
  S().Click(mixer->chkPeakMeter);
  ScrollToCard(1);
  S().Click(Find<TCheckBox>("chkLink56"));
  S().SystemCommand(mixer, SysMenuCommand(Find<TPanel>("pnChecks")));
  SetWindowPos(mixer->Handle(), HWND_TOP, 300, 40, 250, 100, SWP_NOZORDER);
  int height = mixer->Height();

  // Closing the control window closes and frees the mixer; the layout
  // holds both.
  S().SystemCommand(MixControlWnd, SC_CLOSE);
  EXPECT_EQ(frmAnalogInp, nullptr);
  EXPECT_FALSE(S().Dump().Input(0, 0).Metering);
  EXPECT_EQ(S().Dump().OpenHandles, 0);
  std::string layout = S().LayoutFile();
  EXPECT_NE(layout.find("chkAnalogInputs=1"), std::string::npos) << layout;
  EXPECT_NE(layout.find("[Tarvo 4-M Inputs]\r\npnChecks=0\r\nchkPeakMeter=0\r\n"
                        "chkGainSlider=1\r\nchkLink12=1\r\nchkLink34=1\r\nchkLink56=0\r\n"
                        "chkLink78=1\r\nTop=40\r\nLeft=300\r\nWidth=250\r\n"),
            std::string::npos)
      << layout;

  ASSERT_TRUE(S().OpenControlWindow());
  ASSERT_NE(frmAnalogInp, nullptr);
  mixer = frmAnalogInp;
  EXPECT_TRUE(mixer->Visible());
  EXPECT_FALSE(mixer->chkPeakMeter->Checked());
  EXPECT_FALSE(Find<TPanel>("pnMeters")->Visible());
  EXPECT_FALSE(Find<TPanel>("pnChecks")->Visible());
  EXPECT_FALSE(Find<TCheckBox>("chkLink56")->Checked());
  EXPECT_TRUE(Find<TCheckBox>("chkLink78")->Checked());
  EXPECT_EQ(mixer->BoundsRect(), Bounds(300, 40, 250, height));
  EXPECT_FALSE(S().Dump().Input(0, 0).Metering);
}

TEST_F(InputMixerTest, AHandWrittenLayoutOpensUsableAndLosesNoOtherSection) {
  Session = std::make_unique<TManagerSession>();
  S().WriteLayoutFile("; kept by hand\r\n[Other]\r\nkey=value\r\n"
                      "[Tarvo 4 Midi  Manager]\r\nchkAnalogInputs=yes please\r\nTop=x\r\n"
                      "[Tarvo 4-M Inputs]\r\nchkPeakMeter=abc\r\nchkGainSlider=0\r\n"
                      "chkLink12=7\r\npnChecks=\r\nTop=-5000\r\nLeft=99999\r\nWidth=-3\r\n"
                      "Height=12\r\nHints=2\r\nno equals sign here\r\n[Last]\r\nz=1\r\n");
  ASSERT_TRUE(S().Start());
  ASSERT_TRUE(S().OpenControlWindow());
  // "yes please" is no number: the box keeps its state.
  EXPECT_EQ(frmAnalogInp, nullptr);
  OpenMixer();
  TfrmAnalogInp* mixer = frmAnalogInp;
  EXPECT_TRUE(mixer->chkPeakMeter->Checked());
  EXPECT_FALSE(mixer->chkGainSlider->Checked());
  EXPECT_TRUE(Find<TPanel>("pnChecks")->Visible());
  EXPECT_TRUE(mixer->ShowHint());
  // On the screen, as wide as the window may be, as high as its sections.
  EXPECT_GE(mixer->Left(), 0);
  EXPECT_LT(mixer->Left(), Screen.Width());
  EXPECT_GE(mixer->Top(), 0);
  EXPECT_GE(mixer->Width(), 112);
  EXPECT_EQ(mixer->Height(), 491 - 180);

  S().SystemCommand(MixControlWnd, SC_CLOSE);
  std::string layout = S().LayoutFile();
  EXPECT_NE(layout.find("[Other]\r\nkey=value\r\n"), std::string::npos) << layout;
  EXPECT_NE(layout.find("[Last]\r\nz=1\r\n"), std::string::npos) << layout;
  EXPECT_NE(layout.find("chkPeakMeter=1\r\nchkGainSlider=0\r\n"), std::string::npos) << layout;
}

TEST_F(InputMixerTest, KeepsWorkingWhenTheCardDaemonGoesAndComesBack) {
  Open();
  ASSERT_EQ(S().Sim({"signal", "1", "2", "32767"}), 0);
  TLevelMeter* meter = Find<TLevelMeter>("Meter2");
  ASSERT_TRUE(S().WaitFor([&] { return meter->LitIndex() == meter->LumiCount() - 1; }));
  ASSERT_EQ(S().Box().Stop().ExitCode, 0);
  // The polls fail from now on and leave the meter to its fall; the
  // window keeps handling messages.
  EXPECT_TRUE(S().WaitFor([&] { return meter->LitIndex() < 20; }));
  DragFader(0, -10);
  // A daemon started anew does not serve the window's old handles; the
  // window still closes as always, and opens again on the new daemon.
  ASSERT_EQ(S().Box().Start().ExitCode, 0);
  DragFader(0, -10);
  S().Click(MixControlWnd->chkAnalogInputs);
  EXPECT_EQ(frmAnalogInp, nullptr);
  OpenMixer();
  EXPECT_TRUE(S().Dump().Input(1, 1).Metering);
  DragFader(2, -10);
  EXPECT_EQ(S().Dump().Input(0, 1).Gain, GainWord(Fader(2)->Position(), Fader(2)->Position()));
}

// Another program floods the output mixer with record events, twice the
// quota of posts, while the manager is busy (the test handles no message
// meanwhile), and then the input mixer is closed: its message to the
// control window finds room, so the window goes, its box unticked and its
// handles closed, and the output mixer shows the last state.
TEST_F(InputMixerTest, ClosedAfterAFloodFromTheDriverItGoes) {
  Open();
  S().Click(MixControlWnd->chkAnalogOutputs);
  ASSERT_NE(frmAnalogOut, nullptr);
  ASSERT_EQ(S().Sim({"monitor", "1", "1", "0x00000001"}), 0);
  ASSERT_TRUE(S().WaitFor([] { return frmAnalogOut->MonitorWordOf(0) == 0x00000001u; }));
  TCardPeer other;
  for (size_t i = 0; i < 2 * MessageLoop::PostedMessageLimit; ++i)
    other.RecordEvent(0, i % 2 ? 0x00 : 0x04);
  // What the card sent before it answers a call of the driver's has been
  // posted by the time the answer is there.
  HWAVEOUT probe{};
  ASSERT_EQ(waveOutOpen(&probe, 0, &ControlFormat.Format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  waveOutClose(probe);

  TWeakRef<TfrmAnalogInp> mixer(frmAnalogInp);
  frmAnalogInp->Close();
  ASSERT_TRUE(S().WaitFor([&] { return !mixer; }));
  EXPECT_FALSE(MixControlWnd->chkAnalogInputs->Checked());
  TCardDump card = S().Dump();
  EXPECT_EQ(card.OpenHandles, 8 + 2) << "the output mixer's alone";
  EXPECT_TRUE(card.Output(0, 0).Metering);
  EXPECT_EQ(Designed<TSpeedButton>(frmAnalogOut, "SpeedButton8")->Font()->Color(), 0x0000FF)
      << "red: armed, not live";
}

// The card keeps its words across its restart: the mixer opened after it
// shows the faders and mutes where the user left them.
TEST_F(InputMixerTest, OpenedAfterTheCardRestartsItShowsTheFadersWhereTheyWereLeft) {
  Open();
  DragFader(2, -20);
  int moved = Fader(2)->Position();
  ASSERT_GT(moved, 128);
  S().Click(Mute(2));
  ASSERT_TRUE(Mute(2)->Down());
  S().Click(MixControlWnd->chkAnalogInputs);
  ASSERT_EQ(frmAnalogInp, nullptr);
  ASSERT_EQ(S().Box().Stop().ExitCode, 0);
  ASSERT_EQ(S().Box().Start().ExitCode, 0);
  OpenMixer();
  EXPECT_EQ(Fader(2)->Position(), moved);
  EXPECT_EQ(Fader(3)->Position(), moved);
  EXPECT_EQ(Fader(0)->Position(), 128);
  EXPECT_TRUE(Mute(2)->Down());
  EXPECT_FALSE(Mute(1)->Down());
}

} // namespace
