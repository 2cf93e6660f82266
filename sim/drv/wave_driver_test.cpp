// The driver module's wave side against a real card daemon, through the
// platform's winmm functions, as the manager uses it. winmm loads the
// driver once per process, so all tests share one machine; each starts its
// own daemon on it.

#include "platform/user/msgloop.h"
#include "platform/user/windowtable.h"
#include "platform/win/machine.h"
#include "platform/win/wow32.h"
#include "platform/winmm/mmddk.h"
#include "platform/winmm/mmsystem.h"
#include "sim/card/client.h"
#include "sim/card/protocol.h"
#include "sim/card/wavemsg.h"
#include "sim/card/wavewire.h"
#include "sim/testing/block16.h"
#include "sim/testing/ctrlformat.h"
#include "sim/testing/sandbox.h"

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs wave messages through winmm and the driver to a real daemon, then checks three things: the
// returned code, the bytes written to 16:16 blocks, and the messages posted to this process's
// windows. The sandbox is shared by the suite, while SetUp starts a new daemon before a test's
// body. Changes by "another program" come from a command-line tool or from a second client
// connection. Posted messages reach a window when the test pumps its loop, so a test first makes a
// call the daemon has to answer, then processes what is pending, and only then compares.
constexpr UINT UM_RECORD_EVENT = 0x467;
constexpr UINT UM_VOLUME_CHANGED = 0x468;
constexpr UINT UM_MUTE_CHANGED = 0x469;
constexpr UINT UM_MONITOR_CHANGED = 0x46A;

// One message as the window got it. Memberwise equality lets a test compare a whole list at once,
// so a missing, extra or reordered message fails the comparison.
struct TReceived {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  bool operator==(const TReceived&) const = default;
};

// gtest prints a failed comparison through this operator, which shows message numbers and flag
// bits in hex as the constants above are written.
std::ostream& operator<<(std::ostream& out, const TReceived& r) {
  return out << std::hex << "{0x" << r.Msg << ", 0x" << r.WParam << ", 0x" << r.LParam << "}";
}

// A window of the test process that keeps what it receives.
class TWindow : public TWindowTarget {
public:
  // The window table is given this object's address, so the object has to stay in place until the
  // destructor releases the handle.
  explicit TWindow(bool topLevel = false) : Handle(AllocateWindowHandle(this, topLevel)) {}
  ~TWindow() override { ReleaseWindowHandle(Handle); }

  // The message is recorded before the handler runs, so it is in Received even while the handler
  // is still working. Without a handler the answer is 0.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    Received.push_back({msg, wParam, lParam});
    return OnMessage ? OnMessage(msg, wParam, lParam) : 0;
  }

  const HWND Handle;
  std::vector<TReceived> Received;
  std::function<LRESULT(UINT, WPARAM, LPARAM)> OnMessage;
};

// Handles the posted messages until done() holds; false when it does not
// within a few seconds.
bool PumpUntil(const std::function<bool()>& done) {
  // A steady clock keeps the limit at five seconds even when the system time is changed during the
  // wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (true) {
    // Messages are processed before done() is asked, and the deadline is looked at last. A
    // condition that already holds still gets one round of processing, and one that comes true in
    // the final round counts as met.
    MessageLoop::ProcessPending();
    if (done())
      return true;
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class WaveDriverTest : public ::testing::Test {
protected:
  // The message loop is set up on the thread that runs the tests, which is the thread that later
  // pumps it. A failed install leaves this function before that step.
  static void SetUpTestSuite() {
    Box = new TSandbox;
    ASSERT_EQ(Box->Install().ExitCode, 0);
    MessageLoop::Initialize();
  }
  static void TearDownTestSuite() {
    delete Box;
    Box = nullptr;
  }
  // A test starts on a daemon that has none of the handles, registrations or card values of the
  // test before it.
  void SetUp() override { Restart(""); }

  // A fresh daemon on the machine described.
  static void Restart(std::string_view machine) {
    // The description is written between stop and start, so the daemon that starts finds the new
    // one. The closing ASSERT leaves just this function: called from SetUp, its failure keeps the
    // test body from running, but a test that calls Restart itself goes on.
    Box->Stop();
    Box->WriteMachine(machine);
    TRunResult start = Box->Start();
    ASSERT_EQ(start.ExitCode, 0) << start.Err;
  }
  static TRunResult Tool(const std::vector<std::string>& args) {
    // The tool runs as a process of its own, so to the daemon its changes come from another
    // program. The exit code is checked with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    TRunResult result = Box->Run("tarvoxsim", args);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return result;
  }

  // A failed open is recorded as a test failure and the caller goes on with the handle as it
  // stands. Without a window the flag is CALLBACK_NULL, and the driver then sends the daemon
  // window 0.
  static HWAVEIN OpenIn(UINT device, HWND window = HWND(0)) {
    HWAVEIN h{};
    EXPECT_EQ(waveInOpen(&h, device, &ControlFormat.Format, DWORD(window), 0,
                         window ? CALLBACK_WINDOW : CALLBACK_NULL),
              MMSYSERR_NOERROR);
    return h;
  }
  static HWAVEOUT OpenOut(UINT device, HWND window = HWND(0)) {
    HWAVEOUT h{};
    EXPECT_EQ(waveOutOpen(&h, device, &ControlFormat.Format, DWORD(window), 0,
                          window ? CALLBACK_WINDOW : CALLBACK_NULL),
              MMSYSERR_NOERROR);
    return h;
  }
  // Registers a notification record kept in block.
  static MMRESULT Register(bool input, uint32_t handle, const TBlock16& block, uint16_t mask,
                           HWND window, UINT message, uint32_t param) {
    // The record has to be in the block before the call, since the driver copies its bytes out
    // during NOTIFY_ON. The block's address travels with them, and NOTIFY_OFF later names the
    // registration by that address.
    NotifyRecord{mask, WOWHandle16(window, WOW_TYPE_HWND), uint16_t(message), param}.Encode(
        block.Data());
    return input ? waveInMessage(HWAVEIN(handle), CTL_IN_NOTIFY_ON, block.Address(), 0)
                 : waveOutMessage(HWAVEOUT(handle), CTL_OUT_NOTIFY_ON, block.Address(), 0);
  }

  // A pointer, so that the sandbox is made and removed in the suite's hooks and not along with the
  // program's static objects.
  static inline TSandbox* Box = nullptr;
};

// Compares the listed devices, and whether they open, with what the machine description says. The
// name does not decide it: "Tarvo4-M Digital 1-2" has the card's maker id but is refused, while
// "Tarvo4-M Playback 1" opens.
TEST_F(WaveDriverTest, ListsTheDevicesTheMachineDescribes) {
  // The bool lists run parallel to the device lists: entry i tells whether device i opens in
  // control mode, so both need the same length.
  struct TCase {
    const char* Machine;
    std::vector<std::tuple<WORD, WORD, std::string>> Inputs, Outputs;
    std::vector<bool> InputsOpen, OutputsOpen;
  };
  // A card has two pairs of two channels, and unnamed devices are numbered across the cards. Card
  // 2 pair 1 is thus the third pair, which gives "Record 5-6". Describing one side leaves the
  // other at its default: the third case names one input and still expects both outputs of its
  // card.
  const TCase cases[] = {
      {"",
       {{211, 31, "Tarvo4-M Record 1-2"},
        {211, 31, "Tarvo4-M Record 3-4"},
        {211, 31, "Tarvo4-M Record 5-6"},
        {211, 31, "Tarvo4-M Record 7-8"}},
       {{211, 32, "Tarvo4-M Playback 1-2"},
        {211, 32, "Tarvo4-M Playback 3-4"},
        {211, 32, "Tarvo4-M Playback 5-6"},
        {211, 32, "Tarvo4-M Playback 7-8"}},
       {true, true, true, true},
       {true, true, true, true}},
      // Foreign devices between the card's, one of the make with another
      // product, names without a dash or a number, names ending in 1 and 0.
      {"cards = 2\n"
       "in.0 = mid 2 pid 101 name \"Other Wave In\"\n"
       "in.1 = card 2 pair 1\n"
       "in.2 = mid 211 pid 40 name \"Tarvo4-M Digital 1-2\"\n"
       "in.3 = card 1 pair 1 name \"Tarvo4-M Record\"\n"
       "in.4 = card 1 pair 2 name \"Tarvo4-M Record 3-\"\n"
       "out.0 = card 1 pair 1 name \"Tarvo4-M Playback 1\"\n"
       "out.1 = card 1 pair 2 name \"Tarvo4-M Playback 0\"\n"
       "out.2 = mid 1 pid 2 name \"Other Wave Out\"\n",
       {{2, 101, "Other Wave In"},
        {211, 31, "Tarvo4-M Record 5-6"},
        {211, 40, "Tarvo4-M Digital 1-2"},
        {211, 31, "Tarvo4-M Record"},
        {211, 31, "Tarvo4-M Record 3-"}},
       {{211, 32, "Tarvo4-M Playback 1"},
        {211, 32, "Tarvo4-M Playback 0"},
        {1, 2, "Other Wave Out"}},
       {false, true, false, true, true},
       {true, true, false}},
      // A card with a device missing.
      {"cards = 1\nin.0 = card 1 pair 1\n",
       {{211, 31, "Tarvo4-M Record 1-2"}},
       {{211, 32, "Tarvo4-M Playback 1-2"}, {211, 32, "Tarvo4-M Playback 3-4"}},
       {true},
       {true, true}},
      {"cards = 0\n", {}, {}, {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Machine);
    // The driver keeps the device list with its connection, and the connection ends with the
    // daemon. Without the restart the previous case's devices would still be listed.
    Restart(c.Machine);
    // ASSERT, because the loops below use these counts both as device ids and as indices into the
    // expected lists.
    ASSERT_EQ(waveInGetNumDevs(), c.Inputs.size());
    ASSERT_EQ(waveOutGetNumDevs(), c.Outputs.size());
    for (UINT id = 0; id < c.Inputs.size(); ++id) {
      WAVEINCAPSA caps;
      // The filler has no zero byte, so the name compares equal only if a terminator was written
      // after it.
      std::memset(&caps, 0xEE, sizeof caps);
      ASSERT_EQ(waveInGetDevCapsA(id, &caps, sizeof caps), MMSYSERR_NOERROR);
      EXPECT_EQ(std::make_tuple(caps.wMid, caps.wPid, std::string(caps.szPname)), c.Inputs[id]);
      EXPECT_EQ(caps.wChannels, 2);
      HWAVEIN h{};
      MMRESULT open = waveInOpen(&h, id, &ControlFormat.Format, 0, 0, 0);
      EXPECT_EQ(open, c.InputsOpen[id] ? MMSYSERR_NOERROR : WAVERR_BADFORMAT) << id;
      if (open == MMSYSERR_NOERROR) {
        EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
      }
    }
    for (UINT id = 0; id < c.Outputs.size(); ++id) {
      WAVEOUTCAPSA caps{};
      ASSERT_EQ(waveOutGetDevCapsA(id, &caps, sizeof caps), MMSYSERR_NOERROR);
      EXPECT_EQ(std::make_tuple(caps.wMid, caps.wPid, std::string(caps.szPname)), c.Outputs[id]);
      HWAVEOUT h{};
      MMRESULT open = waveOutOpen(&h, id, &ControlFormat.Format, 0, 0, 0);
      EXPECT_EQ(open, c.OutputsOpen[id] ? MMSYSERR_NOERROR : WAVERR_BADFORMAT) << id;
      if (open == MMSYSERR_NOERROR) {
        EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
      }
    }
    // The id one past the last device is refused. In the case without cards this is id 0 on an
    // empty list.
    WAVEINCAPSA caps{};
    EXPECT_EQ(waveInGetDevCapsA(UINT(c.Inputs.size()), &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  }
}

TEST_F(WaveDriverTest, OpensOnlyInControlModeAndManyTimes) {
  TControlFormat format = ControlFormat;
  HWAVEOUT h{};
  // An entry changes one field of a fresh copy, so a refusal points to that field: the channel
  // count, the sample rate, the number of extra bytes (4 is wanted) or the last byte of the tag.
  for (auto spoil : std::vector<std::function<void(TControlFormat&)>>{
           [](TControlFormat& f) { f.Format.nChannels = 1; },
           [](TControlFormat& f) { f.Format.nSamplesPerSec = 48000; },
           [](TControlFormat& f) { f.Format.cbSize = 0; },
           [](TControlFormat& f) { f.Tag[3] = 'X'; }}) {
    TControlFormat spoilt = format;
    spoil(spoilt);
    EXPECT_EQ(waveOutOpen(&h, 0, &spoilt.Format, 0, 0, 0), WAVERR_BADFORMAT);
  }
  // Several handles on one device, each with its own callback window.
  TWindow a, b;
  HWAVEOUT first = OpenOut(1, a.Handle);
  HWAVEOUT second = OpenOut(1, b.Handle);
  HWAVEOUT third = OpenOut(1);
  EXPECT_NE(first, second);
  std::string dump = Tool({"dump"}).Out;
  // Device ids count from 0 but the dump counts cards and pairs from 1, so device 1 is card 1,
  // pair 2. The closing brace in the searched text makes the window number match whole and not as
  // the start of a longer one. The handle opened without a window shows 0.
  for (HWND window : {a.Handle, b.Handle, HWND(0)})
    EXPECT_NE(dump.find("\"device\": 1, \"card\": 1, \"pair\": 2, \"window\": " +
                        std::to_string(uint32_t(window)) + "}"),
              std::string::npos)
        << dump;
  for (HWAVEOUT handle : {first, second, third})
    EXPECT_EQ(waveOutClose(handle), MMSYSERR_NOERROR);
  EXPECT_NE(Tool({"dump"}).Out.find("\"handles\": []"), std::string::npos);
}

// The two cards' four pairs are set and read in turn on the input and output side. The blocks have
// exactly the size the messages need: 4 bytes for a value, 8 for the two peaks.
TEST_F(WaveDriverTest, SetsAndReadsBackEveryValueOnEveryPairOfTwoCards) {
  TBlock16 word(4);
  TBlock16 peaks(8);
  for (int card = 0; card < 2; ++card)
    for (int pair = 0; pair < 2; ++pair) {
      SCOPED_TRACE("card " + std::to_string(card) + " pair " + std::to_string(pair));
      UINT device = UINT(2 * card + pair);
      // Values that differ from pair to pair and side to side.
      uint32_t k = uint32_t(2 * card + pair);
      // The left side is in the low word and the right side in the high word. Gain fills the upper
      // byte of its word and volume the upper seven bits. For k = 0 gain is 31 and 164, or
      // 0xA4001F00, and volume is 4 and 127, or 0xFE000800.
      uint32_t gain = (31 + k) << 8 | (164 - k) << 24;
      uint32_t volume = (4 + k) << 9 | (127 - k) << 25;
      // An even k mutes the left input and the right output, an odd k the opposite sides. A mix-up
      // of sides, or of input and output, therefore shows in the peaks below.
      uint32_t inMute = k % 2 ? 0xFFFF0000 : 0x0000FFFF;
      uint32_t outMute = k % 2 ? 0x0000FFFF : 0xFFFF0000;
      // The high word holds the pair index and the low word alternates with k: card 1, pair 1 (k =
      // 3) gives 0x00010100.
      uint32_t monitor = uint32_t(pair) << 16 | (k % 2 ? 0x100 : 0x001);
      HWAVEIN in = OpenIn(device);
      HWAVEOUT out = OpenOut(device);
      EXPECT_EQ(waveInMessage(in, CTL_IN_SET_GAIN, gain, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(waveInMessage(in, CTL_IN_SET_MUTE, inMute, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(waveOutMessage(out, WODM_SETVOLUME, volume, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(waveOutMessage(out, CTL_OUT_SET_MUTE, outMute, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(waveOutMessage(out, CTL_OUT_SET_MONITOR, monitor, 0), MMSYSERR_NOERROR);

      const std::pair<UINT, uint32_t> inputs[] = {{CTL_IN_GET_GAIN, gain},
                                                  {CTL_IN_GET_MUTE, inMute}};
      for (auto [message, expected] : inputs) {
        // The block is overwritten before the call, so a success that wrote nothing cannot pass on
        // the value left by the previous message.
        word.SetWord(0, 0x5A5A5A5A);
        EXPECT_EQ(waveInMessage(in, message, word.Address(), 0), MMSYSERR_NOERROR);
        EXPECT_EQ(uint32_t(word.Word(0)), expected) << std::hex << message;
      }
      const std::pair<UINT, uint32_t> outputs[] = {{WODM_GETVOLUME, volume},
                                                   {CTL_OUT_GET_MUTE, outMute},
                                                   {CTL_OUT_GET_MONITOR, monitor},
                                                   {CTL_OUT_GET_DEVNODE, uint32_t(0x1001 + card)}};
      for (auto [message, expected] : outputs) {
        word.SetWord(0, 0x5A5A5A5A);
        EXPECT_EQ(waveOutMessage(out, message, word.Address(), 0), MMSYSERR_NOERROR);
        EXPECT_EQ(uint32_t(word.Word(0)), expected) << std::hex << message;
      }

      // The meters read nothing until they are on, then the signal through
      // gain and mute (the muted side 0), and the playback through volume.
      EXPECT_EQ(waveInMessage(in, CTL_IN_GET_PEAKS, peaks.Address(), 0), MMSYSERR_NOERROR);
      EXPECT_EQ(std::make_pair(peaks.Word(0), peaks.Word(1)), std::make_pair(0, 0));
      EXPECT_EQ(waveInMessage(in, CTL_IN_METER_ON, 0, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(waveOutMessage(out, CTL_OUT_METER_ON, 0, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(waveInMessage(in, CTL_IN_GET_PEAKS, peaks.Address(), 0), MMSYSERR_NOERROR);
      // A gain of 128 leaves the signal of 16384 as it is. For k = 0 the sides come to 16384 * 31
      // / 128 = 3968 and 16384 * 164 / 128 = 20992. The left is muted, so the pair read is (0,
      // 20992).
      int32_t left = int32_t(16384 * (31 + k) / 128), right = int32_t(16384 * (164 - k) / 128);
      EXPECT_EQ(std::make_pair(peaks.Word(0), peaks.Word(1)),
                k % 2 ? std::make_pair(left, 0) : std::make_pair(0, std::min(right, 32767)));
      EXPECT_EQ(waveOutMessage(out, CTL_OUT_GET_PEAKS, peaks.Address(), 0), MMSYSERR_NOERROR);
      // Volume is a fraction of 127, rounded down. For k = 0 the left is 16384 * 4 / 127 = 516
      // with the right muted; for k = 1 the right is 16384 * 126 / 127 = 16254 with the left
      // muted.
      int32_t outLeft = int32_t(16384 * (4 + k) / 127), outRight = int32_t(16384 * (127 - k) / 127);
      EXPECT_EQ(std::make_pair(peaks.Word(0), peaks.Word(1)),
                k % 2 ? std::make_pair(0, outRight) : std::make_pair(outLeft, 0));
      EXPECT_EQ(waveInMessage(in, CTL_IN_METER_OFF, 0, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(waveOutMessage(out, CTL_OUT_METER_OFF, 0, 0), MMSYSERR_NOERROR);
      // A meter that is switched off reads 0 again and does not keep its last peaks.
      EXPECT_EQ(waveOutMessage(out, CTL_OUT_GET_PEAKS, peaks.Address(), 0), MMSYSERR_NOERROR);
      EXPECT_EQ(std::make_pair(peaks.Word(0), peaks.Word(1)), std::make_pair(0, 0));
      EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
      EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    }
  // Each pair kept its own values.
  HWAVEIN in = OpenIn(1);
  EXPECT_EQ(waveInMessage(in, CTL_IN_GET_GAIN, word.Address(), 0), MMSYSERR_NOERROR);
  // This is k = 1, so gains 32 and 163. They were set through a handle closed since, and two more
  // pairs were set afterwards: the values belong to the card's pair and not to the handle.
  EXPECT_EQ(uint32_t(word.Word(0)), (32u << 8 | 163u << 24));
  waveInClose(in);
}

TEST_F(WaveDriverTest, AChangeByAnotherProgramReachesTheRegisteredWindow) {
  TWindow window;
  TBlock16 notes(3 * 14);
  TBlock16 other(14);
  HWAVEOUT out = OpenOut(2, window.Handle); // card 2, outputs 5-6
  const uint32_t param = 1u << 16 | 0;
  const std::pair<uint16_t, UINT> kinds[] = {{NOTIFY_VOLUME, UM_VOLUME_CHANGED},
                                             {NOTIFY_MUTE, UM_MUTE_CHANGED},
                                             {NOTIFY_MONITOR, UM_MONITOR_CHANGED}};
  for (size_t i = 0; i < 3; ++i) {
    NotifyRecord{kinds[i].first, WOWHandle16(window.Handle, WOW_TYPE_HWND),
                 uint16_t(kinds[i].second), param}
        .Encode(notes.Data() + 14 * i);
    ASSERT_EQ(waveOutMessage(out, CTL_OUT_NOTIFY_ON, notes.Address() + 14 * i, 0),
              MMSYSERR_NOERROR);
  }
  Tool({"volume", "2", "1", "0x20002000"});
  Tool({"mute", "out", "2", "1", "0xFFFF"});
  Tool({"monitor", "2", "1", "0x00010000"});
  Tool({"volume", "2", "1", "0x20002000"}); // no change
  Tool({"volume", "2", "2", "0x20002000"}); // another pair
  Tool({"mute", "in", "2", "1", "0xFFFF"}); // an input
  const std::vector<TReceived> expected = {{UM_VOLUME_CHANGED, NOTIFY_VOLUME, param},
                                           {UM_MUTE_CHANGED, NOTIFY_MUTE, param},
                                           {UM_MONITOR_CHANGED, NOTIFY_MONITOR, param}};
  ASSERT_TRUE(PumpUntil([&] { return window.Received.size() >= 3; }));
  // Whatever the daemon sent before it answers a message of ours has been
  // posted by the time the answer is there.
  TBlock16 node(4);
  waveOutMessage(out, CTL_OUT_GET_DEVNODE, node.Address(), 0);
  MessageLoop::ProcessPending();
  EXPECT_EQ(window.Received, expected);

  // A change of the registering process reaches it too; a removed
  // registration is told nothing more.
  window.Received.clear();
  EXPECT_EQ(waveOutMessage(out, CTL_OUT_NOTIFY_OFF, notes.Address() + 14, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutMessage(out, CTL_OUT_NOTIFY_OFF, other.Address(), 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutMessage(out, WODM_SETVOLUME, 0x40004000, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutMessage(out, CTL_OUT_SET_MUTE, 0, 0), MMSYSERR_NOERROR);
  MessageLoop::ProcessPending();
  EXPECT_EQ(window.Received, (std::vector<TReceived>{{UM_VOLUME_CHANGED, NOTIFY_VOLUME, param}}));

  // Closing the handle ends its registrations.
  window.Received.clear();
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  Tool({"volume", "2", "1", "0x30003000"});
  HWAVEOUT again = OpenOut(2);
  waveOutMessage(again, CTL_OUT_GET_DEVNODE, node.Address(), 0);
  MessageLoop::ProcessPending();
  EXPECT_TRUE(window.Received.empty());
  waveOutClose(again);
}

// Another program changes the volume and the mute of a pair as fast as the
// card takes it, and records on the monitored input, while this process
// handles no message: each change waits as one message, however many came,
// and the record events, from the state the registration was told on, as
// one with the input's last state, which an event to ignore does not
// replace.
TEST_F(WaveDriverTest, AFloodLeavesOneMessageWaitingPerChangeAndTheLastRecordState) {
  TWindow window;
  TBlock16 volumeNote(14), muteNote(14), recordNote(14);
  HWAVEOUT out = OpenOut(0, window.Handle); // card 1, outputs 1-2
  HWAVEIN in = OpenIn(0, window.Handle);    // card 1, inputs 1-2
  ASSERT_EQ(Register(false, out, volumeNote, NOTIFY_VOLUME, window.Handle, UM_VOLUME_CHANGED, 0),
            MMSYSERR_NOERROR);
  ASSERT_EQ(Register(false, out, muteNote, NOTIFY_MUTE, window.Handle, UM_MUTE_CHANGED, 0),
            MMSYSERR_NOERROR);
  ASSERT_EQ(Register(true, in, recordNote, NOTIFY_RECORD, window.Handle, UM_RECORD_EVENT, 7),
            MMSYSERR_NOERROR);
  constexpr int Changes = 20000, Events = 20000;
  TCardClient other;
  auto pair = [&](bool input, uint32_t message, uint32_t value) {
    other.Call(CardProtocol::CmdPairMessage, TPairRequest{0, 0, input, message, value}.Encode());
  };
  auto record = [&](uint32_t bits) {
    other.Call(CardProtocol::CmdRecordEvent, TRecordEvent{0, 0, bits}.Encode());
  };
  for (int i = 0; i < Changes; ++i) {
    pair(false, WODM_SETVOLUME, i % 2 ? 0x20002000 : 0x30003000);
    if (i % 100 == 0)
      pair(false, CTL_OUT_SET_MUTE, i % 200 ? 0xFFFF : 0);
    if (i % (Changes / Events) == 0)
      record(i % 2 ? 0x00 : 0x04);
  }
  record(RECORD_RECORDING | RECORD_PUNCHING);
  record(RECORD_IGNORE);
  // What the daemon sent before it answers a message of ours has been
  // posted by the time the answer is there.
  TBlock16 node(4);
  waveOutMessage(out, CTL_OUT_GET_DEVNODE, node.Address(), 0);
  MessageLoop::ProcessPending();
  EXPECT_EQ(window.Received,
            (std::vector<TReceived>{{UM_RECORD_EVENT, RECORD_RECORDING | RECORD_PUNCHING, 7},
                                    {UM_VOLUME_CHANGED, NOTIFY_VOLUME, 0},
                                    {UM_MUTE_CHANGED, NOTIFY_MUTE, 0}}));
  waveInClose(in);
  waveOutClose(out);
}

TEST_F(WaveDriverTest, ARecordEventReachesTheRegisteredInputAndSwitchesTheRouting) {
  TWindow window;
  TBlock16 note(14);
  TBlock16 peaks(8);
  HWAVEIN in = OpenIn(1, window.Handle);    // card 1, inputs 3-4
  HWAVEOUT out = OpenOut(0, window.Handle); // card 1, outputs 1-2
  ASSERT_EQ(Register(true, in, note, NOTIFY_RECORD, window.Handle, UM_RECORD_EVENT, 0xC0DE),
            MMSYSERR_NOERROR);
  // The registration is told the input's state at once: not recording.
  MessageLoop::ProcessPending();
  EXPECT_EQ(window.Received, (std::vector<TReceived>{{UM_RECORD_EVENT, 0x00, 0xC0DE}}));
  Tool({"signal", "1", "3", "12000"});
  Tool({"playback", "1", "1", "3000"});
  EXPECT_EQ(waveOutMessage(out, CTL_OUT_SET_MONITOR, 0x00010001, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutMessage(out, CTL_OUT_METER_ON, 0, 0), MMSYSERR_NOERROR);
  auto outputLeft = [&] {
    waveOutMessage(out, CTL_OUT_GET_PEAKS, peaks.Address(), 0);
    return peaks.Word(0);
  };
  EXPECT_EQ(outputLeft(), 3000) << "armed, not recording: the playback";

  struct TStep {
    const char* Bits;
    WPARAM Expected;
    int32_t Left;
  };
  for (TStep step : {TStep{"0x04", 0x04, 12000}, TStep{"0x104", 0x104, 12000},
                     TStep{"0x00", 0x00, 3000}, TStep{"0x40", 0x40, 3000}}) {
    window.Received.clear();
    Tool({"event", "1", "2", step.Bits});
    ASSERT_TRUE(PumpUntil([&] { return !window.Received.empty(); })) << step.Bits;
    EXPECT_EQ(window.Received[0], (TReceived{UM_RECORD_EVENT, step.Expected, 0xC0DE}));
    EXPECT_EQ(outputLeft(), step.Left) << step.Bits;
  }
  // Another input pair's events are not this registration's.
  window.Received.clear();
  Tool({"event", "1", "1", "0x04"});
  outputLeft();
  MessageLoop::ProcessPending();
  EXPECT_TRUE(window.Received.empty());
  EXPECT_EQ(waveInMessage(in, CTL_IN_NOTIFY_OFF, note.Address(), 0), MMSYSERR_NOERROR);
  waveInClose(in);
  waveOutClose(out);
}

TEST_F(WaveDriverTest, BadAddressesAreRefusedAndTouchNothing) {
  HWAVEIN in = OpenIn(0);
  HWAVEOUT out = OpenOut(0);
  TBlock16 small(4);
  TBlock16 record(14);
  // A known pattern, so that a write by one of the refused calls would show.
  std::memset(small.Data(), 0xAB, 4);
  DWORD freed;
  {
    TBlock16 gone(8);
    // The address outlives its block, which is released at the end of this scope. No block is
    // allocated between here and the calls, as a new one might take the address over.
    freed = gone.Address();
  }
  struct TCase {
    bool Input;
    UINT Message;
    DWORD_PTR Address;
  };
  // The cases miss by as little as one byte: a 14-byte record read from offset 1 has 13 bytes
  // left. A flat pointer above 32 bits is refused for its size, before its lower half could be
  // taken for a 16:16 address.
  const TCase cases[] = {
      {true, CTL_IN_GET_PEAKS, small.Address()},             // 8 bytes wanted, 4 there
      {true, CTL_IN_GET_GAIN, small.Address() + 2},          // runs past the block's end
      {true, CTL_IN_GET_MUTE, 0},                            // no address
      {false, WODM_GETVOLUME, freed},                        // a block that is gone
      {false, CTL_OUT_GET_DEVNODE, DWORD_PTR(small.Data())}, // a flat pointer
      {false, CTL_OUT_NOTIFY_ON, small.Address()},           // a record is 14 bytes
      {true, CTL_IN_NOTIFY_ON, record.Address() + 1},
  };
  for (const TCase& c : cases) {
    MMRESULT result = c.Input ? waveInMessage(in, c.Message, c.Address, 0)
                              : waveOutMessage(out, c.Message, c.Address, 0);
    EXPECT_EQ(result, MMSYSERR_INVALPARAM) << std::hex << c.Message << " at " << c.Address;
  }
  EXPECT_EQ(uint32_t(small.Word(0)), 0xABABABABu);
  EXPECT_NE(Tool({"dump"}).Out.find("\"notifications\": []"), std::string::npos);
  EXPECT_EQ(Tool({"dump"}).Out.find("\"address\""), std::string::npos) << "nothing registered";

  // Messages of the other side, and messages the driver does not know.
  EXPECT_EQ(waveOutMessage(out, CTL_IN_GET_GAIN, small.Address(), 0), MMSYSERR_NOTSUPPORTED);
  // The driver finds this message in its table but for the output side, which does not match the
  // handle. The next one is not in the table. Both get the same answer, and nothing is sent.
  EXPECT_EQ(waveInMessage(in, WODM_SETVOLUME, 0, 0), MMSYSERR_NOTSUPPORTED);
  EXPECT_EQ(waveInMessage(in, 0x4099, 0, 0), MMSYSERR_NOTSUPPORTED);
  waveInClose(in);
  waveOutClose(out);
}

TEST_F(WaveDriverTest, HandlesTheDriverDoesNotKnowAreInvalid) {
  // winmm keeps a closed handle from the driver; the driver on its own
  // refuses an instance it did not give out.
  HWAVEIN in = OpenIn(0);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInMessage(in, CTL_IN_METER_ON, 0, 0), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInClose(in), MMSYSERR_INVALHANDLE);
  // winmm has loaded the driver by now, so dlopen returns the same module with the same handle
  // table. The dlclose at the end drops just this extra reference.
  void* module =
      dlopen(Machine::ResolvePath(Machine::SystemDir() + "/tarvox.DRV").c_str(), RTLD_NOW);
  ASSERT_NE(module, nullptr) << dlerror();
  auto wid = reinterpret_cast<DeviceMessageFn>(dlsym(module, "widMessage"));
  auto wod = reinterpret_cast<DeviceMessageFn>(dlsym(module, "wodMessage"));
  ASSERT_TRUE(wid && wod);
  HWAVEOUT out = OpenOut(0);
  // Zero, a number not given out, and a value above 32 bits. The last has zero as its lower half,
  // so the driver compares the full width before it trusts the shortened number.
  for (DWORD_PTR instance : {DWORD_PTR(0), DWORD_PTR(0x7777), DWORD_PTR(1) << 40})
    EXPECT_EQ(wid(0, CTL_IN_METER_ON, instance, 0, 0), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(wid(0, WIDM_CLOSE, 0x7777, 0, 0), MMSYSERR_INVALHANDLE);
  waveOutClose(out);
  dlclose(module);
}

// Card 1's pair 1-2 of a side as the dump shows it, up to its
// registrations.
std::string PairOfCardOne(const std::string& dump, bool input) {
  size_t at = dump.find("{\"pair\": 1, \"channels\": \"1-2\"");
  if (!input && at != std::string::npos)
    at = dump.find("{\"pair\": 1, \"channels\": \"1-2\"", at + 1);
  return at == std::string::npos ? "" : dump.substr(at, dump.find("\"notifications\"", at) - at);
}

// The daemon goes: a handle's messages fail as the driver's without its
// card, and what the process asks for its handles meanwhile is kept. A
// daemon started anew takes the process's handles over, with the
// registrations and the metering asked before and while it was gone,
// without waiting for the process's next call: the windows follow the new
// card, the record registration is told the input's state, and each
// volume, mute or monitor registration's window is told to read the new
// card's values.
TEST_F(WaveDriverTest, ADaemonStartedAnewTakesOverTheHandlesAndWhatWasAskedForThem) {
  TWindow window;
  TBlock16 word(4), volumeNote(14), recordNote(14);
  HWAVEIN in = OpenIn(0, window.Handle);    // card 1, inputs 1-2
  HWAVEOUT out = OpenOut(0, window.Handle); // card 1, outputs 1-2
  ASSERT_EQ(waveInMessage(in, CTL_IN_SET_GAIN, 0x20002000, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(Register(false, out, volumeNote, NOTIFY_VOLUME, window.Handle, UM_VOLUME_CHANGED, 0x11),
            MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutMessage(out, CTL_OUT_METER_ON, 0, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(Box->Stop().ExitCode, 0);

  word.SetWord(0, 0x11111111);
  EXPECT_EQ(waveInMessage(in, CTL_IN_GET_GAIN, word.Address(), 0), MMSYSERR_NODRIVER);
  EXPECT_EQ(word.Word(0), 0x11111111);
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  HWAVEIN none{};
  EXPECT_EQ(waveInOpen(&none, 0, &ControlFormat.Format, 0, 0, 0), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(Register(true, in, recordNote, NOTIFY_RECORD, window.Handle, UM_RECORD_EVENT, 0x22),
            MMSYSERR_NODRIVER);
  EXPECT_EQ(waveInMessage(in, CTL_IN_METER_ON, 0, 0), MMSYSERR_NODRIVER);
  MessageLoop::ProcessPending();
  window.Received.clear();

  ASSERT_EQ(Box->Start().ExitCode, 0);
  ASSERT_TRUE(PumpUntil([&] { return window.Received.size() >= 2; }));
  EXPECT_EQ(window.Received, (std::vector<TReceived>{{UM_RECORD_EVENT, 0x00, 0x22},
                                                     {UM_VOLUME_CHANGED, NOTIFY_VOLUME, 0x11}}));
  EXPECT_EQ(waveInMessage(in, CTL_IN_GET_GAIN, word.Address(), 0), MMSYSERR_NOERROR);
  EXPECT_EQ(uint32_t(word.Word(0)), 0x20002000u) << "the card kept its words";
  std::string dump = Tool({"dump"}).Out;
  EXPECT_NE(PairOfCardOne(dump, true).find("\"metering\": true"), std::string::npos) << dump;
  EXPECT_NE(PairOfCardOne(dump, false).find("\"metering\": true"), std::string::npos) << dump;

  window.Received.clear();
  Tool({"volume", "1", "1", "0x30003000"});
  Tool({"event", "1", "1", "0x04"});
  ASSERT_TRUE(PumpUntil([&] { return window.Received.size() >= 2; }));
  EXPECT_EQ(window.Received, (std::vector<TReceived>{{UM_VOLUME_CHANGED, NOTIFY_VOLUME, 0x11},
                                                     {UM_RECORD_EVENT, 0x04, 0x22}}));
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  EXPECT_NE(Tool({"dump"}).Out.find("\"handles\": []"), std::string::npos);
}

TEST_F(WaveDriverTest, RemoveAsksEveryTopLevelWindowAndReportsTheAnswers) {
  TWindow first(true), second(true), child(false);
  std::vector<uint32_t> header;
  first.OnMessage = [&](UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
    if (msg != WM_DEVICECHANGE)
      return 0;
    // The fields are copied while the message is being handled, because they are checked only
    // after the tool has ended.
    uint32_t fields[4];
    std::memcpy(fields, reinterpret_cast<const void*>(lParam), sizeof fields);
    header.assign(fields, fields + 4);
    // The daemon goes on serving while the windows answer: a wave message
    // gets through, and so does a configuration command through rundll,
    // as the manager runs them before it answers.
    TBlock16 node(4);
    HWAVEOUT out = OpenOut(2);
    waveOutMessage(out, CTL_OUT_GET_DEVNODE, node.Address(), 0);
    waveOutClose(out);
    EXPECT_EQ(node.Word(0), 0x2C01);
    TBlock16 config(864), flag(4);
    TRunResult run = Box->Run("rundll", {"tarvox.DRV,DriverConfig getconfig " + config.Token('$') +
                                         " " + flag.Token('#')});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(flag.Word(0), 1);
    return 1;
  };
  // Answers with a value of its own, so the report shows which window gave which answer. The tool
  // prints it in decimal: 0x424D5144 is 1112363332.
  second.OnMessage = [](UINT msg, WPARAM, LPARAM) -> LRESULT {
    return msg == WM_DEVICECHANGE ? 0x424D5144 : 0;
  };
  // The device node given to card 2 here is the one expected in the handler's reading and in the
  // message's last field.
  Restart("[card 2]\ndevnode = 0x2C01\n");
  waveInGetNumDevs(); // the process attaches

  // Started in the background, since the tool needs this thread's windows to answer before it can
  // finish. Waiting for it here without pumping would block both.
  std::unique_ptr<TBackground> remove = Box->Spawn("tarvoxsim", {"remove", "2"});
  // The condition is looked at after the pending messages were handled, so the second window has
  // already answered when this returns and Wait may block the thread.
  ASSERT_TRUE(PumpUntil([&] { return !second.Received.empty(); }));
  TRunResult result = remove->Wait();
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(header, (std::vector<uint32_t>{16, 1, 0, 0x2C01}));
  ASSERT_EQ(first.Received.size(), 1u);
  EXPECT_EQ(first.Received[0].Msg, WM_DEVICECHANGE);
  EXPECT_EQ(first.Received[0].WParam, 0x8001u);
  EXPECT_TRUE(child.Received.empty());
  char expected[160];
  // The report is compared whole, so it also fixes the order of the windows and shows that the
  // child window was not asked.
  std::snprintf(expected, sizeof expected,
                "pid %d window 0x%04X answered 1\npid %d window 0x%04X answered 1112363332\n",
                getpid(), uint32_t(first.Handle), getpid(), uint32_t(second.Handle));
  EXPECT_EQ(result.Out, expected);
}

} // namespace
