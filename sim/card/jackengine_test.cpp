// The card on a JACK server of the test's own: known signals and MIDI go
// into the card's ports from the test client, and what comes out is read
// back, while "tarvoxsim" sets the card's words as another program.
#include "platform/user/winuser.h"
#include "platform/win/session.h"
#include "sim/card/client.h"
#include "sim/card/protocol.h"
#include "sim/card/wavemsg.h"
#include "sim/card/wavewire.h"
#include "sim/testing/jack.h"
#include "sim/testing/sandbox.h"
#include "sim/testing/xserver.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string Card = "Tarvo4-M #1:";
// How long a test waits for what the card, the server and the test client
// do in their own time, on a machine that may be loaded.
constexpr auto Patience = 30s;

class JackCardTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!OnPath("jackd"))
      GTEST_SKIP() << "jackd is needed (scripts/deps.sh installs jackd2)";
    Server = std::make_unique<TJackServer>(Period);
    ASSERT_TRUE(Server->Up()) << "jackd did not start";
    Box = std::make_unique<TSandbox>();
  }
  void TearDown() override {
    if (HasFailure() && Box != nullptr)
      std::cerr << "card.log:\n" << Box->ReadFile("run/card.log");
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
  // The card's pid, as its pid file names it; 0 while it names none.
  pid_t CardPid() const { return pid_t(std::atol(Box->ReadFile("run/card.pid").c_str())); }

  void Connect(const std::string& from, const std::string& to) {
    ASSERT_TRUE(Client->Connect(from, to)) << from << " -> " << to;
  }
  // The client's outputs 1 and 3 into in_1 and play_1, rec_1 and out_1 into
  // its inputs 1 and 2.
  void ConnectFirstChannel() {
    Connect(Client->AudioOut(0), Card + "in_1");
    Connect(Client->AudioOut(2), Card + "play_1");
    Connect(Card + "rec_1", Client->AudioIn(0));
    Connect(Card + "out_1", Client->AudioIn(1));
  }

  void Sim(const std::vector<std::string>& args) {
    TRunResult r = Box->Run("tarvoxsim", args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  }

  // Whether the recorder's inputs settle at these samples.
  bool Settles(const std::vector<float>& samples) {
    return WaitUntil(
        [&] {
          for (size_t i = 0; i < samples.size(); ++i)
            if (std::fabs(Client->LastSample(int(i)) - samples[i]) > 1e-6f)
              return false;
          return true;
        },
        Patience);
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
  // Whether "tarvoxsim dump" says the card is on its server.
  bool Joined() {
    return Box->Run("tarvoxsim", {"dump"})
               .Out.find("\"jack\": {\"server\": \"" + Server->Name() + "\", \"joined\": true}") !=
           std::string::npos;
  }

  // Whether the MIDI paths through the card are in place: a probe sent on
  // each of the client's outputs until it comes back came back. A
  // connection takes effect some cycles after the call that made it, and a
  // message sent before then is lost.
  bool MidiPathsUp(const std::vector<int>& ports) {
    for (int port : ports) {
      auto sentAt = std::chrono::steady_clock::time_point();
      bool up = WaitUntil(
          [&] {
            if (std::chrono::steady_clock::now() - sentAt > 20ms) {
              Client->SendMidi(port, Probe);
              sentAt = std::chrono::steady_clock::now();
            }
            for (const TMidiMessage& m : Client->TakeMidi())
              if (m.Port == port && m.Bytes == Probe)
                return true;
            return false;
          },
          Patience);
      if (!up) {
        ADD_FAILURE() << "the MIDI path of port " << port << " did not come up";
        return false;
      }
    }
    return true;
  }
  // The messages that come back on a port until the last one, which passes
  // everywhere, sent after what the test sent; probes late to arrive left
  // out.
  std::vector<TMidiMessage> ReceivedUpToTheLast(int port) {
    Client->SendMidi(port, Last);
    std::vector<TMidiMessage> received;
    bool done = WaitUntil(
        [&] {
          for (TMidiMessage& m : Client->TakeMidi())
            if (m.Port == port && m.Bytes != Probe)
              received.push_back(std::move(m));
          return !received.empty() && received.back().Bytes == Last;
        },
        Patience);
    EXPECT_TRUE(done) << "port " << port;
    if (done)
      received.pop_back();
    return received;
  }
  const std::vector<uint8_t> Probe = {0x9F, 2, 1};
  const std::vector<uint8_t> Last = {0x9F, 1, 1};

  int Period = 256;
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
  // Both inputs see it in one cycle of the reader, one after the other.
  ASSERT_TRUE(
      WaitUntil([&] { return Client->ImpulseSeenAt(0) >= 0 && Client->ImpulseSeenAt(1) >= 0; }));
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
    EXPECT_TRUE(WaitUntil([&] { return FirstPairRecords() == step.Records; }, Patience))
        << step.What;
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
  ASSERT_TRUE(MidiPathsUp({0, 1}));
  // What each port lets through of what was sent.
  auto passed = [&](int port) {
    for (const auto& bytes : sent)
      Client->SendMidi(port, bytes);
    std::vector<std::vector<uint8_t>> bytes;
    for (TMidiMessage& m : ReceivedUpToTheLast(port))
      bytes.push_back(std::move(m.Bytes));
    return bytes;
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

// A client of the card's name that goes while the card starts (as one a
// process left without closing it goes once the server has seen it end)
// holds the start only until it has gone.
TEST_F(JackCardTest, AStartWaitsForTheNameItsServerIsGivingUp) {
  jack_status_t status{};
  jack_client_t* held =
      jack_client_open("Tarvo4-M #1", jack_options_t(JackNoStartServer | JackServerName), &status,
                       Server->Name().c_str());
  ASSERT_NE(held, nullptr);
  std::thread release([&] {
    std::this_thread::sleep_for(500ms);
    jack_client_close(held);
  });
  Box->WriteMachine("engine = jack\njack.server = " + Server->Name() + "\ncards = 1\n");
  ASSERT_EQ(Box->Install().ExitCode, 0);
  TRunResult started = Box->Start();
  release.join();
  EXPECT_EQ(started.ExitCode, 0) << started.Err;
  Client = std::make_unique<TJackTestClient>(Server->Name());
  ASSERT_TRUE(Client->Ready());
  EXPECT_TRUE(WaitUntil([&] { return Client->HasPort(Card + "out_1"); }, Patience));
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

// The card keeps its words across a stop and a start: its client leaves
// the server before the stop returns, and the card comes back with them.
TEST_F(JackCardTest, KeepsItsWordsAcrossAStopAndAStart) {
  StartCard();
  Sim({"gain", "1", "1", "0x40004000"});
  Sim({"volume", "1", "1", "0x7F007F00"});
  Sim({"mute", "out", "1", "2", "0xFFFF0000"});
  TRunResult stopped = Box->Stop();
  ASSERT_EQ(stopped.ExitCode, 0) << stopped.Err;
  EXPECT_FALSE(Client->HasPort(Card + "in_1")) << "the card left the server before stop returned";
  TRunResult started = Box->Start();
  ASSERT_EQ(started.ExitCode, 0) << started.Err;
  std::string dump = Box->Run("tarvoxsim", {"dump"}).Out;
  EXPECT_NE(dump.find("\"gain\": " + std::to_string(0x40004000)), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"mute\": " + std::to_string(0xFFFF0000)), std::string::npos) << dump;
  ConnectFirstChannel();
  Client->PlayConstant(0, 0.5f);
  Client->PlayConstant(2, 0.5f);
  EXPECT_TRUE(Settles({0.25f, 0.25f})) << Samples();
}

// A server that goes away leaves the card up for the driver, the meters
// reading silence; once the server is back (with another period) the card
// joins it again by itself, with its names, words and filters.
TEST_F(JackCardTest, ComesBackWhenItsServerDoes) {
  // Port 0's filters on, note on for channel 3.
  StartCard("cards = 1\n[card 1]\nword.31 = -1\nword.32 = 0x00040000\n");
  Sim({"gain", "1", "1", "0x40004000"});
  Connect(Client->AudioOut(0), Card + "in_1");
  Client->PlayConstant(0, 0.5f);
  TCardClient card;
  auto pair = [&](uint32_t message) {
    TWaveReply reply;
    TWaveReply::Decode(
        card.Call(CardProtocol::CmdPairMessage, TPairRequest{0, 0, true, message, 0}.Encode()),
        reply);
    return reply;
  };
  pair(CTL_IN_METER_ON);
  ASSERT_TRUE(
      WaitUntil([&] { return CardProtocol::GetInt32(pair(CTL_IN_GET_PEAKS).Data.data()) == 8192; },
                Patience));
  ASSERT_TRUE(Joined());

  Client.reset();
  Server->Kill();
  EXPECT_TRUE(WaitUntil([&] { return !Joined(); }, Patience));
  auto logged = [&](const std::string& line) {
    return WaitUntil([&] { return Box->ReadFile("run/card.log").find(line) != std::string::npos; },
                     Patience);
  };
  EXPECT_TRUE(logged("the JACK server \"" + Server->Name() +
                     "\" went away (JACK server has been closed); the cards wait for it to come "
                     "back"))
      << Box->ReadFile("run/card.log");
  // The driver is answered, the meters read silence, the words change.
  EXPECT_EQ(pair(CTL_IN_GET_PEAKS).Data, (std::array<uint8_t, 8>{}));
  Sim({"gain", "1", "1", "0x20002000"});
  std::vector<uint8_t> states = card.Call(CardProtocol::CmdGetStates, {});
  EXPECT_EQ(CardProtocol::GetInt32(states.data()), 1);

  ASSERT_TRUE(Server->Restart(128));
  ASSERT_TRUE(WaitUntil([&] { return Joined(); }, Patience));
  EXPECT_TRUE(logged("the cards are on the JACK server \"" + Server->Name() + "\" again"))
      << Box->ReadFile("run/card.log");
  // The connections are the patchbay's to make again.
  Client = std::make_unique<TJackTestClient>(Server->Name());
  ASSERT_TRUE(Client->Ready());
  Connect(Client->AudioOut(0), Card + "in_1");
  Connect(Card + "rec_1", Client->AudioIn(0));
  Client->PlayConstant(0, 0.5f);
  EXPECT_TRUE(Settles({0.125f})) << Samples();
  EXPECT_TRUE(
      WaitUntil([&] { return CardProtocol::GetInt32(pair(CTL_IN_GET_PEAKS).Data.data()) == 4096; },
                Patience));
  Connect(Client->MidiOut(0), Card + "midi_play_1");
  Connect(Card + "midi_out_1", Client->MidiIn(0));
  ASSERT_TRUE(MidiPathsUp({0}));
  Client->SendMidi(0, {0x92, 60, 100});
  Client->SendMidi(0, {0x93, 60, 100});
  std::vector<TMidiMessage> received = ReceivedUpToTheLast(0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].Bytes, (std::vector<uint8_t>{0x93, 60, 100})) << "the filters hold";
}

// Stop and start again and again while another client comes and goes:
// each stop returns once the card is off the server, so each start finds
// its names free.
TEST_F(JackCardTest, StopsAndStartsInALoopWhileAnotherClientComesAndGoes) {
  StartCard("cards = 2\n");
  std::atomic<bool> done{false};
  std::thread other([&] {
    for (int n = 0; !done.load(); ++n) {
      jack_status_t status{};
      jack_client_t* c = jack_client_open(("tarvox-test-other-" + std::to_string(n % 4)).c_str(),
                                          jack_options_t(JackNoStartServer | JackServerName),
                                          &status, Server->Name().c_str());
      if (c != nullptr) {
        jack_activate(c);
        jack_client_close(c);
      }
    }
  });
  for (int round = 0; round < 10; ++round) {
    TRunResult stopped = Box->Stop();
    EXPECT_EQ(stopped.ExitCode, 0) << round << ": " << stopped.Err;
    EXPECT_FALSE(Client->HasPort("Tarvo4-M #2:in_1")) << round;
    TRunResult started = Box->Start();
    ASSERT_EQ(started.ExitCode, 0) << round << ": " << started.Err;
  }
  done.store(true);
  other.join();
  EXPECT_TRUE(Joined());
}

// With its server frozen, a stop does not report success while the card
// runs, nor waits for the server for good: the card gives up on it and
// ends, and says so.
TEST_F(JackCardTest, AStopEndsTheCardWhenItsServerIsFrozen) {
  StartCard();
  pid_t card = CardPid();
  Client.reset();
  ASSERT_EQ(kill(Server->Pid(), SIGSTOP), 0);
  TRunResult stopped = Box->Stop();
  kill(Server->Pid(), SIGCONT);
  EXPECT_EQ(stopped.ExitCode, 0) << stopped.Err;
  EXPECT_TRUE(ProcessEnded(card)) << "stop returned while the card runs";
  EXPECT_NE(Box->ReadFile("run/card.log")
                .find("the sound server did not let the cards go within 2 s; the daemon ends "
                      "without waiting for it"),
            std::string::npos)
      << Box->ReadFile("run/card.log");
}

// The session's restart stops the card the same way and starts it again,
// on its server and with its words.
TEST_F(JackCardTest, TheSessionsRestartBringsTheCardBackOnItsServer) {
  Box->WriteMachine("engine = jack\njack.server = " + Server->Name() + "\ncards = 1\n");
  ASSERT_EQ(Box->Install().ExitCode, 0);
  std::unique_ptr<TBackground> session =
      Box->Spawn("tarvoxsim", {"session", Box->Path("machine.txt")});
  ASSERT_TRUE(WaitUntil([&] { return Box->Run("tarvoxsim", {"dump"}).ExitCode == 0; }, Patience));
  pid_t first = CardPid();
  Sim({"volume", "1", "2", "0x40004000"});
  std::string error;
  ASSERT_TRUE(MachineSession::RequestExit(EWX_REBOOT | EWX_FORCE, error)) << error;
  EXPECT_TRUE(WaitUntil(
      [&] {
        return ProcessEnded(first) && Box->Exists("run/card.pid") && CardPid() != first && Joined();
      },
      Patience));
  EXPECT_NE(Box->Run("tarvoxsim", {"dump"}).Out.find("\"volume\": " + std::to_string(0x40004000)),
            std::string::npos);
  ASSERT_TRUE(session->Signal(SIGTERM));
  TRunResult ended = session->Wait(20s);
  EXPECT_EQ(ended.ExitCode, 0) << ended.Err;
  EXPECT_EQ(ended.Err.find("the card did not start"), std::string::npos) << ended.Err;
  size_t stops = 0;
  for (size_t at = 0; (at = ended.Out.find("session: the card stopped", at)) != std::string::npos;
       ++at)
    ++stops;
  EXPECT_EQ(stops, 2u) << ended.Out;
}

// Each new factor and monitoring source is reached over a ramp: on a
// constant input no two neighbouring samples differ by more than 1/64 of
// the change, the ramp lasts at most 10 ms, whatever the period, and the
// samples are then exactly what the words give.
class JackRampTest : public JackCardTest, public ::testing::WithParamInterface<int> {
protected:
  void SetUp() override {
    Period = GetParam();
    JackCardTest::SetUp();
  }
};

TEST_P(JackRampTest, ChangesAreRampedAndSettleExactly) {
  StartCard();
  ConnectFirstChannel();
  Client->PlayConstant(0, 0.5f);
  Client->PlayConstant(2, 0.25f);
  ASSERT_TRUE(Settles({0.5f, 0.25f}));

  // A word set from one value to another and back, and the samples of
  // rec_1 and out_1 at each.
  struct TChange {
    std::vector<std::string> Command; // without the word
    std::string From, To;
    std::vector<float> AtFrom, AtTo;
  };
  const TChange changes[] = {
      {{"gain", "1", "1"}, "0x80008000", "0x40004000", {0.5f, 0.25f}, {0.25f, 0.25f}},
      {{"mute", "in", "1", "1"}, "0", "0x0000FFFF", {0.5f, 0.25f}, {0, 0.25f}},
      {{"volume", "1", "1"}, "0xFE00FE00", "0xFE007F00", {0.5f, 0.25f}, {0.5f, 0.125f}},
      {{"mute", "out", "1", "1"}, "0", "0xFFFFFFFF", {0.5f, 0.25f}, {0.5f, 0}},
      {{"monitor", "1", "1"}, "0xFFFF0000", "0x00000000", {0.5f, 0.25f}, {0.5f, 0.5f}},
  };
  // Sets the word and measures what it does; false when the server had an
  // xrun meanwhile, which spoils the measurement.
  auto measured = [&](const TChange& c, bool back) {
    const std::vector<float>& before = back ? c.AtTo : c.AtFrom;
    const std::vector<float>& after = back ? c.AtFrom : c.AtTo;
    std::vector<std::string> command = c.Command;
    command.push_back(back ? c.From : c.To);
    std::string what = command[0] + " " + command.back();
    int64_t xruns = Client->Xruns();
    Client->ResetSteps();
    Sim(command);
    EXPECT_TRUE(Settles(after)) << what << ": " << Samples();
    if (Client->Xruns() != xruns)
      return false;
    for (size_t port = 0; port < 2; ++port) {
      float change = std::fabs(after[port] - before[port]);
      EXPECT_LE(Client->LargestStep(int(port)), change / 64 + 1e-6f) << what << " port " << port;
      if (change > 0) {
        EXPECT_GE(Client->Moves(int(port)), 64) << what << " port " << port;
        EXPECT_LE(Client->Moves(int(port)), 480) << what << " port " << port << ": 10 ms";
      } else {
        EXPECT_EQ(Client->Moves(int(port)), 0) << what << " port " << port;
      }
    }
    return true;
  };
  for (const TChange& c : changes)
    for (bool back : {false, true}) {
      int tries = 0;
      // A spoilt measurement is made again from where it began.
      while (!measured(c, back) && ++tries < 5) {
        std::vector<std::string> undo = c.Command;
        undo.push_back(back ? c.To : c.From);
        Sim(undo);
        ASSERT_TRUE(Settles(back ? c.AtTo : c.AtFrom));
      }
      EXPECT_LT(tries, 5) << c.Command[0] << ": the server had xruns in every try";
    }
}

INSTANTIATE_TEST_SUITE_P(Periods, JackRampTest, ::testing::Values(64, 1024));

// A client that overwrites its own buffer after writing it (the event
// count, an event's time, size or place) makes the card pass nothing of
// that cycle, and nothing worse; the next cycle passes as always.
TEST_F(JackCardTest, AMidiBufferThatDoesNotAddUpPassesNothing) {
  StartCard();
  Connect(Client->MidiOut(0), Card + "midi_play_1");
  Connect(Card + "midi_out_1", Client->MidiIn(0));
  ASSERT_TRUE(MidiPathsUp({0}));
  // Two events of a cycle: an exclusive message (its data at the buffer's
  // end), then a note (its data in its record). In JACK 2's layout the
  // count lies at 16 and the records from 24 on (time, size, place).
  const std::vector<TTimedMidi> events = {{5, {0xF0, 0x7D, 1, 2, 3, 0xF7}}, {6, {0x90, 60, 100}}};
  struct TCase {
    const char* What;
    int At;
    uint32_t Value;
  };
  const TCase cases[] = {
      {"the count", 16, 0x7FFFFFFF},
      {"a count one too many", 16, 3},
      {"the place of the exclusive message", 24 + 8, 0x7FFFFFF0},
      {"the place of the exclusive message, in the header", 24 + 8, 0},
      {"the size of the exclusive message", 24 + 4, 0x00100000},
      {"the size of the note", 36 + 4, 0},
      {"the time of the note, before the first", 36, 4},
      {"the time of the note, beyond the cycle", 36, 0x10000},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(Client->SendMidiPatched(0, events, c.At, c.Value)) << c.What;
    EXPECT_TRUE(ReceivedUpToTheLast(0).empty()) << c.What;
  }
  ASSERT_TRUE(Client->SendMidiPatched(0, events));
  std::vector<TMidiMessage> received = ReceivedUpToTheLast(0);
  ASSERT_EQ(received.size(), 2u) << "unpatched";
  EXPECT_EQ(received[0].Bytes, events[0].Bytes);
  EXPECT_EQ(received[1].Bytes, events[1].Bytes);
  EXPECT_EQ(Box->Run("tarvoxsim", {"dump"}).ExitCode, 0) << "the card runs on";
}

// An event holding several messages, or real-time bytes before or inside
// one, is split: each message is filtered on its own and passed as an
// event of its own, at the event's time, in order.
TEST_F(JackCardTest, PackedEventsAreSplitAndEachMessageIsFiltered) {
  // Port 0: filters on, note on for channel 3, System Exclusive.
  StartCard("cards = 1\n[card 1]\nword.31 = -1\nword.32 = 0x00040000\nword.35 = 0x00010000\n");
  Connect(Client->MidiOut(0), Card + "midi_play_1");
  Connect(Card + "midi_out_1", Client->MidiIn(0));
  ASSERT_TRUE(MidiPathsUp({0}));
  ASSERT_TRUE(Client->SendMidiPatched(0, {
                                             {10, {0xF8, 0x92, 0x3C, 0x64}},
                                             {20, {0x93, 0x3C, 0x64, 0x92, 0x3D, 0x64}},
                                             {30, {0xFE, 0xF0, 0x7D, 0x01, 0xF7}},
                                             {40, {0x93, 0x3C, 0x64, 0x3D, 0x64}},
                                             {50, {0x3C, 0x64}},
                                         }));
  std::vector<TMidiMessage> received = ReceivedUpToTheLast(0);
  struct TExpected {
    int64_t Time;
    std::vector<uint8_t> Bytes;
  };
  const std::vector<TExpected> expected = {
      {10, {0xF8}},
      {20, {0x93, 0x3C, 0x64}},
      {30, {0xFE}},
      {40, {0x93, 0x3C, 0x64}},
      {40, {0x93, 0x3D, 0x64}},
  };
  ASSERT_EQ(received.size(), expected.size());
  int64_t cycle = received[0].Frame - 10;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(received[i].Bytes, expected[i].Bytes) << i;
    EXPECT_EQ(received[i].Frame - cycle, expected[i].Time) << i;
  }
}

} // namespace
