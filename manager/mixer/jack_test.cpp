// The mixers against a card on a JACK server of the test's own: the
// monitoring the output mixer's buttons set up acts on the real samples, the
// input mixer's meter shows a tone the test client plays, and a server that
// goes away and comes back leaves the manager at work.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "manager/controls/designs.h"
#include "manager/driver/drvcmd.h"
#include "manager/mixer/Ainp.h"
#include "manager/mixer/Aout.h"
#include "manager/shell/Mixctrl.h"
#include "manager/testing/desktop.h"
#include "manager/testing/session.h"
#include "platform/winmm/drvmsgs.h"
#include "sim/testing/jack.h"

namespace {

using namespace std::chrono_literals;

constexpr TColor DarkRed = 0x0000A8;
constexpr TColor Red = 0x0000FF;
const std::string Card = "Tarvo4-M #1:";

class ManagerOnJackTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!OnPath("jackd"))
      GTEST_SKIP() << "jackd is needed (scripts/deps.sh installs jackd2)";
    Server = std::make_unique<TJackServer>();
    ASSERT_TRUE(Server->Up()) << "jackd did not start";
    Session = std::make_unique<TManagerSession>("engine = jack\njack.server = " + Server->Name() +
                                                "\ncards = 1\n");
    ASSERT_TRUE(Session->Start());
    ASSERT_TRUE(Session->OpenControlWindow());
    Client = std::make_unique<TJackTestClient>(Server->Name());
    ASSERT_TRUE(Client->Ready());
  }

  void Connect(const std::string& from, const std::string& to) {
    ASSERT_TRUE(Client->Connect(from, to)) << from << " -> " << to;
  }
  // Whether the recorder's first input settles at the sample, while the
  // manager handles its messages.
  bool Settles(float sample) {
    return Session->WaitFor([&] { return std::fabs(Client->LastSample(0) - sample) < 1e-6f; }, 30s);
  }

  TSpeedButton* Route(const std::string& which) {
    TPanel* panel = frmAnalogOut->FindRoutePanel(0, 0);
    for (int i = 0; i < panel->ControlCount(); ++i)
      if (auto* b = dynamic_cast<TSpeedButton*>(panel->Controls(i)); b && b->Caption() == which)
        return b;
    throw std::runtime_error("no routing button " + which);
  }

  TManagerSession& S() { return *Session; }

  // Destroyed in this order: the client, the manager and its card, the
  // server.
  std::unique_ptr<TJackServer> Server;
  std::unique_ptr<TManagerSession> Session;
  std::unique_ptr<TJackTestClient> Client;
};

// IN 1-2 with OnRec pressed: outputs 1-2 play their playback until inputs
// 1-2 record (the transport rolls and rec_1 is connected), then the input,
// in the cycle it came in, and the window shows the routing live.
TEST_F(ManagerOnJackTest, ASourceButtonRoutesTheInputOnlyWhileTheArmedInputRecords) {
  S().Click(MixControlWnd->chkAnalogOutputs);
  ASSERT_NE(frmAnalogOut, nullptr);
  Connect(Client->AudioOut(0), Card + "in_1");
  Connect(Client->AudioOut(2), Card + "play_1");
  Connect(Card + "out_1", Client->AudioIn(0));
  Client->PlayConstant(0, 0.5f);
  Client->PlayConstant(2, 0.25f);
  ASSERT_TRUE(Settles(0.25f));

  S().Click(Route("IN 1-2"));
  EXPECT_TRUE(Settles(0.5f)) << "routed always";
  S().Click(Route("OnRec"));
  EXPECT_TRUE(Settles(0.25f)) << "armed";
  Client->StartTransport();
  EXPECT_TRUE(Settles(0.25f)) << "rolling, but rec_1 is not connected";

  Connect(Card + "rec_1", Client->AudioIn(1));
  EXPECT_TRUE(Settles(0.5f)) << "recording";
  EXPECT_TRUE(S().WaitFor([&] { return Route("IN 1-2")->Font()->Color() == DarkRed; }));
  Client->PlayImpulse(0);
  ASSERT_TRUE(S().WaitFor([&] { return Client->ImpulseSeenAt(0) >= 0; }));
  EXPECT_EQ(Client->ImpulseSeenAt(0), Client->ImpulsePlayedAt()) << "in the same cycle";

  Client->PlayConstant(0, 0.5f);
  Client->StopTransport();
  EXPECT_TRUE(Settles(0.25f)) << "stopped";
  EXPECT_TRUE(S().WaitFor([&] { return Route("IN 1-2")->Font()->Color() == Red; }));
}

// The server goes and comes back, as when a musician restarts it: the card
// stays up for the driver meanwhile (the meters fall to silence), joins the
// server again by itself, and the tone passes with the gain the fader set;
// the manager is told of no failure.
TEST_F(ManagerOnJackTest, AServerThatGoesAwayAndComesBackLeavesTheManagerAtWork) {
  S().Click(MixControlWnd->chkAnalogInputs);
  ASSERT_NE(frmAnalogInp, nullptr);
  Connect(Client->AudioOut(0), Card + "in_1");
  Client->PlayConstant(0, 0.5f);
  TLevelMeter* meter = Designed<TLevelMeter>(frmAnalogInp, "Meter1");
  ASSERT_TRUE(S().WaitFor([&] { return meter->LitIndex() > 0; }));
  // The first pair's faders down, linked.
  TSlider* fader = Designed<TSlider>(frmAnalogInp, "Slider0");
  S().Drag(fader->Knob(), fader->Knob()->Width() / 2, fader->Knob()->Height() / 4, 40);
  int gain = fader->Position();
  ASSERT_LT(gain, 128);
  ASSERT_EQ(S().Dump().Input(0, 0).Gain, GainWord(gain, gain));

  auto joined = [&] {
    return S().Box().Run("tarvoxsim", {"dump"}).Out.find("\"joined\": true") != std::string::npos;
  };
  Client.reset();
  Server->Kill();
  EXPECT_TRUE(S().WaitFor([&] { return !joined(); }, 30s));
  EXPECT_TRUE(S().WaitFor([&] { return meter->LitIndex() == 0; }, 30s)) << "silence";
  int32_t states[5] = {};
  ASSERT_TRUE(SendDriverConfigCommand(CMD_GETSTATES, states, sizeof states));
  EXPECT_EQ(states[0], 1) << "the driver and its card are in order";

  ASSERT_TRUE(Server->Restart(256));
  ASSERT_TRUE(S().WaitFor(joined, 30s));
  Client = std::make_unique<TJackTestClient>(Server->Name());
  ASSERT_TRUE(Client->Ready());
  Connect(Client->AudioOut(0), Card + "in_1");
  Connect(Card + "rec_1", Client->AudioIn(0));
  Client->PlayConstant(0, 0.5f);
  EXPECT_TRUE(Settles(0.5f * float(gain) / 128));
  EXPECT_TRUE(S().WaitFor([&] { return meter->LitIndex() > 0; }, 30s)) << "lit again";
  EXPECT_TRUE(S().Boxes().empty()) << S().Boxes().front();
}

class InputMeterOnJackTest : public TDesktopTest {
protected:
  // The first meter of the input mixer (channel 1): 18 × 163 pixels at 21,
  // 17 of the window.
  static constexpr int MeterX = 21, MeterY = 17, MeterWidth = 18, MeterHeight = 163;

  // The manager on the card of the box, with the input mixer open: the
  // mixer's window.
  std::string OpenInputMixer(TSandbox& box) {
    Manager = box.Spawn("tarvox95", {}, Desktop());
    std::string control = ShowControlWindow(box);
    if (control.empty())
      return "";
    XDo("mousemove --window " + control + " 30 12 click 1");
    std::string mixer = FindWindow("^Tarvo 4-M Inputs$");
    return WaitForTrace(box, {"form-shown", "name=\"frmAnalogInp\""}) ? mixer : "";
  }

  // The top row of the meter that differs from the dark meter, once a level
  // shows and its held top stays; -1 when nothing lights.
  int TopLitRow(const std::string& mixer, const std::vector<uint32_t>& dark) {
    int top = -1;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    int steady = 0;
    while (steady < 5 && std::chrono::steady_clock::now() < deadline) {
      std::vector<uint32_t> now =
          GrabWindow(X.Display(), mixer, MeterX, MeterY, MeterWidth, MeterHeight);
      int row = -1;
      for (int y = 0; y < MeterHeight && row < 0 && now.size() == dark.size(); ++y)
        if (!std::equal(now.begin() + y * MeterWidth, now.begin() + (y + 1) * MeterWidth,
                        dark.begin() + y * MeterWidth))
          row = y;
      steady = row >= 0 && row == top ? steady + 1 : 0;
      top = row;
      std::this_thread::sleep_for(50ms);
    }
    return steady >= 5 ? top : -1;
  }

  std::unique_ptr<TBackground> Manager;
};

// A tone of half full scale into in_1 lights the input mixer's first meter
// as far as the signal model's level of 16384 does.
TEST_F(InputMeterOnJackTest, TheInputMixersMeterShowsATonesLevel) {
  if (!OnPath("jackd"))
    GTEST_SKIP() << "jackd is needed (scripts/deps.sh installs jackd2)";
  int modelTop;
  {
    TSandbox box;
    box.WriteMachine("cards = 1\n[card 1]\nsignal.1 = 0\n");
    ASSERT_EQ(box.Install().ExitCode, 0);
    ASSERT_EQ(box.Start().ExitCode, 0);
    std::string mixer = OpenInputMixer(box);
    ASSERT_FALSE(mixer.empty());
    std::this_thread::sleep_for(500ms);
    std::vector<uint32_t> dark =
        GrabWindow(X.Display(), mixer, MeterX, MeterY, MeterWidth, MeterHeight);
    ASSERT_FALSE(dark.empty());
    ASSERT_EQ(box.Run("tarvoxsim", {"signal", "1", "1", "16384"}).ExitCode, 0);
    modelTop = TopLitRow(mixer, dark);
    EndSession(*Manager);
  }
  ASSERT_GT(modelTop, 0) << "the level lights the meter, not to its top";

  TJackServer server;
  ASSERT_TRUE(server.Up());
  TSandbox box;
  box.WriteMachine("engine = jack\njack.server = " + server.Name() + "\ncards = 1\n");
  ASSERT_EQ(box.Install().ExitCode, 0);
  TRunResult started = box.Start();
  ASSERT_EQ(started.ExitCode, 0) << started.Err;
  TJackTestClient client(server.Name());
  ASSERT_TRUE(client.Ready());
  ASSERT_TRUE(client.Connect(client.AudioOut(0), Card + "in_1"));
  std::string mixer = OpenInputMixer(box);
  ASSERT_FALSE(mixer.empty());
  std::this_thread::sleep_for(500ms);
  std::vector<uint32_t> dark =
      GrabWindow(X.Display(), mixer, MeterX, MeterY, MeterWidth, MeterHeight);
  client.PlaySine(0, 0.5f, 1000);
  EXPECT_EQ(TopLitRow(mixer, dark), modelTop);
  EndSession(*Manager);
}

} // namespace
