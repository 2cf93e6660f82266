// A fixture for tests of the programs on a real X display with real input:
// each test gets its own virtual X server (Xvfb), runs programs on it with
// TARVOX_DESKTOP=qt and works their windows with xdotool, waiting for
// windows and trace lines by polling with time limits.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/testing/sandbox.h"
#include "sim/testing/xserver.h"

// Runs a shell command; whether it succeeded, and its output.
inline std::pair<bool, std::string> ShellOutput(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe))
    out += buffer;
  int status = pipe ? pclose(pipe) : -1;
  return {status == 0, out};
}

// Waits until count trace lines hold all the parts; false after 15
// seconds.
inline bool WaitForTrace(const TSandbox& box, const std::vector<std::string>& parts,
                         int count = 1) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    int found = 0;
    for (const std::string& line : box.TraceLines()) {
      bool all = true;
      for (const std::string& part : parts)
        all = all && line.find(part) != std::string::npos;
      found += all ? 1 : 0;
    }
    if (found >= count)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Ends a program as the session does at its end, and expects it to end
// well.
inline void EndSession(TBackground& program) {
  program.Signal(SIGTERM);
  TRunResult result = program.Wait(std::chrono::seconds(15));
  EXPECT_FALSE(result.TimedOut);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
}

class TDesktopTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("xdotool"))
      GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/deps.sh installs them)";
    ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  }

  // A program on the server's display, with the Qt desktop named or, as a
  // user starts it, taken by default.
  TEnvironment Desktop(const char* desktop = "qt") const {
    return {{"DISPLAY", X.Display()},
            {"WAYLAND_DISPLAY", ""},
            {"TARVOX_DESKTOP", desktop},
            {"QT_QPA_PLATFORM", ""}};
  }

  // Runs xdotool on the server, at most 15 seconds; its output, trimmed.
  std::string XDo(const std::string& args, bool mustSucceed = true) {
    std::string command = "DISPLAY=" + X.Display() + " timeout 15 xdotool " + args + " 2>/dev/null";
    auto [succeeded, out] = ShellOutput(command);
    if (mustSucceed) {
      EXPECT_TRUE(succeeded) << "xdotool " << args;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
      out.pop_back();
    return out;
  }

  // The first visible window whose name matches, waiting for it.
  std::string FindWindow(const std::string& namePattern) {
    std::string found = XDo("search --sync --onlyvisible --name '" + namePattern + "'");
    return found.substr(0, found.find('\n'));
  }

  // The window's place on the screen and its size as xdotool reports them
  // (-1 and 0 where it does not).
  struct TGeometry {
    int X = -1, Y = -1, Width = 0, Height = 0;
  };
  TGeometry WindowGeometry(const std::string& window, bool mustSucceed = true) {
    std::istringstream in(XDo("getwindowgeometry --shell " + window, mustSucceed));
    TGeometry g;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("X="))
        g.X = std::stoi(line.substr(2));
      else if (line.starts_with("Y="))
        g.Y = std::stoi(line.substr(2));
      else if (line.starts_with("WIDTH="))
        g.Width = std::stoi(line.substr(6));
      else if (line.starts_with("HEIGHT="))
        g.Height = std::stoi(line.substr(7));
    }
    return g;
  }

  // The window's size as xdotool reports it.
  std::pair<int, int> WindowSize(const std::string& window) {
    TGeometry g = WindowGeometry(window);
    return {g.Width, g.Height};
  }

  // A double click on the manager's icon, once it is there: the control
  // window's id, or empty when the icon or the window did not come.
  std::string ShowControlWindow(const TSandbox& box) {
    std::string icon = FindWindow("^Einstellungen");
    if (icon.empty() || !WaitForTrace(box, {"trayicon-add"}))
      return "";
    XDo("mousemove --window " + icon + " 20 20 click --repeat 2 --delay 100 1");
    return FindWindow("^Tarvo 4 Midi  Manager$");
  }

  // The output mixer opened from the control window's second box,
  // " Analog &Outputs" at 8, 23 in the window: its window once it shows,
  // else empty.
  std::string OpenOutputMixer(const TSandbox& box, const std::string& control) {
    XDo("mousemove --window " + control + " 30 31 click 1");
    std::string mixer = FindWindow("^Tarvo 4-M Outputs$");
    if (mixer.empty() || !WaitForTrace(box, {"form-shown", "name=\"frmAnalogOut\""}))
      return "";
    return mixer;
  }

  TXServer X;
};
