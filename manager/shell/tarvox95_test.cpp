// The manager as a whole, headless, against the simulated card: what it
// shows for the driver's states, its icon, and its ends.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "platform/win/wow32.h"
#include "sim/testing/sandbox.h"

namespace {

using namespace std::chrono_literals;

// Keeps the order of the lines, so callers can use the result both to count events and to compare
// their sequence. An empty result means that the event was not traced.
std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& what) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.find(what) != std::string::npos)
      found.push_back(line);
  return found;
}

// Waits until the trace holds a line with the text.
bool WaitForTrace(const TSandbox& box, const std::string& what) {
  // Looks again every 10 ms for at most 10 s. It searches the whole trace, so a line left by an
  // earlier run in the same sandbox would satisfy it at once.
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(10ms))
    if (!Matching(box.TraceLines(), "tarvox95 " + what).empty())
      return true;
  return false;
}

class ManagerTest : public ::testing::Test {
protected:
  // The machine's description is written before the driver is installed and the card is started.
  // An empty text leaves the description without any settings.
  void StartCard(const std::string& machine) {
    Box.WriteMachine(machine);
    ASSERT_EQ(Box.Install().ExitCode, 0);
    TRunResult started = Box.Start();
    ASSERT_EQ(started.ExitCode, 0) << started.Err;
  }
  // The space after the word matters: it keeps out the "messagebox-open" lines, so only boxes that
  // have been answered are counted.
  std::vector<std::string> Boxes() const { return Matching(Box.TraceLines(), " messagebox "); }
  TSandbox Box;
};

TEST_F(ManagerTest, FailedCardIsReportedOnceThenTheManagerRunsUntilTheSessionEnds) {
  // The driver's word is 1, so the failure of card 2 is reported but does not stop the start.
  StartCard("cards = 2\nstates = 1 1 -25 0 0\n");
  auto manager = Box.Spawn("tarvox95");
  // Adding the icon is the last step of StartManager, so once this line is there the box has been
  // answered and the windows exist.
  ASSERT_TRUE(WaitForTrace(Box, "trayicon-add"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "tarvox95 messagebox caption=\"Tarvo 4 Midi Initialisierungsfehler\" "
                         "flags=16 text=\"Die Hardware der Tarvo 4 Midi Karte #2 konnte nicht "
                         "initialisiert werden. \\r\\nIRQ konnte nicht belegt werden.\\r\\nKeine "
                         "Audiofunktionen auf diesem Gerät verfügbar.\" answer=1"});
  std::vector<std::string> icon = Matching(Box.TraceLines(), "trayicon-add");
  ASSERT_EQ(icon.size(), 1u);
  EXPECT_NE(icon[0].find("message=1126"), std::string::npos) << icon[0];
  EXPECT_NE(icon[0].find("tip=\"Einstellungen für Tarvo 4 Midi\""), std::string::npos);

  // Still running: the end comes with the session.
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(manager->Signal(SIGTERM));
  TRunResult result = manager->Wait();
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  std::vector<std::string> lines = Box.TraceLines();
  EXPECT_EQ(Matching(lines, "trayicon-delete").size(), 1u);
  // The three forms that StartManager creates: the main window, the control window and the about
  // box.
  EXPECT_EQ(Matching(lines, "form-destroyed").size(), 3u);
}

TEST_F(ManagerTest, SessionEndWhileAStartUpBoxIsOpenEndsTheManager) {
  StartCard("cards = 2\nstates = 1 -25 -25 0 0\n");
  // The first box stays open until something else ends it.
  auto manager = Box.Spawn("tarvox95", {}, {{"TARVOX_ANSWERS", "open"}});
  // The signal must arrive while the box is open, so the test waits for the box and not for the
  // icon, which this run does not reach.
  ASSERT_TRUE(WaitForTrace(Box, "messagebox-open"));
  ASSERT_TRUE(manager->Signal(SIGTERM));
  TRunResult result = manager->Wait();
  EXPECT_FALSE(result.TimedOut);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  // The box was closed by the end, the second card's never shown, and the
  // manager did not go on to its icon.
  std::vector<std::string> lines = Box.TraceLines();
  EXPECT_EQ(Matching(lines, "messagebox-open").size(), 1u);
  std::vector<std::string> answered = Boxes();
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_NE(answered[0].find("Karte #1"), std::string::npos) << answered[0];
  // The text matches both the adding and the deleting of the icon. StartManager returns before
  // adding it because the application is terminated, and EndManager deletes only an icon that was
  // added.
  EXPECT_TRUE(Matching(lines, "trayicon").empty());
}

TEST_F(ManagerTest, HangupEndsTheManagerToo) {
  StartCard("");
  auto manager = Box.Spawn("tarvox95");
  ASSERT_TRUE(WaitForTrace(Box, "trayicon-add"));
  EXPECT_TRUE(Boxes().empty());
  ASSERT_TRUE(manager->Signal(SIGHUP));
  EXPECT_EQ(manager->Wait().ExitCode, 0);
  EXPECT_EQ(Matching(Box.TraceLines(), "trayicon-delete").size(), 1u);
}

// Headless, the manager runs without the Qt desktop: Qt is not loaded.
TEST_F(ManagerTest, HeadlessTheManagerLoadsNoQt) {
  StartCard("");
  auto manager = Box.Spawn("tarvox95");
  ASSERT_TRUE(WaitForTrace(Box, "trayicon-add"));
  // The maps file lists the libraries mapped into the process, so it has to be read while the
  // manager is still running.
  std::ifstream maps("/proc/" + std::to_string(manager->Pid()) + "/maps");
  std::string line, qt;
  while (std::getline(maps, line))
    if (line.find("libQt") != std::string::npos)
      qt = line;
  // Compared with an empty text instead of tested as a flag, so that a failure prints the
  // library's line.
  EXPECT_EQ(qt, "");
  ASSERT_TRUE(manager->Signal(SIGTERM));
  EXPECT_EQ(manager->Wait().ExitCode, 0);
}

TEST_F(ManagerTest, RemovingACardEndsTheManagerAfterTellingTheDriver) {
  // Neighbouring bytes differ, and the pattern repeats only after 256 bytes, so a block that came
  // back shifted or partly cleared would not compare equal.
  std::string block(864, '\0');
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = char(i * 5 + 1);
  Box.WriteFile("block.bin", block);
  StartCard("cards = 2\nconfig = block.bin\n");
  auto manager = Box.Spawn("tarvox95");
  ASSERT_TRUE(WaitForTrace(Box, "trayicon-add"));
  // The second card is removed on purpose: the request must still land in card 0's record, as the
  // comparison at the end shows.
  TRunResult removed = Box.Run("tarvoxsim", {"remove", "2"});
  EXPECT_EQ(removed.ExitCode, 0) << removed.Err;
  EXPECT_NE(removed.Out.find("answered 1"), std::string::npos) << removed.Out;
  TRunResult result = manager->Wait();
  EXPECT_FALSE(result.TimedOut);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  std::vector<std::string> lines = Box.TraceLines();
  EXPECT_EQ(Matching(lines, "trayicon-delete").size(), 1u);
  EXPECT_EQ(Matching(lines, "form-destroyed").size(), 3u);
  // The whole block went back, with the request in card 0's first word.
  block.replace(0, 4, "\xFF\xFF\xFF\xFF");
  // The request is the number -1, four bytes of 0xFF, in place of the pattern's first bytes 1, 6,
  // 11 and 16. The other 860 bytes must be unchanged.
  EXPECT_EQ(Box.ReadFile("card-config.bin"), block);
}

// The layout of an earlier session survives a session that ends, and a
// card that is removed, before the user ever opened the control window.
TEST_F(ManagerTest, AnEndBeforeTheControlWindowShowedKeepsTheSavedLayout) {
  // Compared byte for byte after each run, so the line ends and the two spaces in the first
  // section's name count.
  const std::string layout = "[Tarvo 4 Midi  Manager]\r\nchkAnalogInputs=1\r\n"
                             "chkStayOnTop=1\r\nTop=200\r\nLeft=300\r\n"
                             "[Tarvo 4-M Inputs]\r\npnChecks=0\r\nWidth=250\r\n";
  StartCard("");
  for (bool removal : {false, true}) {
    Box.WriteFile("WINDOWS/tarvoxmix.ini", layout);
    // Both rounds write to the same trace. The icon lines are counted before the manager starts,
    // and the loop below waits for one more; WaitForTrace would find the first round's line in the
    // second round and return too early.
    size_t runs = Matching(Box.TraceLines(), "tarvox95 trayicon-add").size();
    auto manager = Box.Spawn("tarvox95");
    for (auto end = std::chrono::steady_clock::now() + 10s;
         Matching(Box.TraceLines(), "tarvox95 trayicon-add").size() == runs &&
         std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(10ms);
    if (removal)
      EXPECT_EQ(Box.Run("tarvoxsim", {"remove", "1"}).ExitCode, 0);
    else
      ASSERT_TRUE(manager->Signal(SIGTERM));
    TRunResult result = manager->Wait();
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(Box.ReadFile("WINDOWS/tarvoxmix.ini"), layout) << (removal ? "removal" : "end");
  }
}

TEST_F(ManagerTest, WithoutTheCardDaemonTheManagerEndsSilently) {
  // Installed but not started. The states block stays zero, which gives no message, and since its
  // first word is not 1 the manager ends without an icon and with exit code 0.
  ASSERT_EQ(Box.Install().ExitCode, 0);
  TRunResult result = Box.Run("tarvox95");
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  std::vector<std::string> lines = Box.TraceLines();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(Matching(lines, "trayicon").empty());
  // It did ask the driver, through rundll, with the full parameter text.
  std::vector<std::string> started = Matching(lines, "process-started");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NE(started[0].find("params=\"tarvox.DRV,DriverConfig getstates $"), std::string::npos)
      << started[0];
}

// The driver is asked for its states while the desktop comes up, but only
// once the desktop is sure to: a start that cannot have its desktop ends
// without asking the driver anything, whether it says why (no display, an
// X display that does not answer) or Qt ends it (a Wayland display, which
// only Qt tries).
TEST_F(ManagerTest, AStartWithoutItsDesktopAsksTheDriverNothing) {
  StartCard("cards = 2\n");
  for (const char* display : {"", ":97", "wayland"}) {
    bool wayland = std::string(display) == "wayland";
    TRunResult result = Box.Run("tarvox95", {},
                                {{"DISPLAY", wayland ? "" : display},
                                 {"WAYLAND_DISPLAY", wayland ? "tarvox-no-compositor" : ""},
                                 {"TARVOX_DESKTOP", "qt"},
                                 {"QT_QPA_PLATFORM", ""}});
    if (wayland)
      EXPECT_NE(result.ExitCode, 0) << result.Err;
    else
      EXPECT_EQ(result.ExitCode, 2) << display << ": " << result.Err;
    EXPECT_TRUE(Matching(Box.TraceLines(), "process-started").empty()) << display;
  }
}

// A driver word other than 1 ends the manager, but the exit code stays 0 because the driver did
// answer. In "-3 1 -2 0 0" the driver's word differs from card 1's, so it gets a box of its own
// and card 2 gets the second; "-3 -3 0 0 0" gives only one.
TEST(ManagerStatesTest, DriverFailuresEndTheManagerAfterTheirMessages) {
  const struct {
    const char* States;
    std::vector<std::string> Captions;
  } cases[] = {
      {"-27 -3 -25 0 0", {"Initialisierungsfehler"}},
      {"-3 -3 0 0 0", {"Fehler"}},
      {"-3 1 -2 0 0", {"Fehler", "Fehler"}},
  };
  for (const auto& c : cases) {
    // A new sandbox for each case, so the trace holds only that case's boxes.
    TSandbox box;
    box.WriteMachine(std::string("states = ") + c.States + "\n");
    ASSERT_EQ(box.Install().ExitCode, 0);
    ASSERT_EQ(box.Start().ExitCode, 0);
    TRunResult result = box.Run("tarvox95");
    EXPECT_EQ(result.ExitCode, 0);
    std::vector<std::string> lines = box.TraceLines();
    std::vector<std::string> shown = Matching(lines, " messagebox ");
    // Must stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(shown.size(), c.Captions.size()) << c.States;
    for (size_t i = 0; i < shown.size(); ++i)
      EXPECT_NE(shown[i].find("caption=\"Tarvo 4 Midi " + c.Captions[i] + "\""), std::string::npos)
          << shown[i];
    EXPECT_TRUE(Matching(lines, "trayicon").empty()) << c.States;
  }
}

// Without 16-bit memory the driver cannot be asked; the manager says why
// and ends with an error instead of ending as if all were well.
TEST_F(ManagerTest, WithoutSixteenBitMemoryTheManagerEndsWithTheReason) {
  StartCard("cards = 2\n");
  struct TCase {
    const char* What;
    const char* Reason;
  } cases[] = {{"broken", "is not a 16-bit heap"}, {"full", "all 1024 blocks"}};
  // Two ways to be without the memory: a heap file with other contents, and a heap with no block
  // left. Each must give its own reason, both on stderr and in the trace.
  for (const TCase& c : cases) {
    // Filled only in the "full" case, until an allocation returns 0; the blocks have to stay held
    // while the manager runs.
    std::vector<DWORD> blocks;
    if (std::string(c.What) == "broken") {
      Box.WriteFile("run/heap16", "not a heap");
    } else {
      // Every block held by a process that runs: this test.
      while (DWORD block = WOWGlobalAllocLock16(0x40, 16, nullptr))
        blocks.push_back(block);
    }
    TRunResult result = Box.Run("tarvox95");
    EXPECT_EQ(result.ExitCode, 1) << c.What;
    EXPECT_NE(result.Err.find(c.Reason), std::string::npos) << result.Err;
    std::vector<std::string> errors = Matching(Box.TraceLines(), "tarvox95 error ");
    ASSERT_EQ(errors.size(), 1u) << c.What;
    EXPECT_NE(errors[0].find(c.Reason), std::string::npos) << errors[0];
    EXPECT_TRUE(Matching(Box.TraceLines(), "trayicon").empty());
    // The blocks are given back before the heap's file is deleted. The trace is deleted too,
    // because the next round expects exactly one error line in it.
    for (DWORD block : blocks)
      WOWGlobalUnlockFree16(block);
    std::remove(Box.Path("run/heap16").c_str());
    std::remove(Box.Path("trace.log").c_str());
    Heap16::Close();
  }
}

} // namespace
