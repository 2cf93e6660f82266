/*
 * Drives TWaveSide with encoded request frames, as its clients do, and checks the replies, the
 * events it sends and the dump. The fixture's callback decodes events into Sent, so a test acts,
 * reads Sent in order and clears it before the next step. Connections 1 and 2 are attached
 * processes, while 3 stands for another program that never attaches. The refusals run against a
 * machine of their own, and the last test puts a fake engine in place of the signal model.
 */
#include "sim/card/waveside.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using namespace CardProtocol;

// An event as it left the wave side, with the connection it was meant for.
struct TSent {
  uint64_t Connection;
  TNotifyEvent Event;
};

// Two processes (connections 1 and 2) attached to a two-card machine.
class WaveSideTest : public ::testing::Test {
protected:
  WaveSideTest()
      : Side(TMachineDescription(),
             [this](uint64_t connection, uint16_t event, const std::vector<uint8_t>& payload) {
               // A failed ASSERT leaves just this callback: the event is not recorded, and the
               // test body runs on with Sent one short.
               ASSERT_EQ(event, EvtNotify);
               TSent sent{connection, {}};
               ASSERT_TRUE(TNotifyEvent::Decode(payload, sent.Event));
               Sent.push_back(sent);
             }) {
    for (uint64_t connection : {1, 2}) {
      // The pids are 101 and 102; the dump test looks for 101.
      Side.Connect(connection, uint32_t(100 + connection));
      EXPECT_EQ(Call(connection, CmdAttach, {}).Status, StatusOk);
    }
  }

  TFrame Call(uint64_t connection, uint16_t command, std::vector<uint8_t> payload) {
    return Side.Answer(connection, TFrame{command, StatusOk, std::move(payload)});
  }
  // Opens handle on device of the connection.
  void Open(uint64_t connection, uint32_t handle, bool input, uint32_t device) {
    // Devices of the default machine go by card and pair, two to a card: id 2 is card 2 pair 1 and
    // id 3 is card 2 pair 2, on either side.
    ASSERT_EQ(
        Call(connection, CmdOpenHandle, TOpenRequest{handle, device, input, 0}.Encode()).Status,
        StatusOk);
  }
  // Expects the frame itself to be accepted, so a test looks at the driver's Result alone. For
  // messages without a record an empty one is sent along, as the request has a fixed size.
  TWaveReply Message(uint64_t connection, uint32_t handle, uint32_t message, uint32_t param,
                     NotifyRecord record = {}) {
    TWaveRequest request{handle, message, param, {}};
    record.Encode(request.Record.data());
    TFrame frame = Call(connection, CmdWaveMessage, request.Encode());
    TWaveReply reply;
    EXPECT_EQ(frame.Status, StatusOk) << Side.LastError();
    EXPECT_TRUE(TWaveReply::Decode(frame.Payload, reply));
    return reply;
  }
  // Comes from connection 3, which was never connected or attached: pair messages need neither.
  // Card and pair count from 0 here.
  TWaveReply PairMessage(int card, int pair, bool input, uint32_t message, uint32_t value) {
    TFrame frame =
        Call(3, CmdPairMessage, TPairRequest{card, pair, input, message, value}.Encode());
    TWaveReply reply;
    EXPECT_EQ(frame.Status, StatusOk) << Side.LastError();
    EXPECT_TRUE(TWaveReply::Decode(frame.Payload, reply));
    return reply;
  }

  // Declared ahead of Side because Side's callback writes to it: members are built in this order
  // and destroyed in reverse, so the list outlives its writer.
  std::vector<TSent> Sent;
  TWaveSide Side;
};

TEST_F(WaveSideTest, ChangesReachTheRegistrationsOfThePairWhoeverMadeThem) {
  // Both connections use handle number 7, which shows that the numbers are kept apart by
  // connection.
  Open(1, 7, false, 2); // card 2, pair 1
  Open(2, 7, false, 3); // card 2, pair 2
  const uint32_t param = 1 << 16;
  EXPECT_EQ(Message(1, 7, CTL_OUT_NOTIFY_ON, 0x970000, {NOTIFY_VOLUME, 0x104, 0x468, param}).Result,
            MMSYSERR_NOERROR);
  EXPECT_EQ(Message(1, 7, CTL_OUT_NOTIFY_ON, 0x9F0000, {NOTIFY_MUTE, 0x104, 0x469, param}).Result,
            MMSYSERR_NOERROR);
  EXPECT_EQ(
      Message(1, 7, CTL_OUT_NOTIFY_ON, 0xA70000, {NOTIFY_MONITOR, 0x104, 0x46A, param}).Result,
      MMSYSERR_NOERROR);
  // The same address as connection 1's first registration, without replacing it, as an address
  // counts within its handle. The mask has the volume bit among others, and one matching bit is
  // enough.
  EXPECT_EQ(Message(2, 7, CTL_OUT_NOTIFY_ON, 0x970000, {0x0700, 0x200, 0x468, 5}).Result,
            MMSYSERR_NOERROR);

  // Six messages lead to four events: the repeated monitor word changes nothing, and the input
  // mute has no registration that would hear of it.
  PairMessage(1, 0, false, WODM_SETVOLUME, 0x80008000); // card 2 pair 1, another program
  Message(1, 7, CTL_OUT_SET_MUTE, 0xFFFF);              // the registering process itself
  Message(1, 7, CTL_OUT_SET_MONITOR, 0x00000001);
  Message(1, 7, CTL_OUT_SET_MONITOR, 0x00000001);   // no change
  PairMessage(1, 0, true, CTL_IN_SET_MUTE, 0xFFFF); // an input pair
  PairMessage(1, 1, false, WODM_SETVOLUME, 0);      // the other process's pair
  ASSERT_EQ(Sent.size(), 4u);
  const std::pair<uint16_t, uint16_t> expected[] = {{0x468, NOTIFY_VOLUME},
                                                    {0x469, NOTIFY_MUTE},
                                                    {0x46A, NOTIFY_MONITOR},
                                                    {0x468, NOTIFY_VOLUME}};
  // The first three belong to connection 1 in the order of the changes, the fourth to connection 2
  // with its own window and param. WParam is the bit of the change, even for the registration
  // whose mask has more bits.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Sent[i].Connection, i < 3 ? 1u : 2u) << i;
    EXPECT_EQ(Sent[i].Event.Window, i < 3 ? 0x104 : 0x200) << i;
    EXPECT_EQ(Sent[i].Event.Message, expected[i].first) << i;
    EXPECT_EQ(Sent[i].Event.WParam, expected[i].second) << i;
    EXPECT_EQ(Sent[i].Event.LParam, i < 3 ? param : 5u) << i;
    EXPECT_TRUE(Sent[i].Event.Change) << i;
  }

  // Removed by its address on its side of the pair; an address that names
  // none is refused.
  EXPECT_EQ(Message(1, 7, CTL_OUT_NOTIFY_OFF, 0x970000).Result, MMSYSERR_NOERROR);
  EXPECT_EQ(Message(1, 7, CTL_OUT_NOTIFY_OFF, 0x970000).Result, MMSYSERR_INVALPARAM);
  Sent.clear();
  // Two changes, one event: the volume registration is gone, while the mute registration on the
  // same handle still answers.
  PairMessage(1, 0, false, WODM_SETVOLUME, 0x40004000);
  PairMessage(1, 0, false, CTL_OUT_SET_MUTE, 0);
  ASSERT_EQ(Sent.size(), 1u);
  EXPECT_EQ(Sent[0].Event.Message, 0x469);
}

TEST_F(WaveSideTest, RegistrationsGoWithTheirHandleAndConnection) {
  // Three handles on one pair, two of them in the same process. Their registrations share an
  // address, so the last field, which comes back as LParam, tells them apart.
  Open(1, 1, true, 1); // card 1, pair 2
  Open(1, 2, true, 1);
  Open(2, 1, true, 1);
  Message(1, 1, CTL_IN_NOTIFY_ON, 0x970000, {NOTIFY_RECORD, 0x100, 0x467, 11});
  Message(1, 2, CTL_IN_NOTIFY_ON, 0x970000, {NOTIFY_RECORD, 0x100, 0x467, 12});
  Message(2, 1, CTL_IN_NOTIFY_ON, 0x970000, {NOTIFY_RECORD, 0x200, 0x467, 21});
  // Registering the same address on the same handle again replaces it.
  Message(1, 2, CTL_IN_NOTIFY_ON, 0x970000, {NOTIFY_RECORD, 0x100, 0x467, 13});

  // Sends a record event for card 1 pair 2 and returns the LParams in the order of delivery.
  // Clearing Sent first drops the events the registrations caused when they were made.
  auto event = [&](uint32_t bits) {
    Sent.clear();
    EXPECT_EQ(Call(3, CmdRecordEvent, TRecordEvent{0, 1, bits}.Encode()).Status, StatusOk);
    std::vector<uint32_t> params;
    for (const TSent& s : Sent) {
      EXPECT_EQ(s.Event.WParam, bits);
      EXPECT_FALSE(s.Event.Change);
      params.push_back(s.Event.LParam);
    }
    return params;
  };
  // The order is connection, then handle: 11 and 13 from handles 1 and 2 of connection 1, then 21.
  // The replaced registration no longer shows up as 12.
  EXPECT_EQ(event(RECORD_RECORDING), (std::vector<uint32_t>{11, 13, 21}));
  EXPECT_TRUE(Side.Mixer(0).Inputs[1].Recording);
  EXPECT_EQ(event(RECORD_IGNORE), (std::vector<uint32_t>{11, 13, 21}));
  EXPECT_TRUE(Side.Mixer(0).Inputs[1].Recording) << "an event to ignore changes nothing";

  std::vector<uint8_t> handle(HandleSize);
  PutUint32(handle.data(), 1);
  // The first close takes registration 11 with it. Handle 1 of connection 2 has the same number
  // and is not touched, as the 21 below shows.
  EXPECT_EQ(Call(1, CmdCloseHandle, handle).Status, StatusOk);
  EXPECT_EQ(Call(1, CmdCloseHandle, handle).Status, StatusNoSuchHandle);
  EXPECT_EQ(event(RECORD_PUNCHING), (std::vector<uint32_t>{13, 21}));
  Side.Disconnect(2);
  // Bits of 0 are still an event, so the remaining registration hears of it.
  EXPECT_EQ(event(0), (std::vector<uint32_t>{13}));
  EXPECT_FALSE(Side.Mixer(0).Inputs[1].Recording);

  // A record registration learns the pair's state at once, and only it.
  event(RECORD_PUNCHING);
  Sent.clear();
  // A second address on the handle that already holds 13. One event, not two, shows that the state
  // went to the new registration alone.
  Message(1, 2, CTL_IN_NOTIFY_ON, 0x9F0000, {NOTIFY_RECORD, 0x100, 0x467, 14});
  ASSERT_EQ(Sent.size(), 1u);
  EXPECT_EQ(Sent[0].Connection, 1u);
  EXPECT_EQ(Sent[0].Event.Window, 0x100);
  EXPECT_EQ(Sent[0].Event.Message, 0x467);
  EXPECT_EQ(Sent[0].Event.WParam, RECORD_PUNCHING);
  EXPECT_EQ(Sent[0].Event.LParam, 14u);
  EXPECT_FALSE(Sent[0].Event.Change);
}

TEST(WaveSide, RefusesWhatItCannotTake) {
  TMachineDescription machine;
  // Output id 0 is the card's, id 1 belongs to another driver and id 2 does not exist, which gives
  // the three outcomes of the opens below.
  machine.OutDevices = {CardDevice(false, 0, 0), TWaveDevice{2, 7, "Other", -1, -1}};
  TWaveSide side(machine, [](uint64_t, uint16_t, const std::vector<uint8_t>&) {});
  side.Connect(1, 100);
  auto call = [&](uint16_t command, std::vector<uint8_t> payload) {
    return side.Answer(1, TFrame{command, StatusOk, std::move(payload)}).Status;
  };
  // This open would succeed after CmdAttach, so the missing attachment is the sole reason for the
  // refusal.
  EXPECT_EQ(call(CmdOpenHandle, TOpenRequest{1, 0, false, 0}.Encode()), StatusNotAttached);
  EXPECT_EQ(call(CmdAttach, {}), StatusOk);
  EXPECT_EQ(call(CmdOpenHandle, TOpenRequest{1, 1, false, 0}.Encode()), StatusNotCardDevice);
  EXPECT_EQ(call(CmdOpenHandle, TOpenRequest{1, 2, false, 0}.Encode()), StatusNoSuchDevice);
  EXPECT_EQ(call(CmdOpenHandle, TOpenRequest{1, 0, false, 0}.Encode()), StatusOk);
  // The number is in use since the line before, so the order of these two opens matters.
  EXPECT_EQ(call(CmdOpenHandle, TOpenRequest{1, 0, false, 0}.Encode()), StatusBadValue);
  EXPECT_EQ(call(CmdWaveMessage, TWaveRequest{9, CTL_OUT_GET_MUTE, 0, {}}.Encode()),
            StatusNoSuchHandle);
  // Card 2 is one past the end of a two-card machine, as pair 2 is below and channel 4 after that.
  EXPECT_EQ(call(CmdPairMessage, TPairRequest{2, 0, false, CTL_OUT_GET_MUTE, 0}.Encode()),
            StatusNoSuchCard);
  EXPECT_EQ(call(CmdPairMessage, TPairRequest{0, 2, false, CTL_OUT_GET_MUTE, 0}.Encode()),
            StatusNoSuchCard);
  EXPECT_EQ(call(CmdSetSignal, TSignalRequest{0, 4, false, 1}.Encode()), StatusNoSuchCard);
  // Channel 3 exists, so here and in the next call it is the level that is refused, one above and
  // one below the range.
  EXPECT_EQ(call(CmdSetSignal, TSignalRequest{0, 3, true, MaxLevel + 1}.Encode()), StatusBadValue);
  EXPECT_EQ(call(CmdSetSignal, TSignalRequest{0, 3, true, -1}.Encode()), StatusBadValue);
  EXPECT_EQ(call(CmdRecordEvent, TRecordEvent{0, 2, 4}.Encode()), StatusNoSuchCard);
  // The command takes no payload, so a single byte is already the wrong size.
  EXPECT_EQ(call(CmdDeviceList, {1}), StatusBadSize);
  EXPECT_EQ(call(CmdGetStates, {}), StatusUnknownCommand);
  // The daemon handles this command itself, so the wave side treats it as unknown although its
  // number lies within the range it serves.
  EXPECT_EQ(call(CmdRemoveCard, {0, 0, 0, 0}), StatusUnknownCommand);

  // Messages the pair does not take, or another program may not send.
  struct TCase {
    // Result is the driver's answer inside the reply, not the status of the frame.
    uint32_t Message;
    bool Input;
    uint32_t Value;
    uint32_t Result;
  };
  // In order: an input message on an output pair, an output message on an input pair, a number no
  // message has, a registration without a handle, and monitor sources 2 and -2, just outside the
  // allowed -1 to 1.
  for (TCase c : {TCase{CTL_IN_GET_GAIN, false, 0, MMSYSERR_NOTSUPPORTED},
                  TCase{WODM_GETVOLUME, true, 0, MMSYSERR_NOTSUPPORTED},
                  TCase{0x4099, false, 0, MMSYSERR_NOTSUPPORTED},
                  TCase{CTL_OUT_NOTIFY_ON, false, 0, MMSYSERR_NOTSUPPORTED},
                  TCase{CTL_OUT_SET_MONITOR, false, 0x00020000, MMSYSERR_INVALPARAM},
                  TCase{CTL_OUT_SET_MONITOR, false, 0xFFFE0000, MMSYSERR_INVALPARAM}}) {
    TFrame frame = side.Answer(1, TFrame{CmdPairMessage, StatusOk,
                                         TPairRequest{0, 0, c.Input, c.Message, c.Value}.Encode()});
    TWaveReply reply;
    ASSERT_TRUE(TWaveReply::Decode(frame.Payload, reply));
    EXPECT_EQ(reply.Result, c.Result) << std::hex << c.Message;
  }
  // The refused monitor words left the pair as it started.
  EXPECT_EQ(side.Mixer(0).Outputs[0].Monitor, NoMonitoring);
}

TEST_F(WaveSideTest, DumpShowsTheStateAsJson) {
  Open(1, 4, true, 3);
  Message(1, 4, CTL_IN_NOTIFY_ON, 0x970000, {NOTIFY_RECORD, 0x10A, 0x467, 77});
  // 0x40004000 is the 1073758208 expected below, and with it the level comes to half of the
  // signal, 8192 of 16384.
  PairMessage(1, 1, true, CTL_IN_SET_GAIN, 0x40004000);
  std::string json = Side.DumpJson();
  // Looks for fragments, so fields elsewhere in the dump may change without breaking this. The
  // numbers are decimal there: address 0x970000 shows as 9895936, window 0x10A as 266 and message
  // 0x467 as 1127.
  for (const char* part :
       {"{\"card\": 2, \"devnode\": 4098,",
        "{\"pair\": 2, \"channels\": \"7-8\", \"signal\": [16384, 16384], \"gain\": 1073758208,",
        "\"levels\": [8192, 8192], \"notifications\": [{\"pid\": 101, \"handle\": 4, \"address\": "
        "9895936, \"mask\": 220, \"window\": 266, \"message\": 1127, \"param\": 77}]}",
        "{\"id\": 3, \"mid\": 211, \"pid\": 32, \"name\": \"Tarvo4-M Playback 7-8\", \"card\": 2, "
        "\"pair\": 2}",
        "{\"pid\": 101, \"handle\": 4, \"input\": true, \"device\": 3, \"card\": 2, \"pair\": 2, "
        "\"window\": 0}"})
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
}

} // namespace

namespace {

// An engine whose peaks and record states the test sets, and which notes
// the words it is handed.
class TFakeEngine : public TSoundEngine {
public:
  // Keeps the latest words of each card, so a test sees what the engine was last told.
  void SetWords(int card, const TCardWords& words) override { Words[size_t(card)] = words; }
  void SetConfig(const TConfigBlock&) override {}
  TLevels TakePeaks(int card, bool input, int pair) override {
    // Reading empties the peak, so a second read gives 0 until the test sets a new one.
    return std::exchange(Peak[size_t(card)][input][size_t(pair)], TLevels{});
  }
  bool Recording(int card, int pair) override { return Records[size_t(card)][size_t(pair)]; }
  bool OnServer() const override { return On; }
  std::vector<std::string> TakeMessages() override { return {}; }
  bool Close(std::chrono::milliseconds) override { return true; }

  bool On = true;
  std::array<TCardWords, 2> Words;
  // Indexed by card, then 1 for input or 0 for output, then pair.
  std::array<std::array<std::array<TLevels, 2>, 2>, 2> Peak{};
  std::array<std::array<bool, 2>, 2> Records{};
};

// With an engine, the words still live in the wave side, which hands every
// change on; the meters read the engine's peaks while on and 0 while off,
// and the record states it sees become record events.
TEST_F(WaveSideTest, AnEngineGetsTheWordsFeedsTheMetersAndRecords) {
  TFakeEngine engine;
  // Sent while there is no engine yet, so the engine can know this gain only from the handover in
  // UseEngine.
  PairMessage(1, 1, true, CTL_IN_SET_GAIN, 0x40004000);
  Side.UseEngine(&engine);
  EXPECT_EQ(engine.Words[1].Inputs[1].Gain, 0x40004000u) << "the words so far";
  PairMessage(1, 0, false, CTL_OUT_SET_MONITOR, 0x00010001);
  EXPECT_EQ(engine.Words[1].Outputs[0].Monitor, 0x00010001u);

  engine.Peak[1][true][1] = {1000, 2000};
  EXPECT_EQ(PairMessage(1, 1, true, CTL_IN_GET_PEAKS, 0).Data, (std::array<uint8_t, 8>{}))
      << "metering off";
  PairMessage(1, 1, true, CTL_IN_METER_ON, 0);
  // Set once more because switching the meter on took the peaks set above and dropped them.
  engine.Peak[1][true][1] = {1000, 2000};
  TWaveReply peaks = PairMessage(1, 1, true, CTL_IN_GET_PEAKS, 0);
  EXPECT_EQ(GetInt32(peaks.Data.data()), 1000);
  EXPECT_EQ(GetInt32(peaks.Data.data() + 4), 2000);
  // Reads the second word, which was 2000 a moment ago.
  EXPECT_EQ(GetInt32(PairMessage(1, 1, true, CTL_IN_GET_PEAKS, 0).Data.data() + 4), 0)
      << "each read starts a new span";
  EXPECT_EQ(Call(3, CmdSetSignal, TSignalRequest{1, 0, false, 100}.Encode()).Status, StatusBadValue)
      << "the signals are the engine's";

  // Card 2's inputs 3-4 punch in, then record as the engine sees it: the
  // event carries both, and so does the one when the recording ends.
  Open(1, 9, true, 3);
  Message(1, 9, CTL_IN_NOTIFY_ON, 0x970000, {NOTIFY_RECORD, 0x104, 0x467, 77});
  ASSERT_EQ(Sent.size(), 1u) << "the state at registration";
  Sent.clear();
  Call(3, CmdRecordEvent, TRecordEvent{1, 1, RECORD_PUNCHING}.Encode());
  // The engine still reports no recording, so this adds nothing to the one event of the punch-in.
  Side.FollowEngine();
  ASSERT_EQ(Sent.size(), 1u);
  engine.Records[1][1] = true;
  Side.FollowEngine();
  // The second call finds the state it has already noted and stays silent.
  Side.FollowEngine();
  ASSERT_EQ(Sent.size(), 2u) << "one event per change";
  EXPECT_EQ(Sent[1].Event.WParam, RECORD_RECORDING | RECORD_PUNCHING);
  EXPECT_TRUE(engine.Words[1].Inputs[1].Recording);
  engine.Records[1][1] = false;
  Side.FollowEngine();
  ASSERT_EQ(Sent.size(), 3u);
  // The engine knows nothing of punching; the bit survives the end of the recording because
  // FollowEngine carries it over from the mixer.
  EXPECT_EQ(Sent[2].Event.WParam, RECORD_PUNCHING);
  EXPECT_FALSE(engine.Words[1].Inputs[1].Recording);
  EXPECT_TRUE(engine.Words[1].Inputs[1].Punching);

  // The dump says whether the engine is on its server, as it is now.
  EXPECT_NE(Side.Dump()->find("\"jack\": {\"server\": null, \"joined\": true}"), std::string::npos);
  engine.On = false;
  // Without this call Dump would hand out its kept text, still with joined true: the server state
  // is taken over here, and its change is what makes the dump be built anew.
  Side.FollowEngine();
  EXPECT_NE(Side.Dump()->find("\"joined\": false"), std::string::npos) << *Side.Dump();
}

} // namespace
