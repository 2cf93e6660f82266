/*
 * Checks that the folder functions respect the buffer size at its exact limit, and that Sleep is
 * not cut short by signals.
 */
#include "platform/win/kernel.h"

#include "platform/win/test_machine.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <thread>

namespace {

using TKernelTest = TFreshMachine;

TEST_F(TKernelTest, FolderFunctionsCopyThePathOnlyWhenItFits) {
  struct TCase {
    UINT (*Get)(LPSTR, UINT);
    std::string Expected;
  };
  const TCase cases[] = {
      {GetSystemDirectoryA, Root + "/WINDOWS/SYSTEM"},
      {GetWindowsDirectoryA, Root + "/WINDOWS"},
  };
  for (const TCase& c : cases) {
    UINT length = UINT(c.Expected.size());
    char buffer[MAX_PATH];
    std::memset(buffer, 'x', sizeof buffer);
    // One byte short, as the zero does not fit; the call below adds that byte and succeeds.
    EXPECT_EQ(c.Get(buffer, length), length + 1) << c.Expected;
    EXPECT_EQ(buffer[0], 'x') << "nothing copied when it does not fit";
    EXPECT_EQ(c.Get(buffer, length + 1), length);
    EXPECT_EQ(std::string(buffer), c.Expected);
  }
  EXPECT_FALSE(std::filesystem::exists(Root + "/WINDOWS")) << "asking creates nothing";
}

std::atomic<int> Alarms = 0;

TEST(Sleep, LastsItsFullTimeThroughSignals) {
  struct sigaction onAlarm = {}, old = {};
  onAlarm.sa_handler = [](int) { ++Alarms; };
  sigemptyset(&onAlarm.sa_mask);
  onAlarm.sa_flags = 0; // no SA_RESTART: the signal interrupts the sleep
  sigaction(SIGALRM, &onAlarm, &old);
  // Taken here because pthread_self inside the lambda would name the interrupting thread.
  pthread_t sleeper = pthread_self();
  std::thread interrupter([sleeper] {
    // Five signals about 5 ms apart are due within some 25 ms, well inside the 60 ms sleep.
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      pthread_kill(sleeper, SIGALRM);
    }
  });

  auto start = std::chrono::steady_clock::now();
  Sleep(60);
  auto slept = std::chrono::steady_clock::now() - start;

  // Joined before the old handler comes back, since a late SIGALRM under the default action would
  // end the test program.
  interrupter.join();
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_GT(Alarms.load(), 0);
  EXPECT_GE(slept, std::chrono::milliseconds(60));
}

} // namespace
