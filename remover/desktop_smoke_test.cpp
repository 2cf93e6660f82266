// The remover on a real X display (a virtual X server of the test's own),
// its boxes answered with the mouse and the keyboard through xdotool.
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "sim/testing/sandbox.h"
#include "sim/testing/xserver.h"

namespace {

using namespace std::chrono_literals;

class RemoverDesktopTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("xdotool"))
      GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/deps.sh installs them)";
    ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  }

  // xdotool on the server, at most 15 seconds; its output, trimmed.
  std::string XDo(const std::string& args) {
    std::string command = "DISPLAY=" + X.Display() + " timeout 15 xdotool " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
      out += buffer;
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << "xdotool " << args;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
      out.pop_back();
    return out.substr(0, out.find('\n'));
  }

  std::string FindWindow(const std::string& namePattern) {
    return XDo("search --sync --onlyvisible --name '" + namePattern + "'");
  }

  std::pair<int, int> WindowSize(const std::string& window) {
    std::string command =
        "DISPLAY=" + X.Display() + " timeout 15 xdotool getwindowgeometry --shell " + window;
    FILE* pipe = popen(command.c_str(), "r");
    int width = 0, height = 0;
    char line[128];
    while (pipe && fgets(line, sizeof line, pipe)) {
      std::string l = line;
      if (l.starts_with("WIDTH="))
        width = std::stoi(l.substr(6));
      if (l.starts_with("HEIGHT="))
        height = std::stoi(l.substr(7));
    }
    if (pipe)
      pclose(pipe);
    return {width, height};
  }

  bool WaitForTrace(const TSandbox& box, const std::string& what) {
    for (auto end = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms))
      for (const std::string& line : box.TraceLines())
        if (line.find(what) != std::string::npos)
          return true;
    return false;
  }

  TXServer X;
};

// Yes to the first question with a click, the window runs the removal, and
// No to the restart with the key of the marked letter.
TEST_F(RemoverDesktopTest, BoxesAreAnsweredWithTheMouseAndTheKeyboard) {
  TSandbox box;
  ASSERT_EQ(box.Install().ExitCode, 0);
  auto remover = box.Spawn("tarvoxui", {},
                           {{"DISPLAY", X.Display()},
                            {"WAYLAND_DISPLAY", ""},
                            {"TARVOX_DESKTOP", "qt"},
                            {"QT_QPA_PLATFORM", ""}});
  std::string warning = FindWindow("^Warning$");
  ASSERT_FALSE(warning.empty());
  // Yes is the left of the two buttons centred in the bottom row, 11
  // pixels above the bottom edge and 23 high.
  auto [width, height] = WindowSize(warning);
  int yesX = (width - (2 * 75 + 6)) / 2 + 37;
  XDo("mousemove --window " + warning + " " + std::to_string(yesX) + " " +
      std::to_string(height - 11 - 12) + " click 1");
  ASSERT_TRUE(WaitForTrace(box, "caption=\"Warning\" flags=276"));
  ASSERT_TRUE(WaitForTrace(box, "form-shown name=\"frmMain\""));

  std::string question = FindWindow("^Info$");
  ASSERT_FALSE(question.empty());
  XDo("windowfocus --sync " + question);
  XDo("key n");
  TRunResult result = remover->Wait(15000ms);
  EXPECT_FALSE(result.TimedOut);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;

  std::vector<std::string> boxes;
  for (const std::string& line : box.TraceLines())
    if (line.find(" messagebox ") != std::string::npos)
      boxes.push_back(line.substr(line.find("caption=")));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("answer=6"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[1].find("caption=\"Info\" flags=68"), std::string::npos) << boxes[1];
  EXPECT_NE(boxes[1].find("answer=7"), std::string::npos) << boxes[1];
  EXPECT_FALSE(box.Exists("WINDOWS/SYSTEM/tarvox.DRV"));
  EXPECT_FALSE(box.Exists("WINDOWS/INF/oem3.inf"));
  EXPECT_TRUE(box.Exists("WINDOWS/INF/oem2.inf"));
}

} // namespace
