// The output mixer against the simulated card, opened from the control
// window and worked as a user does, while "another program" (tarvoxsim)
// changes volumes, mutes and routing and the inputs record; the card's
// state read with "tarvoxsim dump".
#include <gtest/gtest.h>
#include <set>

#include "manager/controls/designs.h"
#include "manager/controls/formutils.h"
#include "manager/controls/usermsgs.h"
#include "manager/mixer/Aout.h"
#include "manager/shell/Mixctrl.h"
#include "manager/testing/session.h"
#include "platform/winmm/drvmsgs.h"

namespace {

constexpr TColor DarkRed = 0x0000A8;
constexpr TColor Red = 0x0000FF;
constexpr TColor Purple = 0x800080;
constexpr TColor Blue = 0xFF0000;

class OutputMixerTest : public ::testing::Test {
protected:
  void Open(const std::string& machine = "") {
    Session = std::make_unique<TManagerSession>(machine);
    ASSERT_TRUE(Session->Start());
    ASSERT_TRUE(Session->OpenControlWindow());
    OpenMixer();
  }
  void OpenMixer() {
    Session->Click(MixControlWnd->chkAnalogOutputs);
    ASSERT_NE(frmAnalogOut, nullptr);
    ASSERT_TRUE(frmAnalogOut->Visible());
    ASSERT_TRUE(frmAnalogOut->Ready());
  }
  void CloseMixer() {
    Session->Click(MixControlWnd->chkAnalogOutputs);
    ASSERT_EQ(frmAnalogOut, nullptr);
  }
  template <class T> T* Find(const std::string& name) { return Designed<T>(frmAnalogOut, name); }
  // The fader of channel n (0 to 15); the copies have no names.
  TSlider* Fader(int n) {
    for (int i = 0; i < frmAnalogOut->ComponentCount(); ++i)
      if (auto* fader = dynamic_cast<TSlider*>(frmAnalogOut->Components(i));
          fader && fader->Number == n)
        return fader;
    throw std::runtime_error("no fader " + std::to_string(n));
  }
  // The mute button of channel n (1 to 16), by its hint.
  TSpeedButton* Mute(int n) {
    std::string hint = "Stummschaltung Kanal " + std::to_string(n) + " An/Aus";
    for (int i = 0; i < frmAnalogOut->ComponentCount(); ++i)
      if (auto* b = dynamic_cast<TSpeedButton*>(frmAnalogOut->Components(i));
          b && b->Hint() == hint)
        return b;
    throw std::runtime_error("no mute button for channel " + std::to_string(n));
  }
  // A routing button of output pair p of card c: a source button by the
  // input pair it selects (0 or 1), or "OnRec", or "OnPunch".
  TSpeedButton* Route(int card, int pair, const std::string& which) {
    TPanel* panel = frmAnalogOut->FindRoutePanel(card, pair);
    if (!panel)
      throw std::runtime_error("no routing panel");
    for (int i = 0; i < panel->ControlCount(); ++i) {
      auto* b = dynamic_cast<TSpeedButton*>(panel->Controls(i));
      if (!b)
        continue;
      if (which == b->Caption() || (b->NumGlyphs() == 1 && which == std::to_string(b->Tag())))
        return b;
    }
    throw std::runtime_error("no routing button " + which);
  }
  void DragFader(int n, int dy) {
    TPanel* knob = Fader(n)->Knob();
    Session->Drag(knob, knob->Width() / 2, knob->Height() / 4, dy);
  }
  void ScrollToCard(int card) {
    Find<TScrollBox>("ScrollBox")->HorzScrollBar()->SetPosition(card * 162);
  }
  bool Lit(const char* meter) {
    TLevelMeter* m = Find<TLevelMeter>(meter);
    return Session->WaitFor([m] { return m->LitIndex() == m->LumiCount() - 1; });
  }
  TManagerSession& S() { return *Session; }
  std::unique_ptr<TManagerSession> Session;
};

TEST_F(OutputMixerTest, FourCardsGiveEveryCardItsStripsRoutingAndNotifications) {
  Open("cards = 4\n");
  TfrmAnalogOut* mixer = frmAnalogOut;
  EXPECT_EQ(mixer->Caption(), "Tarvo 4-M Outputs");
  EXPECT_EQ(Route(3, 0, "0")->Caption(), "IN 13-14");
  EXPECT_EQ(Route(3, 1, "1")->Caption(), "IN 15-16");
  EXPECT_EQ(Route(1, 1, "0")->Caption(), "IN 5-6");
  EXPECT_EQ(Route(3, 1, "1")->Hint(), "Monitor IN 15-16 (An/Aus)");
  EXPECT_EQ(Route(3, 1, "OnRec")->Hint(), "Monitor bei Record (An/Aus)");
  EXPECT_EQ(Route(3, 1, "OnPunch")->Hint(), "Monitor bei Punch In (An/Aus)");
  EXPECT_EQ(Fader(15)->LinkCheck, Find<TCheckBox>("chkLink1516"));
  EXPECT_EQ(Find<TCheckBox>("chkLink1516")->Hint(), "Verbinde/Trenne Fader 15-16");
  EXPECT_EQ(Mute(16)->Parent()->Tag(), 3);
  EXPECT_EQ(mixer->chkPunchMode->Hint(), "Zeige/Verdecke PunchIn Mon. Bereich");
  // Only the design's header says "Monitoring".
  int headers = 0;
  for (int i = 0; i < mixer->ComponentCount(); ++i)
    if (auto* label = dynamic_cast<TLabel*>(mixer->Components(i)))
      headers += label->Caption() == "Monitoring";
  EXPECT_EQ(headers, 1);

  // Every output pair meters and tells the window of its volume, mute and
  // monitor changes; no input is open.
  TCardDump card = S().Dump();
  for (int c = 0; c < 4; ++c)
    for (int p = 0; p < 2; ++p) {
      const TPairDump& out = card.Output(c, p);
      EXPECT_TRUE(out.Metering) << c << p;
      ASSERT_EQ(out.Notes.size(), 3u) << c << p;
      uint32_t param = uint32_t(c) << 16 | uint32_t(p);
      EXPECT_EQ(out.Notes[0].Mask, NOTIFY_VOLUME);
      EXPECT_EQ(out.Notes[0].Message, UM_VOLUME_CHANGED);
      EXPECT_EQ(out.Notes[1].Mask, NOTIFY_MUTE);
      EXPECT_EQ(out.Notes[1].Message, UM_MUTE_CHANGED);
      EXPECT_EQ(out.Notes[2].Mask, NOTIFY_MONITOR);
      EXPECT_EQ(out.Notes[2].Message, UM_MONITOR_CHANGED);
      for (const TNoteDump& note : out.Notes)
        EXPECT_EQ(note.Param, param);
      EXPECT_FALSE(card.Input(c, p).Metering);
    }
  EXPECT_EQ(card.OpenHandles, 16);

  // The system menu lists the left column of boxes, then the right.
  HMENU menu = GetSystemMenu(mixer->Handle(), FALSE);
  std::vector<std::string> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[64] = "";
    GetMenuStringA(menu, GetMenuItemID(menu, i), text, sizeof text, MF_BYCOMMAND);
    if (*text)
      items.push_back(text);
  }
  std::vector<std::string> expected = {
      "&Monitoring",    "&PunchIn Mon.", "&Level", "&Fader", " Fenstersteuerung anzeigen",
      " Tips anzeigen", " Info..."};
  ASSERT_GE(items.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(items.end() - long(expected.size()), items.end()), expected);

  SetWindowPos(mixer->Handle(), HWND_TOP, 0, 0, 2000, 2000, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(mixer->Width(), 4 * 162 + 27);
  EXPECT_EQ(mixer->Height(), 559);
}

// A screen reader knows every control that takes the focus by a name of
// its own that says what it acts on (the routing buttons their output pair
// and card), reads the faders off their scale, and lists no label but the
// section's header.
TEST_F(OutputMixerTest, AScreenReaderKnowsEachControlByWhatItActsOn) {
  Open("cards = 4\n");
  std::set<std::string> names;
  std::vector<std::string> labels;
  for (uint64_t id : frmAnalogOut->AccessibleControls()) {
    TAccessibleNode node;
    ASSERT_TRUE(frmAnalogOut->DescribeAccessible(id, node));
    if (node.Role == TAccessibleRole::Label)
      labels.push_back(node.Name);
    if (node.Focusable) {
      EXPECT_TRUE(names.insert(node.Name).second) << node.Name;
    }
  }
  EXPECT_EQ(labels, std::vector<std::string>{"Monitoring"});
  struct TCase {
    TControl* Control;
    TAccessibleRole Role;
    const char* Name;
  } cases[] = {
      {Route(3, 1, "1"), TAccessibleRole::ToggleButton, "IN 15-16 auf Ausgang 15-16, Karte 4"},
      {Route(0, 0, "0"), TAccessibleRole::ToggleButton, "IN 1-2 auf Ausgang 1-2, Karte 1"},
      {Route(1, 0, "OnRec"), TAccessibleRole::ToggleButton, "OnRec Ausgang 5-6, Karte 2"},
      {Route(2, 1, "OnPunch"), TAccessibleRole::ToggleButton, "OnPunch Ausgang 11-12, Karte 3"},
      {Mute(16), TAccessibleRole::ToggleButton, "Stummschaltung Kanal 16 An/Aus"},
      {Fader(15), TAccessibleRole::Slider, "Fader Kanal 16"}};
  for (const TCase& c : cases) {
    TAccessibleNode node;
    ASSERT_TRUE(frmAnalogOut->DescribeAccessible(c.Control->AccessibleId(), node));
    EXPECT_EQ(node.Role, c.Role) << c.Name;
    EXPECT_EQ(node.Name, c.Name);
  }
  TAccessibleNode fader;
  ASSERT_TRUE(frmAnalogOut->DescribeAccessible(Fader(15)->AccessibleId(), fader));
  EXPECT_EQ(fader.ValueText, "0 dB");
  EXPECT_EQ(fader.Minimum, -60);
  Fader(15)->SetPosition(4);
  ASSERT_TRUE(frmAnalogOut->DescribeAccessible(Fader(15)->AccessibleId(), fader));
  EXPECT_EQ(fader.ValueText, "\u221260 dB");
}

// The routing section is one grey, the panels of every card's output pairs
// included, as the window paints it: beside the buttons and between the
// panels alike.
TEST_F(OutputMixerTest, TheRoutingPanelsOfEveryCardPaintTheSectionsColour) {
  Open();
  TfrmAnalogOut* mixer = frmAnalogOut;
  SetWindowPos(mixer->Handle(), HWND_TOP, 0, 0, 2000, 2000, SWP_NOMOVE | SWP_NOZORDER);
  TBitmapCanvas canvas(mixer->Width(), mixer->Height());
  mixer->PaintWindow(canvas);
  const TColor section = 13290186;
  TRect client = mixer->ClientBounds();
  auto at = [&](TControl* control, int x, int y) {
    TPoint o = control->OriginIn(mixer);
    return canvas.Pixel(client.Left + o.X + x, client.Top + o.Y + y);
  };
  EXPECT_EQ(at(Find<TPanel>("pnPlaybackSel"), 80, 30), section);
  for (int c = 0; c < 2; ++c)
    for (int p = 0; p < 2; ++p) {
      TPanel* panel = mixer->FindRoutePanel(c, p);
      ASSERT_NE(panel, nullptr);
      EXPECT_EQ(at(panel, panel->Width() - 4, 8), section) << c << p;
    }
}

TEST_F(OutputMixerTest, VolumesMutesAndLinksReachTheCard) {
  Open();
  EXPECT_EQ(Fader(2)->Position(), 127);
  // Linked, both halves follow; the faders stop at 4.
  DragFader(2, 30);
  int moved = Fader(2)->Position();
  EXPECT_LT(moved, 127);
  EXPECT_EQ(Fader(3)->Position(), moved);
  EXPECT_EQ(S().Dump().Output(0, 1).Volume, VolumeWord(moved, moved));
  DragFader(0, 200);
  EXPECT_EQ(Fader(0)->Position(), 4);
  EXPECT_EQ(S().Dump().Output(0, 0).Volume, 0x08000800u);

  // Unlinked, only the right half follows the right fader.
  S().Click(Find<TCheckBox>("chkLink34"));
  DragFader(3, -12);
  int right = Fader(3)->Position();
  EXPECT_GT(right, moved);
  EXPECT_EQ(S().Dump().Output(0, 1).Volume, VolumeWord(moved, right));

  S().Click(Mute(4));
  EXPECT_EQ(S().Dump().Output(0, 1).Mute, 0xFFFF0000u);
  S().Click(Mute(1));
  EXPECT_EQ(S().Dump().Output(0, 0).Mute, 0x0000FFFFu);
  ScrollToCard(1);
  S().Click(Mute(7));
  EXPECT_EQ(S().Dump().Output(1, 1).Mute, 0x0000FFFFu);
  EXPECT_EQ(S().Dump().Output(0, 1).Mute, 0xFFFF0000u);
}

// What another program sets moves exactly the controls it concerns, and
// nothing goes back: values no control could make stay at the card.
TEST_F(OutputMixerTest, AnotherProgramsChangesShowAtOnceAndGoNowhere) {
  Open();
  std::vector<int> before;
  for (int n = 0; n < 8; ++n)
    before.push_back(Fader(n)->Position());
  ASSERT_EQ(S().Sim({"volume", "1", "2", "0xC0010600"}), 0);
  ASSERT_TRUE(S().WaitFor([&] { return Fader(2)->Position() == 4; }));
  EXPECT_EQ(Fader(3)->Position(), 0xC001 >> 9);
  for (int n : {0, 1, 4, 5, 6, 7})
    EXPECT_EQ(Fader(n)->Position(), before[size_t(n)]) << n;

  ASSERT_EQ(S().Sim({"mute", "out", "2", "1", "0x00010000"}), 0);
  ASSERT_TRUE(S().WaitFor([&] { return Mute(6)->Down(); }));
  for (int n : {1, 2, 3, 4, 5, 7, 8})
    EXPECT_FALSE(Mute(n)->Down()) << n;

  // Inputs 3-4 on outputs 1-2, armed for punch-in (with a flag byte the
  // window itself would write as 1).
  ASSERT_EQ(S().Sim({"monitor", "1", "1", "0x00010500"}), 0);
  ASSERT_TRUE(S().WaitFor([&] { return Route(0, 0, "1")->Down(); }));
  EXPECT_FALSE(Route(0, 0, "0")->Down());
  EXPECT_TRUE(Route(0, 0, "OnPunch")->Down());
  EXPECT_EQ(Route(0, 0, "1")->Font()->Color(), Purple);
  EXPECT_EQ(Route(0, 0, "1")->Hint(), "Monitor IN 3-4 bei Punch In (An/Aus)");
  EXPECT_EQ(frmAnalogOut->MonitorWordOf(0), 0x00010100u);

  TCardDump card = S().Dump();
  EXPECT_EQ(card.Output(0, 1).Volume, 0xC0010600u);
  EXPECT_EQ(card.Output(1, 0).Mute, 0x00010000u);
  EXPECT_EQ(card.Output(0, 0).Monitor, 0x00010500u);
  // The window waits for the punch-in of inputs 3-4.
  ASSERT_EQ(card.Input(0, 1).Notes.size(), 1u);
  EXPECT_EQ(card.Input(0, 1).Notes[0].Mask, NOTIFY_RECORD);
  EXPECT_EQ(card.Input(0, 1).Notes[0].Message, UM_RECORD_EVENT);
  EXPECT_EQ(card.Input(0, 1).Notes[0].Param, 0u);

  // No monitoring any more: every routing button goes up, the input is let
  // go.
  ASSERT_EQ(S().Sim({"monitor", "1", "1", "0xFFFF0000"}), 0);
  ASSERT_TRUE(S().WaitFor([&] { return !Route(0, 0, "1")->Down(); }));
  EXPECT_FALSE(Route(0, 0, "OnPunch")->Down());
  card = S().Dump();
  EXPECT_TRUE(card.Input(0, 1).Notes.empty());
  EXPECT_EQ(card.OpenHandles, 8);
  EXPECT_EQ(card.Output(0, 0).Monitor, 0xFFFF0000u);
}

TEST_F(OutputMixerTest, ASourceButtonPlaysTheInputOnTheOutputAndMetersIt) {
  Open();
  for (const char* channel : {"1", "2"})
    ASSERT_EQ(S().Sim({"playback", "1", channel, "0"}), 0);
  for (const char* channel : {"3", "4"})
    ASSERT_EQ(S().Sim({"signal", "1", channel, "32767"}), 0);

  S().Click(Route(0, 0, "1"));
  TCardDump card = S().Dump();
  EXPECT_EQ(card.Output(0, 0).Monitor, 0x00010000u);
  EXPECT_TRUE(card.Output(0, 0).Routed);
  EXPECT_FALSE(card.Output(0, 0).Metering);
  EXPECT_TRUE(card.Input(0, 1).Metering);
  EXPECT_EQ(card.OpenHandles, 10);
  EXPECT_EQ(Route(0, 0, "1")->Font()->Color(), Blue);
  // The output's meters show the input's full scale.
  EXPECT_TRUE(Lit("Meter1"));
  EXPECT_TRUE(Lit("Meter2"));

  // The other input pair: the first is let go.
  S().Click(Route(0, 0, "0"));
  EXPECT_FALSE(Route(0, 0, "1")->Down());
  EXPECT_EQ(Route(0, 0, "1")->Font()->Color(), clBtnText);
  card = S().Dump();
  EXPECT_EQ(card.Output(0, 0).Monitor, 0x00000000u);
  EXPECT_TRUE(card.Input(0, 0).Metering);
  EXPECT_FALSE(card.Input(0, 1).Metering);
  EXPECT_EQ(card.OpenHandles, 10);

  // Released, the output plays and meters itself again.
  S().Click(Route(0, 0, "0"));
  card = S().Dump();
  EXPECT_EQ(card.Output(0, 0).Monitor, 0xFFFF0000u);
  EXPECT_TRUE(card.Output(0, 0).Metering);
  EXPECT_FALSE(card.Input(0, 0).Metering);
  EXPECT_EQ(card.OpenHandles, 8);
}

// The routing buttons are focus stops too, before the strips; Space
// presses a focused one as a click does.
TEST_F(OutputMixerTest, RoutingButtonsWorkFromTheKeyboard) {
  Open();
  TfrmAnalogOut* mixer = frmAnalogOut;
  mixer->SetActiveControl(nullptr);
  S().Key(mixer, VK_TAB);
  EXPECT_EQ(mixer->ActiveControl(), Route(0, 0, "0"));
  S().Key(mixer, VK_SPACE);
  EXPECT_EQ(S().Dump().Output(0, 0).Monitor, 0x00000000u);
  S().Key(mixer, VK_TAB);
  S().Key(mixer, VK_TAB);
  EXPECT_EQ(mixer->ActiveControl(), Route(0, 0, "OnRec"));
  S().Key(mixer, VK_SPACE);
  EXPECT_EQ(S().Dump().Output(0, 0).Monitor, 0x00000001u);
  EXPECT_TRUE(Route(0, 0, "OnRec")->Down());
  // The hidden OnPunch is passed over.
  S().Key(mixer, VK_TAB);
  EXPECT_EQ(mixer->ActiveControl(), Route(0, 1, "0"));
}

// Peaks that cannot be read leave a pair's meters to fall: the buffer then
// holds another pair's peaks, which are not this pair's to show.
TEST_F(OutputMixerTest, MetersWhosePeaksCannotBeReadFall) {
  Open();
  ASSERT_EQ(S().Sim({"playback", "1", "1", "32767"}), 0);
  ASSERT_TRUE(Lit("Meter1"));
  ASSERT_EQ(S().Box().Stop().ExitCode, 0);
  TLevelMeter* meter = Find<TLevelMeter>("Meter1");
  EXPECT_TRUE(S().WaitFor([&] { return meter->LitIndex() < 10; }));
}

TEST_F(OutputMixerTest, ArmedRoutingGoesLiveWhileTheInputRecordsOrPunchesIn) {
  Open();
  TfrmAnalogOut* mixer = frmAnalogOut;
  // Armed without a source: nothing to wait for, the output meters itself.
  S().Click(Route(0, 0, "OnRec"));
  TCardDump card = S().Dump();
  EXPECT_EQ(card.Output(0, 0).Monitor, 0xFFFF0001u);
  EXPECT_TRUE(card.Output(0, 0).Metering);
  EXPECT_TRUE(card.Input(0, 0).Notes.empty());
  EXPECT_EQ(card.OpenHandles, 8);

  // Outputs 1-2 play inputs 1-2 while they record.
  S().Click(Route(0, 0, "0"));
  card = S().Dump();
  EXPECT_EQ(card.Output(0, 0).Monitor, 0x00000001u);
  EXPECT_FALSE(card.Output(0, 0).Routed);
  EXPECT_TRUE(card.Output(0, 0).Metering);
  ASSERT_EQ(card.Input(0, 0).Notes.size(), 1u);
  EXPECT_EQ(card.Input(0, 0).Notes[0].Param, 0u);
  EXPECT_EQ(Route(0, 0, "0")->Font()->Color(), Red);
  EXPECT_EQ(Route(0, 0, "OnRec")->Font()->Color(), Red);
  EXPECT_EQ(Route(0, 0, "0")->Hint(), "Monitor IN 1-2 bei Record (An/Aus)");

  // Outputs 3-4 play inputs 3-4 while they punch in.
  S().Click(mixer->chkPunchMode);
  ASSERT_TRUE(Route(0, 1, "OnPunch")->Visible());
  S().Click(Route(0, 1, "1"));
  S().Click(Route(0, 1, "OnPunch"));
  EXPECT_EQ(S().Dump().Output(0, 1).Monitor, 0x00010100u);
  EXPECT_EQ(Route(0, 1, "1")->Font()->Color(), Purple);

  // Recording: live, dark red, the meters on the input; nothing is sent.
  ASSERT_EQ(S().Sim({"event", "1", "1", "0x04"}), 0);
  ASSERT_TRUE(S().WaitFor([&] { return Route(0, 0, "0")->Font()->Color() == DarkRed; }));
  EXPECT_EQ(Route(0, 0, "OnRec")->Font()->Color(), DarkRed);
  EXPECT_EQ(mixer->MonitorWordOf(0), 0x00000000u);
  card = S().Dump();
  EXPECT_EQ(card.Output(0, 0).Monitor, 0x00000001u);
  EXPECT_TRUE(card.Output(0, 0).Routed);
  EXPECT_FALSE(card.Output(0, 0).Metering);
  EXPECT_TRUE(card.Input(0, 0).Metering);

  // An event to ignore changes nothing; inputs 3-4 punching in makes the
  // other pair live (and tells that the first event has been handled).
  ASSERT_EQ(S().Sim({"event", "1", "1", "0x100"}), 0);
  ASSERT_EQ(S().Sim({"event", "1", "2", "0x40"}), 0);
  ASSERT_TRUE(S().WaitFor([&] { return Route(0, 1, "1")->Font()->Color() == DarkRed; }));
  EXPECT_EQ(Route(0, 0, "0")->Font()->Color(), DarkRed);
  EXPECT_EQ(mixer->MonitorWordOf(0), 0x00000000u);
  EXPECT_EQ(mixer->MonitorWordOf(1), 0x00010000u);

  // Recording stops: waiting again, the meters back on the output.
  ASSERT_EQ(S().Sim({"event", "1", "1", "0"}), 0);
  ASSERT_TRUE(S().WaitFor([&] { return Route(0, 0, "0")->Font()->Color() == Red; }));
  EXPECT_EQ(mixer->MonitorWordOf(0), 0x00000001u);
  card = S().Dump();
  EXPECT_EQ(card.Output(0, 0).Monitor, 0x00000001u);
  EXPECT_TRUE(card.Output(0, 0).Metering);
  EXPECT_FALSE(card.Input(0, 0).Metering);

  // Releasing OnPunch while live: always routed, blue, the meters stay on
  // the input.
  S().Click(Route(0, 1, "OnPunch"));
  EXPECT_EQ(Route(0, 1, "1")->Font()->Color(), Blue);
  EXPECT_EQ(Route(0, 1, "OnPunch")->Font()->Color(), clBtnText);
  card = S().Dump();
  EXPECT_EQ(card.Output(0, 1).Monitor, 0x00010000u);
  EXPECT_TRUE(card.Output(0, 1).Routed);
  EXPECT_TRUE(card.Input(0, 1).Metering);

  // OnPunch on the armed pair moves it from recording to punch-in.
  S().Click(Route(0, 0, "OnPunch"));
  EXPECT_FALSE(Route(0, 0, "OnRec")->Down());
  EXPECT_EQ(Route(0, 0, "OnRec")->Font()->Color(), clBtnText);
  EXPECT_EQ(S().Dump().Output(0, 0).Monitor, 0x00000100u);
}

// Opened while the input its armed routing monitors records, the window
// shows the routing live, as the card plays it: dark red, the meters on
// the input.
TEST_F(OutputMixerTest, OpenedWhileTheArmedInputRecordsItShowsTheRoutingLive) {
  Session = std::make_unique<TManagerSession>();
  ASSERT_TRUE(S().Start());
  ASSERT_TRUE(S().OpenControlWindow());
  ASSERT_EQ(S().Sim({"monitor", "1", "1", "0x00000001"}), 0);
  ASSERT_EQ(S().Sim({"event", "1", "1", "0x04"}), 0);
  OpenMixer();
  ASSERT_TRUE(S().WaitFor([&] { return Route(0, 0, "0")->Font()->Color() == DarkRed; }));
  EXPECT_EQ(Route(0, 0, "OnRec")->Font()->Color(), DarkRed);
  EXPECT_EQ(frmAnalogOut->MonitorWordOf(0), 0x00000000u);
  TCardDump card = S().Dump();
  EXPECT_EQ(card.Output(0, 0).Monitor, 0x00000001u) << "nothing sent back";
  EXPECT_TRUE(card.Output(0, 0).Routed);
  EXPECT_FALSE(card.Output(0, 0).Metering);
  EXPECT_TRUE(card.Input(0, 0).Metering);
}

// Another program moves the monitoring of outputs 1-2 while inputs 1-2
// record: from inputs 1-2 armed to inputs 3-4 armed and back, inputs 1-2
// stopping meanwhile. The window shows each armed source as the card plays
// it.
TEST_F(OutputMixerTest, TheMonitoringMovedWhileInputsRecordShowsWhatTheCardPlays) {
  Open();
  TfrmAnalogOut* mixer = frmAnalogOut;
  auto routed = [&] { return S().Dump().Output(0, 0).Routed; };
  ASSERT_EQ(S().Sim({"monitor", "1", "1", "0x00000001"}), 0);
  ASSERT_TRUE(S().WaitFor([&] { return Route(0, 0, "0")->Font()->Color() == Red; }));
  ASSERT_EQ(S().Sim({"event", "1", "1", "0x04"}), 0);
  ASSERT_TRUE(S().WaitFor([&] { return Route(0, 0, "0")->Font()->Color() == DarkRed; }));
  EXPECT_TRUE(routed());

  ASSERT_EQ(S().Sim({"monitor", "1", "1", "0x00010001"}), 0);
  ASSERT_TRUE(S().WaitFor([&] { return Route(0, 0, "1")->Down(); }));
  EXPECT_TRUE(S().WaitFor([&] { return Route(0, 0, "1")->Font()->Color() == Red; }));
  EXPECT_EQ(Route(0, 0, "OnRec")->Font()->Color(), Red);
  EXPECT_FALSE(routed());

  ASSERT_EQ(S().Sim({"event", "1", "1", "0x00"}), 0);
  ASSERT_EQ(S().Sim({"monitor", "1", "1", "0x00000001"}), 0);
  ASSERT_TRUE(S().WaitFor([&] { return Route(0, 0, "0")->Down(); }));
  EXPECT_TRUE(S().WaitFor([&] { return Route(0, 0, "0")->Font()->Color() == Red; }));
  EXPECT_EQ(Route(0, 0, "OnRec")->Font()->Color(), Red);
  EXPECT_EQ(mixer->MonitorWordOf(0), 0x00000001u);
  TCardDump card = S().Dump();
  EXPECT_FALSE(card.Output(0, 0).Routed);
  EXPECT_TRUE(card.Output(0, 0).Metering);
  EXPECT_FALSE(card.Input(0, 0).Metering);
  ASSERT_EQ(card.Input(0, 0).Notes.size(), 1u);
  EXPECT_TRUE(card.Input(0, 1).Notes.empty());
}

// The card stopped and started again under the open window: the window
// follows the new card as it followed the old one. It shows the new card's
// values, meters, and hears another program's changes and the recording of
// the input it monitors.
TEST_F(OutputMixerTest, ACardStartedAgainUnderTheWindowIsFollowedAsBefore) {
  Open();
  ASSERT_EQ(S().Sim({"volume", "1", "1", "0x20002000"}), 0);
  ASSERT_TRUE(S().WaitFor([&] { return Fader(0)->Position() == 0x2000 >> 9; }));
  ASSERT_EQ(S().Box().Stop().ExitCode, 0);
  ASSERT_EQ(S().Box().Start().ExitCode, 0);

  ASSERT_TRUE(S().WaitFor([&] {
    TCardDump card = S().Dump();
    return card.OpenHandles == 8 && card.Output(1, 1).Notes.size() == 3 &&
           card.Output(1, 1).Metering &&
           Fader(0)->Position() == VolumeOf(card.Output(0, 0).Volume, false);
  }));
  ASSERT_EQ(S().Sim({"volume", "2", "2", "0x10001000"}), 0);
  EXPECT_TRUE(S().WaitFor([&] { return Fader(6)->Position() == 0x1000 >> 9; }));

  // Outputs 3-4 play inputs 3-4 while they record, as another program
  // sets it; the inputs record.
  ASSERT_EQ(S().Sim({"monitor", "1", "2", "0x00010001"}), 0);
  ASSERT_TRUE(S().WaitFor([&] { return Route(0, 1, "OnRec")->Down(); }));
  ASSERT_EQ(S().Sim({"event", "1", "2", "0x04"}), 0);
  EXPECT_TRUE(S().WaitFor([&] { return Route(0, 1, "1")->Font()->Color() == DarkRed; }));
  TCardDump card = S().Dump();
  EXPECT_TRUE(card.Output(0, 1).Routed);
  EXPECT_TRUE(card.Input(0, 1).Metering);
}

TEST_F(OutputMixerTest, ReopenedItShowsTheCardsRoutingAndSendsNothingBack) {
  Open();
  S().Click(Route(0, 0, "1"));
  CloseMixer();
  // Closed, the window lets everything go.
  TCardDump card = S().Dump();
  EXPECT_EQ(card.OpenHandles, 0);
  EXPECT_FALSE(card.Output(0, 0).Metering);
  EXPECT_EQ(card.Output(0, 0).Monitor, 0x00010000u);

  // Set meanwhile: inputs 1-2 on outputs 3-4 armed for punch-in (with a
  // flag byte the window would write as 1), inputs 7-8 on outputs 5-6.
  ASSERT_EQ(S().Sim({"monitor", "1", "2", "0x00000200"}), 0);
  ASSERT_EQ(S().Sim({"monitor", "2", "1", "0x00010000"}), 0);
  OpenMixer();
  EXPECT_TRUE(Route(0, 0, "1")->Down());
  EXPECT_EQ(Route(0, 0, "1")->Font()->Color(), Blue);
  EXPECT_TRUE(Route(0, 1, "0")->Down());
  EXPECT_TRUE(Route(0, 1, "OnPunch")->Down());
  EXPECT_FALSE(Route(0, 1, "OnPunch")->Visible());
  EXPECT_EQ(Route(0, 1, "0")->Font()->Color(), Purple);
  EXPECT_EQ(Route(1, 0, "1")->Caption(), "IN 7-8");
  EXPECT_TRUE(Route(1, 0, "1")->Down());
  EXPECT_FALSE(Route(1, 1, "0")->Down());
  card = S().Dump();
  EXPECT_EQ(card.Output(0, 1).Monitor, 0x00000200u);
  EXPECT_EQ(card.Output(1, 0).Monitor, 0x00010000u);
  EXPECT_EQ(card.Output(0, 0).Monitor, 0x00010000u);
  ASSERT_EQ(card.Input(0, 0).Notes.size(), 1u);
  EXPECT_EQ(card.Input(0, 0).Notes[0].Param, 1u);
  EXPECT_TRUE(card.Input(1, 1).Metering);
  EXPECT_EQ(card.OpenHandles, 8 + 3 * 2);

  // Its own close removes the record notification and frees the window.
  TWeakRef<TfrmAnalogOut> mixer(frmAnalogOut);
  S().SystemCommand(frmAnalogOut, SC_CLOSE);
  EXPECT_TRUE(S().WaitFor([&] { return !mixer; }));
  EXPECT_FALSE(MixControlWnd->chkAnalogOutputs->Checked());
  card = S().Dump();
  EXPECT_TRUE(card.Input(0, 0).Notes.empty());
  EXPECT_EQ(card.OpenHandles, 0);
}

TEST_F(OutputMixerTest, SectionsAndPunchInButtonsTakeTheWindowsHeightWithThem) {
  Open();
  TfrmAnalogOut* mixer = frmAnalogOut;
  S().Click(Route(0, 1, "0"));
  EXPECT_EQ(mixer->Height(), 559);

  // The routing section goes, the routing stays.
  S().Click(mixer->chkPlaybackSel);
  EXPECT_EQ(mixer->Height(), 559 - 53 - 20);
  EXPECT_EQ(Find<TPanel>("pnMeters")->Top(), 2);
  EXPECT_FALSE(mixer->chkPunchMode->Enabled());
  EXPECT_EQ(S().Dump().Output(0, 1).Monitor, 0x00000000u);

  // Punch-in shown while the section is hidden: only the panels grow.
  S().SystemCommand(mixer, SysMenuCommand(mixer->chkPunchMode));
  EXPECT_TRUE(mixer->chkPunchMode->Checked());
  EXPECT_EQ(mixer->Height(), 559 - 53 - 20);
  EXPECT_EQ(mixer->FindRoutePanel(1, 1)->Height(), 70);
  EXPECT_TRUE(Route(1, 1, "OnPunch")->Visible());

  S().Click(mixer->chkPlaybackSel);
  EXPECT_EQ(mixer->Height(), 559 + 17);
  EXPECT_EQ(Find<TPanel>("pnMeters")->Top(), 72);
  EXPECT_TRUE(mixer->chkPunchMode->Enabled());
  S().Click(mixer->chkPunchMode);
  EXPECT_EQ(mixer->Height(), 559);
  EXPECT_FALSE(Route(0, 0, "OnPunch")->Visible());
  EXPECT_EQ(mixer->FindRoutePanel(0, 0)->Height(), 53);

  // With no section left the ground goes too.
  S().Click(mixer->chkPeakMeter);
  S().Click(mixer->chkSlider);
  S().Click(mixer->chkPlaybackSel);
  EXPECT_FALSE(mixer->pnGround->Visible());
  EXPECT_EQ(mixer->Height(), 559 - 481);
  EXPECT_EQ(mixer->TrackedHeight(), mixer->Height());
  S().Click(mixer->chkSlider);
  EXPECT_TRUE(mixer->pnGround->Visible());
  EXPECT_EQ(mixer->Height(), 559 - 53 - 20 - 185);

  // Closing the control window saves the layout, closes the mixer, and
  // opening it again brings both back as they were.
  ScrollToCard(1);
  S().Click(Find<TCheckBox>("chkLink78"));
  S().SystemCommand(MixControlWnd, SC_CLOSE);
  EXPECT_EQ(frmAnalogOut, nullptr);
  std::string layout = S().LayoutFile();
  EXPECT_NE(layout.find("[Tarvo 4-M Outputs]\r\nchkLink12=1\r\nchkLink34=1\r\npnChecks=1\r\n"
                        "chkPlaybackSel=0\r\nchkPeakMeter=0\r\nchkSlider=1\r\nchkPunchMode=0\r\n"
                        "chkLink56=1\r\nchkLink78=0\r\nTop="),
            std::string::npos)
      << layout;
  ASSERT_TRUE(S().OpenControlWindow());
  ASSERT_NE(frmAnalogOut, nullptr);
  mixer = frmAnalogOut;
  EXPECT_FALSE(mixer->chkPlaybackSel->Checked());
  EXPECT_FALSE(mixer->chkPeakMeter->Checked());
  EXPECT_FALSE(Find<TCheckBox>("chkLink78")->Checked());
  EXPECT_EQ(mixer->Height(), 559 - 53 - 20 - 185);
  EXPECT_TRUE(Route(0, 1, "0")->Down());
  EXPECT_FALSE(S().Dump().Output(0, 0).Metering);
}

} // namespace
