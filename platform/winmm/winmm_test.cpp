/*
 * Checks the wave device and multimedia timer calls against a throwaway machine made in a
 * temporary directory. The suite set-up writes a system.ini and two copies of a fake driver before
 * any wave call, because the drivers are loaded once and then serve every wave test. The wave
 * tests follow a call from device number or handle to the driver behind it, and back through a
 * posted window message. The timer tests need no driver: they count callbacks, or record the
 * messages that reach a window.
 */
#include "platform/winmm/mmsystem.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/user/msgloop.h"
#include "platform/user/windowtable.h"
#include "platform/win/machine.h"
#include "platform/winmm/mmddk.h"

namespace fs = std::filesystem;

namespace {

// The machine of all tests here: two copies of the fake driver, and a
// driver entry that names a module that is not there.
class WaveTest : public ::testing::Test {
protected:
  // TARVOX_ROOT is set before Machine is asked for a folder, so that the paths used here and by
  // the code under test lie below the temporary root.
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "tarvox-winmm-XXXXXX").string();
    // mkdtemp writes the final name into the string's own buffer, so Root can only be taken from
    // it afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Root = pattern;
    setenv("TARVOX_ROOT", Root.c_str(), 1);
    fs::create_directories(Machine::SystemDir());
    // The copies are spelled in another case than system.ini uses (FAKEA.DRV against fakea.drv),
    // so on a case-sensitive file system they are found only by a lookup that ignores case.
    fs::copy_file(FAKEWAVE_PATH, Machine::SystemDir() + "/FAKEA.DRV");
    fs::copy_file(FAKEWAVE_PATH, Machine::SystemDir() + "/fakeb.drv");
    // Only [Drivers] may count: the wave line under [boot] is a decoy, wave1 names an absent file,
    // and wave2 has blanks around its equals sign. The stream is a temporary, so the file is
    // flushed and closed when the statement ends.
    std::ofstream(Machine::WindowsDir() + "/SYSTEM.INI")
        << "[boot]\r\nwave=nothing.drv\r\n[Drivers]\r\nWave=fakea.drv\r\nwave1=missing.drv\r\n"
           "wave2 = FAKEB.DRV\r\n";
    MessageLoop::Initialize();
  }
  static void TearDownTestSuite() { fs::remove_all(Root); }

  // The fields must agree with each other: 2 channels of 16 bits make 4 bytes a frame, and 44100
  // frames of 4 bytes make 176400 bytes a second.
  static WAVEFORMATEX Stereo() { return WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}; }

  static inline std::string Root;
};

// The drivers are read from system.ini once, not once per key: a large
// file would otherwise be read ten times. The first test of the program, as
// winmm loads its drivers once.
TEST_F(WaveTest, SystemIniIsReadOnceForTheDrivers) {
  // Non-blocking, so that the read loop below ends once the queued events are used up instead of
  // waiting for more.
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, (Machine::WindowsDir() + "/SYSTEM.INI").c_str(),
                              IN_OPEN | IN_CLOSE_NOWRITE),
            0);
  // This call triggers the loading, so the watch has to be in place before it. Each driver copy
  // brings three outputs and the missing one none, which makes 6.
  EXPECT_EQ(waveOutGetNumDevs(), 6u);
  int opens = 0;
  alignas(inotify_event) char events[4096];
  ssize_t n;
  while ((n = read(watch, events, sizeof events)) > 0)
    for (char* p = events; p < events + n;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      // Opens and closes alternate, so that equal events in a row are not
      // merged into one.
      opens += (event->mask & IN_OPEN) != 0;
      // Records vary in size: the header is followed by len bytes of name, so a fixed stride could
      // land inside a record.
      p += sizeof(inotify_event) + event->len;
    }
  close(watch);
  EXPECT_EQ(opens, 1);
}

TEST_F(WaveTest, DevicesOfAllDriversAreNumberedInTurn) {
  // Each copy has two inputs and three outputs, numbered on from the previous driver. Input 3 is
  // therefore the second copy's input 1 (3 - 2), and output 4 its output 1 (4 - 3). The counts
  // themselves, 4 and 6, are the first numbers out of range.
  EXPECT_EQ(waveInGetNumDevs(), 4u);
  EXPECT_EQ(waveOutGetNumDevs(), 6u);
  WAVEINCAPSA in{};
  ASSERT_EQ(waveInGetDevCapsA(3, &in, sizeof in), MMSYSERR_NOERROR);
  EXPECT_STREQ(in.szPname, "Fake In 1");
  EXPECT_EQ(in.wMid, 7);
  WAVEOUTCAPSA out{};
  ASSERT_EQ(waveOutGetDevCapsA(4, &out, sizeof out), MMSYSERR_NOERROR);
  EXPECT_STREQ(out.szPname, "Fake Out 1");
  EXPECT_EQ(waveInGetDevCapsA(4, &in, sizeof in), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveOutGetDevCapsA(6, &out, sizeof out), MMSYSERR_BADDEVICEID);
}

TEST_F(WaveTest, HandlesRouteMessagesToTheirDeviceWithTheirInstance) {
  WAVEFORMATEX format = Stereo();
  HWAVEOUT a{}, b{};
  // The same device is opened twice on purpose: the device number then matches for both handles,
  // and only the driver's per-open instance value can tell them apart.
  ASSERT_EQ(waveOutOpen(&a, 4, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutOpen(&b, 4, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_NE(a, b);
  EXPECT_EQ(waveOutMessage(a, DRVM_USER + 2, 0, 0), 1u) << "device 4 is the second's device 1";
  EXPECT_NE(waveOutMessage(a, DRVM_USER, 0, 0), waveOutMessage(b, DRVM_USER, 0, 0));
  // An output handle is no input handle.
  EXPECT_EQ(waveInMessage(HWAVEIN(uint32_t(a)), DRVM_USER, 0, 0), MMSYSERR_INVALHANDLE);
  // The refused close must leave the output open, which the successful waveOutClose below
  // confirms.
  EXPECT_EQ(waveInClose(HWAVEIN(uint32_t(a))), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutClose(a), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(a), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutMessage(a, DRVM_USER, 0, 0), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutClose(b), MMSYSERR_NOERROR);
}

TEST_F(WaveTest, OpenErrors) {
  WAVEFORMATEX format = Stereo();
  HWAVEIN h{};
  // Inputs run from 0 to 3 here. None of these opens succeeds, so there is no handle to close.
  EXPECT_EQ(waveInOpen(&h, 9, &format, 0, 0, 0), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveInOpen(&h, 0, nullptr, 0, 0, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInOpen(&h, 0, &format, 0, 0, 0x30000), MMSYSERR_INVALFLAG);
  EXPECT_EQ(waveInOpen(&h, 0, &format, 0x4444, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
  // Only the channel count changes, so the 4-byte frame no longer fits: one channel of 16 bits
  // takes 2 bytes.
  format.nChannels = 1;
  EXPECT_EQ(waveInOpen(&h, 0, &format, 0, 0, 0), WAVERR_BADFORMAT);
}

TEST_F(WaveTest, DriverPostsToTheCallbackWindow) {
  struct TWindow : TWindowTarget {
    LPARAM Got = 0;
    LRESULT WindowProc(UINT msg, WPARAM, LPARAM lParam) override {
      if (msg == WM_USER + 5)
        Got = lParam;
      return 0;
    }
  } window;
  HWND hwnd = AllocateWindowHandle(&window, true);
  WAVEFORMATEX format = Stereo();
  HWAVEIN h{};
  ASSERT_EQ(waveInOpen(&h, 0, &format, DWORD(hwnd), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  // The driver answers this message by posting WM_USER + 5 with the 77 as lParam. The window sees
  // it only when the pending messages are processed.
  EXPECT_EQ(waveInMessage(h, DRVM_USER + 1, 77, 0), 0u);
  MessageLoop::ProcessPending();
  EXPECT_EQ(window.Got, 77);
  // The device is closed before its callback window goes, so no open device is left pointing at a
  // released handle.
  waveInClose(h);
  ReleaseWindowHandle(hwnd);
}

// Atomic because the callbacks may run on another thread while the test polls the value.
std::atomic<int> Ticks{0};
void CountTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  // The user value is the weight of a tick: 1 for the periodic timer and 1000 for the one-shot, so
  // a single counter shows both.
  Ticks += int(user);
}

TEST(TimerTest, PeriodicTimerRunsUntilKilledOneShotOnce) {
  Ticks = 0;
  UINT periodic = timeSetEvent(5, 0, CountTick, 1, TIME_PERIODIC);
  UINT once = timeSetEvent(5, 0, CountTick, 1000, TIME_ONESHOT);
  ASSERT_NE(periodic, 0u);
  ASSERT_NE(once, 0u);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // 1003 is reached with the one-shot and three periodic ticks. The deadline keeps a dead timer
  // from hanging the test.
  while (Ticks < 1003 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(Ticks, 1003);
  EXPECT_EQ(timeKillEvent(periodic), MMSYSERR_NOERROR);
  int after = Ticks;
  // Six periods of 5 ms, long enough for a timer that survived the kill to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(Ticks, after) << "no callback after the kill returned";
  EXPECT_LT(after, 2000) << "the one-shot timer ran once";
  EXPECT_EQ(timeKillEvent(periodic), MMSYSERR_INVALPARAM);
  // A one-shot that has fired has given up its id, so killing it fails like a second kill.
  EXPECT_EQ(timeKillEvent(once), MMSYSERR_INVALPARAM);
  EXPECT_EQ(timeSetEvent(0, 0, CountTick, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(5, 0, nullptr, 0, TIME_PERIODIC), 0u);
}

// Reads the count from the kernel's status file. The prefix "Threads:" is 8 characters long, and
// stoi skips the blank space after it. Gives -1 when no such line is found.
int ThreadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0)
      return std::stoi(line.substr(8));
  return -1;
}

// A timer that only posts, set on the user-interface thread, runs in the
// message loop: its messages come with its id while the loop waits, no
// thread is started for it, and once killed it posts no more. Set on
// another thread, the timer thread posts.
TEST(TimerTest, PostingTimerOfTheUserInterfaceThreadRunsInTheMessageLoop) {
  MessageLoop::Initialize();
  struct TRecorder : TWindowTarget {
    std::vector<std::pair<UINT, WPARAM>> Got;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM) override {
      Got.emplace_back(msg, wParam);
      return 0;
    }
  } window;
  HWND hwnd = AllocateWindowHandle(&window, true);
  // Taken before the timer is set, so that a thread started for it would show in the later
  // comparison.
  int threads = ThreadCount();
  auto start = std::chrono::steady_clock::now();
  UINT id = timeSetPostEvent(10, 10, hwnd, WM_USER + 1, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  // Each call waits for a message and handles it on this thread, so Got needs no lock.
  while (window.Got.size() < 5)
    ASSERT_TRUE(MessageLoop::HandleOne(true));
  // Five posts 10 ms apart cannot all arrive in less than 50 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_EQ(window.Got, (std::vector<std::pair<UINT, WPARAM>>(5, {WM_USER + 1, WPARAM(id)})));
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_NOERROR);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Three periods have passed since the kill, and a call that does not wait finds nothing to
  // handle.
  EXPECT_FALSE(MessageLoop::HandleOne(false));
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);

  UINT other = 0;
  // The join comes before other is read, so its value is complete, and the setting thread has
  // ended by the time the message is handled.
  std::thread([&] { other = timeSetPostEvent(5, 5, hwnd, WM_USER + 2, TIME_ONESHOT); }).join();
  ASSERT_NE(other, 0u);
  EXPECT_NE(other, id);
  ASSERT_TRUE(MessageLoop::HandleOne(true));
  // Only the last entry is compared, as the five messages of the first timer are still in the
  // list.
  EXPECT_EQ(window.Got.back(), std::make_pair(UINT(WM_USER + 2), WPARAM(other)));
  EXPECT_EQ(timeSetPostEvent(0, 0, hwnd, WM_USER, TIME_PERIODIC), 0u);
  ReleaseWindowHandle(hwnd);
}

} // namespace
