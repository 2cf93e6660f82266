// The machine's session: what it starts, and how it ends and restarts the
// programs when asked.
#include "platform/registry/registry_file.h"
#include "platform/user/winuser.h"
#include "platform/win/session.h"
#include "sim/testing/sandbox.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

const char* const RunKey = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

size_t Count(const TSandbox& box, const std::string& what) {
  size_t n = 0;
  for (const std::string& line : box.TraceLines())
    n += line.find(what) != std::string::npos;
  return n;
}

// Waits until the trace holds the text at least n times.
bool WaitForTrace(const TSandbox& box, const std::string& what, size_t n = 1) {
  for (auto end = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(10ms))
    if (Count(box, what) >= n)
      return true;
  return false;
}

bool CardRuns(const TSandbox& box) {
  return box.Run("tarvoxsim", {"dump"}).ExitCode == 0;
}

class SessionTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(Box.Install().ExitCode, 0); }
  void TearDown() override {
    if (Session && Session->Signal(SIGTERM))
      Session->Wait(20s);
  }
  void StartSession() {
    Session = Box.Spawn("tarvoxsim", {"session"});
    ASSERT_TRUE(WaitForTrace(Box, "tarvoxsim session-start"));
  }
  TRunResult EndSession() {
    EXPECT_TRUE(Session->Signal(SIGTERM));
    return Session->Wait(20s);
  }
  void SetRun(const char* name, const char* command) {
    TRegistryFile reg = TRegistryFile::Load(Box.Path("REGISTRY.REG"));
    ASSERT_TRUE(reg.WriteString(RunKey, name, command));
    reg.Save(Box.Path("REGISTRY.REG"));
  }
  TSandbox Box;
  std::unique_ptr<TBackground> Session;
};

TEST_F(SessionTest, StartsTheCardAndTheRunProgramsAndEndsThemAtItsEnd) {
  StartSession();
  ASSERT_TRUE(WaitForTrace(Box, "tarvox95 trayicon-add"));
  EXPECT_TRUE(CardRuns(Box));
  EXPECT_EQ(Count(Box, "tarvoxsim process-started program=\"" + Box.Root() +
                           "/WINDOWS/SYSTEM/tarvox95.exe\""),
            1u);
  EXPECT_TRUE(MachineSession::SocketPath().size() > 0 && Box.Exists("run/session.sock"));
  // A second session on the same machine is refused.
  TRunResult second = Box.Run("tarvoxsim", {"session"});
  EXPECT_EQ(second.ExitCode, 1);
  EXPECT_NE(second.Err.find("a session already runs on " + Box.Root()), std::string::npos)
      << second.Err;

  TRunResult ended = EndSession();
  EXPECT_EQ(ended.ExitCode, 0) << ended.Err;
  // The manager had the end-of-session messages and took its icon away.
  EXPECT_EQ(Count(Box, "tarvox95 trayicon-delete"), 1u);
  EXPECT_FALSE(CardRuns(Box));
  EXPECT_FALSE(Box.Exists("run/session.sock"));
  EXPECT_FALSE(Box.Exists("run/session.pid"));
  // Run entries of programs that are not there are named and passed over.
  EXPECT_NE(ended.Err.find("cannot start RuntarvoxManager: C:\\WINDOWS\\SYSTEM\\tarvoxrun.exe is "
                           "not there"),
            std::string::npos)
      << ended.Err;
  EXPECT_NE(ended.Err.find("cannot start SystemTray"), std::string::npos);
  EXPECT_NE(ended.Out.find("session: started tarvox95.exe (tarvoxManager)"), std::string::npos)
      << ended.Out;
}

TEST_F(SessionTest, ARestartStartsEverythingAgainAndLeavesOutWhatIsNoLongerInstalled) {
  StartSession();
  ASSERT_TRUE(WaitForTrace(Box, "tarvox95 trayicon-add"));
  std::string error;
  // Forced: the manager is ended without the end-of-session messages, so
  // it neither takes its icon away nor closes its windows.
  ASSERT_TRUE(MachineSession::RequestExit(EWX_REBOOT | EWX_FORCE, error)) << error;
  ASSERT_TRUE(WaitForTrace(Box, "tarvoxsim session-start", 2));
  EXPECT_EQ(Count(Box, "tarvox95 trayicon-delete"), 0u);
  ASSERT_TRUE(WaitForTrace(Box, "tarvox95 trayicon-add", 2));
  EXPECT_TRUE(CardRuns(Box));

  // Without the module the driver is not installed, without the Run entry
  // the manager does not start.
  ASSERT_EQ(Box.Stop().ExitCode, 0);
  std::filesystem::remove(Box.Path("WINDOWS/SYSTEM/tarvox.DRV"));
  TRegistryFile reg = TRegistryFile::Load(Box.Path("REGISTRY.REG"));
  ASSERT_TRUE(reg.DeleteValue(RunKey, "tarvoxManager"));
  reg.Save(Box.Path("REGISTRY.REG"));
  // Not forced: the manager is asked and ends on its own.
  ASSERT_TRUE(MachineSession::RequestExit(EWX_REBOOT, error)) << error;
  ASSERT_TRUE(WaitForTrace(Box, "tarvoxsim session-start", 3));
  EXPECT_EQ(Count(Box, "tarvox95 trayicon-delete"), 1u);
  TRunResult ended = EndSession();
  EXPECT_EQ(Count(Box, "tarvox95 trayicon-add"), 2u);
  EXPECT_NE(ended.Out.find("session: tarvox95.exe was ended"), std::string::npos) << ended.Out;
  EXPECT_NE(ended.Out.find("session: tarvox95.exe ended"), std::string::npos) << ended.Out;
  EXPECT_FALSE(CardRuns(Box));
  EXPECT_NE(ended.Out.find("session: the card's driver is not installed"), std::string::npos)
      << ended.Out;
}

TEST_F(SessionTest, AProgramThatDoesNotEndStopsARequestUnlessItIsForced) {
  // Ignores the end of the session, as a hung program would.
  Box.WriteFile("WINDOWS/stubborn.exe", "#!/bin/sh\ntrap '' TERM HUP\nwhile :; do sleep 1; done\n");
  chmod(Box.Path("WINDOWS/stubborn.exe").c_str(), 0755);
  SetRun("Stubborn", "stubborn.exe");
  StartSession();
  ASSERT_TRUE(WaitForTrace(Box, "tarvox95 trayicon-add"));

  std::string error;
  ASSERT_TRUE(MachineSession::RequestExit(EWX_SHUTDOWN, error)) << error;
  // The manager ends; the stubborn program keeps the session up.
  ASSERT_TRUE(WaitForTrace(Box, "tarvox95 trayicon-delete"));
  std::this_thread::sleep_for(6s);
  EXPECT_EQ(Count(Box, "tarvoxsim session-end"), 0u);
  EXPECT_TRUE(CardRuns(Box));

  ASSERT_TRUE(MachineSession::RequestExit(EWX_SHUTDOWN | EWX_FORCE, error)) << error;
  TRunResult ended = Session->Wait(20s);
  EXPECT_EQ(ended.ExitCode, 0) << ended.Err;
  EXPECT_NE(ended.Err.find("stubborn.exe did not end; the request is given up"), std::string::npos)
      << ended.Err;
  EXPECT_NE(ended.Out.find("stubborn.exe was ended"), std::string::npos) << ended.Out;
  EXPECT_FALSE(CardRuns(Box));
}

TEST(SessionRequest, OnlyWellFormedRequestsAreTaken) {
  UINT flags = 0;
  EXPECT_EQ(MachineSession::ExitRequest(6), "exit 6\n");
  EXPECT_TRUE(MachineSession::ParseExitRequest("exit 6", flags));
  EXPECT_EQ(flags, 6u);
  for (const char* bad : {"exit", "exit ", "exit -1", "exit 6x", "exit 99999999999", "quit 6"})
    EXPECT_FALSE(MachineSession::ParseExitRequest(bad, flags)) << bad;

  TSandbox box;
  std::string error;
  EXPECT_FALSE(MachineSession::RequestExit(EWX_REBOOT, error));
  EXPECT_EQ(error, "no session runs on " + box.Root());
}

// The first start of a machine that is not there (the autostart entry's,
// at a login after the install) lays it and starts its card and manager.
// The manager started again meanwhile (the desktop's menu entry) asks the
// one that runs to open its control window and ends: no second icon, no
// second question to the driver.
TEST(SessionFirstStartTest, LaysTheMachineAndTheManagerRunsOnce) {
  TSandbox box;
  std::string root = box.Root() + "/machine";
  TEnvironment env = {{"TARVOX_ROOT", root}};
  auto session = box.Spawn("tarvoxsim", {"session"}, env);
  ASSERT_TRUE(WaitForTrace(box, "tarvox95 trayicon-add"));
  EXPECT_TRUE(std::filesystem::is_regular_file(root + "/WINDOWS/SYSTEM/tarvox.DRV"));
  EXPECT_EQ(box.Run("tarvoxsim", {"dump"}, env).ExitCode, 0) << "the card does not run";

  TRunResult second = box.Run("tarvox95", {}, env);
  EXPECT_EQ(second.ExitCode, 0) << second.Err;
  EXPECT_TRUE(WaitForTrace(box, "tarvox95 form-shown name=\"MixControlWnd\""));
  EXPECT_EQ(Count(box, "tarvox95 trayicon-add"), 1u);
  EXPECT_EQ(Count(box, "DriverConfig getstates"), 1u);

  EXPECT_TRUE(session->Signal(SIGTERM));
  TRunResult ended = session->Wait(20s);
  EXPECT_EQ(ended.ExitCode, 0) << ended.Err;
  EXPECT_NE(ended.Out.find("session: lays the machine at " + root), std::string::npos) << ended.Out;
}

} // namespace
