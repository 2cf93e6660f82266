// The card on a JACK server of the test's own: known signals and MIDI go
// into the card's ports from the test client, and what comes out is read
// back, while "tarvoxsim" sets the card's words as another program.
#include "sim/card/client.h"
#include "sim/card/protocol.h"
#include "sim/testing/jack.h"
#include "sim/testing/sandbox.h"
#include "sim/testing/xserver.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const std::string Card = "Tarvo4-M #1:";

class JackCardTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!OnPath("jackd"))
      GTEST_SKIP() << "jackd is needed (scripts/deps.sh installs jackd2)";
    Server = std::make_unique<TJackServer>();
    ASSERT_TRUE(Server->Up()) << "jackd did not start";
    Box = std::make_unique<TSandbox>();
  }

  // The card on the test's server; more lines of its machine description.
  void StartCard(const std::string& machine = "cards = 1\n") {
    Box->WriteMachine("engine = jack\njack.server = " + Server->Name() + "\n" + machine);
    ASSERT_EQ(Box->Install().ExitCode, 0);
    TRunResult started = Box->Start();
    ASSERT_EQ(started.ExitCode, 0) << started.Err;
    Client = std::make_unique<TJackTestClient>(Server->Name());
    ASSERT_TRUE(Client->Ready());
  }

  void Connect(const std::string& from, const std::string& to) {
    ASSERT_TRUE(Client->Connect(from, to)) << from << " -> " << to;
  }

  void Sim(const std::vector<std::string>& args) {
    TRunResult r = Box->Run("tarvoxsim", args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  }

  // Whether the recorder's inputs settle at these samples.
  bool Settles(const std::vector<float>& samples) {
    return WaitUntil([&] {
      for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(Client->LastSample(int(i)) - samples[i]) > 1e-6f)
          return false;
      return true;
    });
  }
  std::string Samples() const {
    std::string text;
    for (int i = 0; i < TJackTestClient::AudioPorts; ++i)
      text += std::to_string(Client->LastSample(i)) + " ";
    return text;
  }

  // Whether the card's first input pair records, as "tarvoxsim dump" says.
  bool FirstPairRecords() {
    std::string dump = Box->Run("tarvoxsim", {"dump"}).Out;
    size_t at = dump.find("\"recording\": ");
    return at != std::string::npos && dump.compare(at + 13, 4, "true") == 0;
  }

  // Destroyed in this order: the client, the card, the server.
  std::unique_ptr<TJackServer> Server;
  std::unique_ptr<TSandbox> Box;
  std::unique_ptr<TJackTestClient> Client;
};

// The words scale each side by their halves: gain half / 0x8000 on the way
// in, volume half / 0xFE00 on the way out, 0 on a muted side.
TEST_F(JackCardTest, GainVolumeAndMuteScaleEverySample) {
  StartCard();
  Connect(Client->AudioOut(0), Card + "in_1");
  Connect(Client->AudioOut(1), Card + "in_2");
  Connect(Client->AudioOut(2), Card + "play_1");
  Connect(Client->AudioOut(3), Card + "play_2");
  Connect(Card + "rec_1", Client->AudioIn(0));
  Connect(Card + "rec_2", Client->AudioIn(1));
  Connect(Card + "out_1", Client->AudioIn(2));
  Connect(Card + "out_2", Client->AudioIn(3));
  Client->PlayConstant(0, 0.5f);
  Client->PlayConstant(1, -0.5f);
  Client->PlayConstant(2, 0.25f);
  Client->PlayConstant(3, -0.25f);

  struct TStep {
    std::vector<std::string> Command;
    std::vector<float> Samples; // rec_1, rec_2, out_1, out_2
  };
  const TStep steps[] = {
      {{}, {0.5f, -0.5f, 0.25f, -0.25f}}, // gain 128 and volume 127 are unity
      {{"gain", "1", "1", "0x40008000"}, {0.5f, -0.25f, 0.25f, -0.25f}},
      {{"gain", "1", "1", "0xA4001F00"}, {0.5f * 31 / 128, -0.5f * 164 / 128, 0.25f, -0.25f}},
      {{"volume", "1", "1", "0x7F000800"}, {0.5f * 31 / 128, -0.640625f, 0.25f * 4 / 127, -0.125f}},
      {{"mute", "out", "1", "1", "0xFFFF0000"}, {0.5f * 31 / 128, -0.640625f, 0.25f * 4 / 127, 0}},
      {{"mute", "in", "1", "1", "0x0000FFFF"}, {0, -0.640625f, 0.25f * 4 / 127, 0}},
      {{"mute", "out", "1", "1", "0"}, {0, -0.640625f, 0.25f * 4 / 127, -0.125f}},
  };
  for (const TStep& step : steps) {
    if (!step.Command.empty())
      Sim(step.Command);
    EXPECT_TRUE(Settles(step.Samples))
        << (step.Command.empty() ? "" : step.Command.back()) << ": " << Samples();
  }
}

// An input monitored on an output pair leaves in the cycle it came in: an
// impulse arrives through the card at the frame it arrives directly.
TEST_F(JackCardTest, MonitoringAddsNoLatency) {
  StartCard();
  Sim({"monitor", "1", "1", "0x00000000"}); // inputs 1-2, always
  Connect(Client->AudioOut(0), Card + "in_1");
  Connect(Card + "out_1", Client->AudioIn(0));
  Connect(Client->AudioOut(0), Client->AudioIn(1));
  // Once the graph runs with its connections.
  Client->PlayConstant(0, 0.25f);
  ASSERT_TRUE(Settles({0.25f, 0.25f}));
  Client->PlayImpulse(0);
  ASSERT_TRUE(WaitUntil([&] { return Client->ImpulseSeenAt(0) >= 0; }));
  int64_t played = Client->ImpulsePlayedAt();
  ASSERT_GE(played, 0);
  EXPECT_EQ(Client->ImpulseSeenAt(1) - played, 0) << "directly";
  EXPECT_EQ(Client->ImpulseSeenAt(0) - played, 0) << "through the card";
  RecordProperty("monitoring_latency_frames", int(Client->ImpulseSeenAt(0) - played));
}

// A pair records while the transport rolls and one of its record ports is
// connected; armed OnRec, its output then plays the input. Punching in
// still comes from "tarvoxsim event".
TEST_F(JackCardTest, RecordsWhileTheTransportRollsAndARecordPortIsConnected) {
  StartCard();
  Sim({"monitor", "1", "1", "0x00000001"}); // inputs 1-2 on record
  Connect(Client->AudioOut(0), Card + "in_1");
  Connect(Client->AudioOut(2), Card + "play_1");
  Connect(Card + "out_1", Client->AudioIn(0));
  Client->PlayConstant(0, 0.5f);
  Client->PlayConstant(2, 0.25f);
  ASSERT_TRUE(Settles({0.25f}));
  EXPECT_FALSE(FirstPairRecords());

  struct TStep {
    const char* What;
    std::function<void()> Do;
    bool Records;
  };
  const TStep steps[] = {
      {"rolling, nothing connected", [&] { Client->StartTransport(); }, false},
      {"rec_1 connected", [&] { Connect(Card + "rec_1", Client->AudioIn(1)); }, true},
      {"stopped", [&] { Client->StopTransport(); }, false},
      {"rolling again", [&] { Client->StartTransport(); }, true},
      {"rec_2 instead",
       [&] {
         Connect(Card + "rec_2", Client->AudioIn(2));
         Client->Disconnect(Card + "rec_1", Client->AudioIn(1));
       },
       true},
      {"rec_3 only, the other pair's",
       [&] {
         Connect(Card + "rec_3", Client->AudioIn(1));
         Client->Disconnect(Card + "rec_2", Client->AudioIn(2));
       },
       false},
  };
  for (const TStep& step : steps) {
    step.Do();
    EXPECT_TRUE(Settles({step.Records ? 0.5f : 0.25f})) << step.What << ": " << Samples();
    EXPECT_TRUE(WaitUntil([&] { return FirstPairRecords() == step.Records; })) << step.What;
  }

  Sim({"monitor", "1", "1", "0x00000100"}); // on punch-in
  Sim({"event", "1", "1", "0x40"});
  EXPECT_TRUE(Settles({0.5f})) << Samples();
  Sim({"event", "1", "1", "0"});
  EXPECT_TRUE(Settles({0.25f})) << Samples();
}

// Each MIDI path applies its port's filters: port 0 from midi_play_1 to
// midi_out_1, port 2 from midi_in_1 to midi_rec_1; a block set while the
// card runs applies from then on.
TEST_F(JackCardTest, MidiFiltersOfEachPortApplyFromTheMomentTheBlockIsSet) {
  // Port 0: filters on, note on for channel 3, System Exclusive. Port 2
  // keeps the default block's: filters on, Active Sensing.
  StartCard("cards = 1\n[card 1]\nword.31 = -1\nword.32 = 0x00040000\nword.35 = 0x00010000\n");
  Connect(Client->MidiOut(0), Card + "midi_play_1");
  Connect(Card + "midi_out_1", Client->MidiIn(0));
  Connect(Client->MidiOut(1), Card + "midi_in_1");
  Connect(Card + "midi_rec_1", Client->MidiIn(1));

  const std::vector<std::vector<uint8_t>> sent = {
      {0x92, 60, 100}, {0x93, 60, 100}, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0xFE}, {0xF8}};
  const std::vector<uint8_t> last = {0x9F, 1, 1}; // passes everywhere
  // A connection takes effect some cycles after the call that made it, and
  // on a busy machine a message sent before then is lost. A probe that
  // passes everywhere, sent until one comes back, shows each path in place;
  // probes late to arrive are left out of what is counted.
  const std::vector<uint8_t> probe = {0x9F, 2, 1};
  for (int port : {0, 1}) {
    auto sentAt = std::chrono::steady_clock::time_point();
    ASSERT_TRUE(WaitUntil([&] {
      if (std::chrono::steady_clock::now() - sentAt > std::chrono::milliseconds(20)) {
        Client->SendMidi(port, probe);
        sentAt = std::chrono::steady_clock::now();
      }
      for (const TMidiMessage& m : Client->TakeMidi())
        if (m.Port == port && m.Bytes == probe)
          return true;
      return false;
    })) << "port "
        << port;
  }
  // What each port lets through of what was sent.
  auto passed = [&](int port) {
    for (const auto& bytes : sent)
      Client->SendMidi(port, bytes);
    Client->SendMidi(port, last);
    std::vector<std::vector<uint8_t>> received;
    bool done = WaitUntil([&] {
      for (TMidiMessage& m : Client->TakeMidi())
        if (m.Port == port && m.Bytes != probe)
          received.push_back(std::move(m.Bytes));
      return !received.empty() && received.back() == last;
    });
    EXPECT_TRUE(done) << "port " << port;
    if (done)
      received.pop_back();
    return received;
  };
  using TMessages = std::vector<std::vector<uint8_t>>;
  EXPECT_EQ(passed(0), (TMessages{sent[1], sent[3], sent[4]}));
  EXPECT_EQ(passed(1), (TMessages{sent[0], sent[1], sent[2], sent[4]}));

  // The filters of port 0 off, port 2's on System Exclusive only.
  TCardClient card;
  std::vector<uint8_t> block = card.Call(CardProtocol::CmdGetConfig, {});
  CardProtocol::PutInt32(block.data() + 4 * 31, 0);
  CardProtocol::PutInt32(block.data() + 4 * 47, 0x00010000);
  card.Call(CardProtocol::CmdSetConfig, block);
  EXPECT_EQ(passed(0), sent);
  EXPECT_EQ(passed(1), (TMessages{sent[0], sent[1], sent[3], sent[4]}));
}

// A second card on the same server would take the names of the first: it
// is refused, and the first goes on.
TEST_F(JackCardTest, ASecondCardOnTheSameServerIsRefusedClearly) {
  StartCard();
  TEnvironment other{{"TARVOX_ROOT", Box->Path("other")}};
  ASSERT_EQ(Box->Run("tarvoxsim", {"install"}, other).ExitCode, 0);
  TRunResult second = Box->Run("tarvoxsim", {"start", Box->Path("machine.txt")}, other);
  EXPECT_EQ(second.ExitCode, 1);
  EXPECT_NE(second.Err.find("a client named \"Tarvo4-M #1\" is on the JACK server \"" +
                            Server->Name() + "\" already"),
            std::string::npos)
      << second.Err;
  EXPECT_EQ(Box->Run("tarvoxsim", {"dump"}, other).ExitCode, 3) << "nothing runs there";
  Connect(Client->AudioOut(0), Card + "in_1");
  Connect(Card + "rec_1", Client->AudioIn(0));
  Client->PlayConstant(0, 0.5f);
  EXPECT_TRUE(Settles({0.5f}));
}

TEST(JackCard, NoServerIsRefusedClearly) {
  TSandbox box;
  box.WriteMachine("engine = jack\njack.server = tarvox_none_jack\n");
  ASSERT_EQ(box.Install().ExitCode, 0);
  TRunResult r = box.Start();
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("no JACK server runs under the name \"tarvox_none_jack\""),
            std::string::npos)
      << r.Err;
  EXPECT_EQ(box.Run("tarvoxsim", {"dump"}).ExitCode, 3);
}

} // namespace
