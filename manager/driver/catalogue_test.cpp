// The manager's driver access against the simulated card: discovery of two
// cards, every message of the catalogue on every pair, and notifications of
// changes another program makes.
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "manager/controls/usermsgs.h"
#include "manager/driver/devices.h"
#include "platform/user/msgloop.h"
#include "platform/user/windowtable.h"
#include "platform/win/wow32.h"
#include "platform/winmm/drvmsgs.h"
#include "sim/testing/sandbox.h"

namespace {

using namespace std::chrono_literals;

// A 16-bit block fixed for the life of the test, as the mixers keep theirs.
struct TBlock {
  // The block is zeroed and has two names for the same bytes: Address is the 16:16 form that
  // messages carry to the driver, Flat the pointer through which the test reads and writes them.
  // Fixing keeps Flat valid until the destructor.
  explicit TBlock(DWORD size) : Address(WOWGlobalAllocLock16(GMEM_ZEROINIT, size, nullptr)) {
    Flat = WOWGetVDMPointerFix(Address, size, TRUE);
  }
  // Undoes the constructor in reverse order: the fix goes first, while the block still exists,
  // then the block itself.
  ~TBlock() {
    WOWGetVDMPointerUnfix(Address);
    WOWGlobalUnlockFree16(Address);
  }
  // Nothing checks the size here: T must fit into the bytes the block was made with.
  template <class T> T& As() { return *static_cast<T*>(Flat); }
  DWORD Address;
  void* Flat;
};

// Records what reaches the window. Both vectors grow together, so the same index in each belongs
// to one message; a test that reads both must clear both.
struct TWindow : TWindowTarget {
  std::vector<std::pair<UINT, LPARAM>> Received;
  std::vector<WPARAM> WParams;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    Received.emplace_back(msg, lParam);
    WParams.push_back(wParam);
    return 0;
  }
};

// One machine for every test: winmm loads the driver once per process.
class CatalogueTest : public ::testing::Test {
protected:
  // The order matters: the driver must be installed and the machine started before discovery,
  // which fills the device tables that OpenControlHandles relies on. A failed ASSERT leaves this
  // function early, with Box still set for the teardown to delete.
  static void SetUpTestSuite() {
    Box = new TSandbox;
    ASSERT_EQ(Box->Install().ExitCode, 0);
    TRunResult started = Box->Start();
    ASSERT_EQ(started.ExitCode, 0) << started.Err;
    MessageLoop::Initialize();
    DiscoverCardDevices();
  }
  static void TearDownTestSuite() {
    delete Box;
    Box = nullptr;
  }

  // Handles on both channels of pair p of card c.
  struct TPairHandles {
    // Starting at 0 marks every element as not open, so that closing skips handles that were never
    // filled.
    uint32_t In[2] = {}, Out[2] = {};
    TPairHandles(int c, int p, HWND callback = HWND(0)) {
      // Pair p covers channels 2p and 2p + 1, so pair 1 opens channels 2 and 3. Naming c as both
      // first and last card limits this to one card, and the two handles land in elements 0 and 1.
      OpenControlHandles(callback, false, 2 * p, 2 * p + 1, c, c, In);
      OpenControlHandles(callback, true, 2 * p, 2 * p + 1, c, c, Out);
    }
    ~TPairHandles() {
      CloseControlHandles(false, 2, In);
      CloseControlHandles(true, 2, Out);
    }
    // The tests speak through the handle of the pair's first channel; one message on it carries
    // the values of both sides.
    HWAVEIN in() const { return HWAVEIN(In[0]); }
    HWAVEOUT out() const { return HWAVEOUT(Out[0]); }
  };

  static inline TSandbox* Box = nullptr;
};

TEST_F(CatalogueTest, DiscoveryFindsTwoCardsWithTheirNodes) {
  EXPECT_TRUE(DriverFound);
  EXPECT_EQ(CardCount, 2);
  // Pair p of card c stands at index 2c + p, so two cards with two pairs each fill 0 to 3, and 4
  // to 7 must stay at -1.
  for (int k = 0; k < 4; ++k) {
    EXPECT_GE(WaveInDeviceIds[size_t(k)], 0) << k;
    EXPECT_GE(WaveOutDeviceIds[size_t(k)], 0) << k;
  }
  for (int k = 4; k < 8; ++k) {
    EXPECT_EQ(WaveInDeviceIds[size_t(k)], -1) << k;
    EXPECT_EQ(WaveOutDeviceIds[size_t(k)], -1) << k;
  }
  EXPECT_NE(CardDevNodes[0], -1);
  EXPECT_NE(CardDevNodes[1], -1);
  EXPECT_NE(CardDevNodes[0], CardDevNodes[1]);
  EXPECT_EQ(CardDevNodes[2], -1);
}

TEST_F(CatalogueTest, EveryValueOnEveryPairReadsBackAsSet) {
  TBlock word(4);
  TBlock peaks(8);
  for (int c = 0; c < 2; ++c) {
    for (int p = 0; p < 2; ++p) {
      SCOPED_TRACE("card " + std::to_string(c) + " pair " + std::to_string(p));
      TPairHandles h(c, p);
      // Gives 31, 51, 71 and 91 over the four pairs, with the right side one higher, so that
      // swapped sides or a value left over from another pair would not match.
      int g = 31 + 40 * c + 20 * p;
      waveInMessage(h.in(), CTL_IN_SET_GAIN, GainWord(g, g + 1), 0);
      ASSERT_EQ(waveInMessage(h.in(), CTL_IN_GET_GAIN, word.Address, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(GainOf(word.As<DWORD>(), false), g);
      EXPECT_EQ(GainOf(word.As<DWORD>(), true), g + 1);

      // Pair 0 mutes only its left side and pair 1 only its right, so both mixed states are
      // covered over the loop.
      waveInMessage(h.in(), CTL_IN_SET_MUTE, MuteWord(p == 0, p == 1), 0);
      ASSERT_EQ(waveInMessage(h.in(), CTL_IN_GET_MUTE, word.Address, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(MutedOf(word.As<DWORD>(), false), p == 0);
      EXPECT_EQ(MutedOf(word.As<DWORD>(), true), p == 1);

      // Gives 4, 14, 34 and 44, while the right side stays at 127, well apart from each of them.
      int v = 4 + 30 * c + 10 * p;
      waveOutMessage(h.out(), WODM_SETVOLUME, VolumeWord(v, 127), 0);
      ASSERT_EQ(waveOutMessage(h.out(), WODM_GETVOLUME, word.Address, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(VolumeOf(word.As<DWORD>(), false), v);
      EXPECT_EQ(VolumeOf(word.As<DWORD>(), true), 127);

      waveOutMessage(h.out(), CTL_OUT_SET_MUTE, MuteWord(true, true), 0);
      ASSERT_EQ(waveOutMessage(h.out(), CTL_OUT_GET_MUTE, word.Address, 0), MMSYSERR_NOERROR);
      EXPECT_TRUE(MutedOf(word.As<DWORD>(), false) && MutedOf(word.As<DWORD>(), true));
      waveOutMessage(h.out(), CTL_OUT_SET_MUTE, MuteWord(false, false), 0);

      // 1 - p is the index of the card's other pair: 1 for pair 0, 0 for pair 1.
      MonitorWord route{1, 0, int16_t(1 - p)};
      waveOutMessage(h.out(), CTL_OUT_SET_MONITOR, route.Word(), 0);
      ASSERT_EQ(waveOutMessage(h.out(), CTL_OUT_GET_MONITOR, word.Address, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(word.As<DWORD>(), route.Word());
      waveOutMessage(h.out(), CTL_OUT_SET_MONITOR, MonitorWord{0, 0, -1}.Word(), 0);

      // The result of the query is not checked, so the block is preset to -1: if the driver wrote
      // nothing, the comparison would fail, as discovery must have found a real node for both
      // cards.
      word.As<int32_t>() = -1;
      waveOutMessage(h.out(), CTL_OUT_GET_DEVNODE, word.Address, 0);
      EXPECT_EQ(word.As<int32_t>(), CardDevNodes[size_t(c)]);

      EXPECT_EQ(waveInMessage(h.in(), CTL_IN_METER_ON, 0, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(waveInMessage(h.in(), CTL_IN_GET_PEAKS, peaks.Address, 0), MMSYSERR_NOERROR);
      // The level itself is not predictable here, so only the ends of the range are checked, one
      // on each side.
      EXPECT_GE(peaks.As<TPeakPair>().Left, 0);
      EXPECT_LE(peaks.As<TPeakPair>().Right, 32767);
      waveInMessage(h.in(), CTL_IN_METER_OFF, 0, 0);
      EXPECT_EQ(waveOutMessage(h.out(), CTL_OUT_METER_ON, 0, 0), MMSYSERR_NOERROR);
      EXPECT_EQ(waveOutMessage(h.out(), CTL_OUT_GET_PEAKS, peaks.Address, 0), MMSYSERR_NOERROR);
      waveOutMessage(h.out(), CTL_OUT_METER_OFF, 0, 0);
    }
  }
}

TEST_F(CatalogueTest, ClosedHandleAndBadAddressAreRefused) {
  uint32_t handle[1] = {};
  OpenControlHandles(HWND(0), false, 0, 0, 0, 0, handle);
  // Closing sets the array element to 0, so the value is copied first; the last query then passes
  // a handle that was once open, not a null one.
  HWAVEIN h = HWAVEIN(handle[0]);
  EXPECT_EQ(waveInMessage(h, CTL_IN_GET_GAIN, 0x00070000, 0), MMSYSERR_INVALPARAM)
      << "a 16:16 address naming no block";
  CloseControlHandles(false, 1, handle);
  // The address is a good one this time, which leaves the closed handle as the reason for the
  // refusal.
  TBlock word(4);
  EXPECT_EQ(waveInMessage(h, CTL_IN_GET_GAIN, word.Address, 0), MMSYSERR_INVALHANDLE);
}

// Handles the messages that arrive until one for the window does, or the
// time is up.
bool WaitForMessage(const TWindow& window) {
  // Messages are handled before the look at Received, and one pass may deliver several, also to
  // other windows. A message recorded earlier ends the wait at once, so callers clear Received
  // between waits.
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(5ms)) {
    MessageLoop::ProcessPending();
    if (!window.Received.empty())
      return true;
  }
  return false;
}

TEST_F(CatalogueTest, ChangesByAnotherProgramReachTheRegisteredWindow) {
  TWindow window;
  HWND hwnd = AllocateWindowHandle(&window, true);
  // Counted from 0 here, while the simulator's command line counts from 1: this card and pair are
  // "2", "2" in the commands below.
  const int c = 1, p = 1;
  TPairHandles h(c, p, hwnd);
  // One block holds all three records, each registered by its own address inside it. It has to
  // outlive the registrations, which are removed by the same addresses before the test ends.
  TBlock notes(3 * sizeof(NotifyRecord));
  auto* records = static_cast<NotifyRecord*>(notes.Flat);
  const UINT messages[3] = {UM_VOLUME_CHANGED, UM_MUTE_CHANGED, UM_MONITOR_CHANGED};
  const uint16_t masks[3] = {NOTIFY_VOLUME, NOTIFY_MUTE, NOTIFY_MONITOR};
  const char* commands[3][4] = {{"volume", "2", "2", "0x10001000"},
                                {"mute", "out", "2", "2"},
                                {"monitor", "2", "2", "0x00010000"}};
  for (int i = 0; i < 3; ++i) {
    // The fourth field comes back as lParam: card 1, pair 1 gives 1 << 16 | 1, or 0x10001, which
    // the loop below expects.
    records[i] = NotifyRecord{masks[i], WOWHandle16(hwnd, WOW_TYPE_HWND), uint16_t(messages[i]),
                              uint32_t(c << 16 | p), 0};
    DWORD address = notes.Address + DWORD(i * sizeof(NotifyRecord));
    waveOutMessage(h.out(), CTL_OUT_NOTIFY_ON, address, 0);
  }
  for (int i = 0; i < 3; ++i) {
    std::vector<std::string> args(std::begin(commands[i]), std::end(commands[i]));
    // The mute command takes one argument more than the four that a row of the table holds.
    if (args[0] == "mute")
      args.push_back("0xFFFF");
    TRunResult r = Box->Run("tarvoxsim", args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    ASSERT_TRUE(WaitForMessage(window)) << commands[i][0];
    EXPECT_EQ(window.Received[0], (std::pair<UINT, LPARAM>{messages[i], LPARAM(1 << 16 | 1)}));
    window.Received.clear();
  }
  for (int i = 0; i < 3; ++i)
    waveOutMessage(h.out(), CTL_OUT_NOTIFY_OFF, notes.Address + DWORD(i * sizeof(NotifyRecord)), 0);
  // The value differs from the 0x10001000 set before, so this is a real change that would have
  // been notified under the old registration.
  ASSERT_EQ(Box->Run("tarvoxsim", {"volume", "2", "2", "0x20002000"}).ExitCode, 0);
  // A later change that another window is registered for is the barrier:
  // the driver's notifications arrive in order, so once that one is here,
  // one for the removed registration would be here too.
  TWindow barrier;
  HWND barrierHwnd = AllocateWindowHandle(&barrier, true);
  TBlock barrierNote(sizeof(NotifyRecord));
  barrierNote.As<NotifyRecord>() = NotifyRecord{
      NOTIFY_MUTE, WOWHandle16(barrierHwnd, WOW_TYPE_HWND), uint16_t(UM_MUTE_CHANGED), 0, 0};
  waveOutMessage(h.out(), CTL_OUT_NOTIFY_ON, barrierNote.Address, 0);
  // Mute was set to 0xFFFF in the loop above, so 0 changes it and triggers the barrier's
  // notification.
  ASSERT_EQ(Box->Run("tarvoxsim", {"mute", "out", "2", "2", "0"}).ExitCode, 0);
  ASSERT_TRUE(WaitForMessage(barrier));
  // The wait for the barrier also handled messages for this window, so a stray one would have been
  // recorded by now.
  EXPECT_TRUE(window.Received.empty()) << "no notification after the registration is removed";
  // The registration is removed before its window is released, so the driver is not left holding
  // the handle of a window that is gone.
  waveOutMessage(h.out(), CTL_OUT_NOTIFY_OFF, barrierNote.Address, 0);
  ReleaseWindowHandle(barrierHwnd);
  ReleaseWindowHandle(hwnd);
}

TEST_F(CatalogueTest, RecordEventReachesTheRegisteredInput) {
  TWindow window;
  HWND hwnd = AllocateWindowHandle(&window, true);
  TPairHandles h(0, 1, hwnd);
  TBlock note(sizeof(NotifyRecord));
  // 0x4711 is only a mark to recognise: it must come back unchanged as lParam with each event.
  note.As<NotifyRecord>() =
      NotifyRecord{NOTIFY_RECORD, WOWHandle16(hwnd, WOW_TYPE_HWND), UM_RECORD_EVENT, 0x4711, 0};
  waveInMessage(h.in(), CTL_IN_NOTIFY_ON, note.Address, 0);
  // First the input's state at registration: not recording.
  ASSERT_TRUE(WaitForMessage(window));
  EXPECT_EQ(window.Received[0], (std::pair<UINT, LPARAM>{UM_RECORD_EVENT, 0x4711}));
  // Only these three state bits are compared; other bits of wParam may have any value.
  EXPECT_EQ(window.WParams[0] & (RECORD_RECORDING | RECORD_PUNCHING | RECORD_IGNORE), 0u);
  // Both vectors are emptied, so that index 0 means the next event in each.
  window.Received.clear();
  window.WParams.clear();
  ASSERT_EQ(Box->Run("tarvoxsim", {"event", "1", "2", "0x04"}).ExitCode, 0);
  ASSERT_TRUE(WaitForMessage(window));
  EXPECT_EQ(window.Received[0], (std::pair<UINT, LPARAM>{UM_RECORD_EVENT, 0x4711}));
  // After the event the recording bit must stand alone among the three, with neither punching nor
  // ignore set.
  EXPECT_EQ(window.WParams[0] & (RECORD_RECORDING | RECORD_PUNCHING | RECORD_IGNORE),
            RECORD_RECORDING);
  waveInMessage(h.in(), CTL_IN_NOTIFY_OFF, note.Address, 0);
  ReleaseWindowHandle(hwnd);
}

} // namespace
