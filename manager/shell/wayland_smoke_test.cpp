// The manager on a Wayland compositor of Debian's (weston, headless, on a
// solid background): the icon's own window comes without the title bar a
// compositor without frames of its own would have Qt draw, so that what
// shows of the manager is the icon's 40 × 40 window alone.
#include <QImage>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "manager/testing/desktop.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr QRgb Background = 0xFF102030;

TEST(WaylandSmokeTest, TheIconWindowHasNoTitleBarOnWeston) {
  if (!fs::exists("/usr/bin/weston") || !fs::exists("/usr/bin/weston-screenshooter") ||
      !fs::exists("/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so"))
    GTEST_SKIP() << "weston and qt6-wayland are needed (scripts/deps.sh installs them)";
  TSandbox box;
  ASSERT_EQ(box.Install().ExitCode, 0);
  ASSERT_EQ(box.Start().ExitCode, 0);
  std::string runtime = box.Root() + "/wayland";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  std::ofstream(runtime + "/weston.ini")
      << "[core]\nidle-time=0\n[shell]\nbackground-color=0xff102030\npanel-position=none\n";
  TEnvironment env = {{"XDG_RUNTIME_DIR", runtime},
                      {"DISPLAY", ""},
                      {"WAYLAND_DISPLAY", "wayland-tarvox"},
                      {"QT_QPA_PLATFORM", "wayland"},
                      {"TARVOX_DESKTOP", "qt"}};
  auto weston =
      box.Spawn("/usr/bin/weston",
                {"--backend=headless-backend.so", "--socket=wayland-tarvox", "--width=640",
                 "--height=480", "--use-pixman", "--debug", "--config=" + runtime + "/weston.ini"},
                env);
  auto deadline = std::chrono::steady_clock::now() + 15s;
  while (!fs::exists(runtime + "/wayland-tarvox") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(runtime + "/wayland-tarvox")) << "weston did not start";

  auto manager = box.Spawn("tarvox95", {}, env);
  ASSERT_TRUE(WaitForTrace(box, {"trayicon-add"}));
  // What differs from the background, once the window is painted: the
  // icon's window, 40 × 40, and nothing above it.
  QRect shown;
  deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    fs::path shots = runtime + "/shots";
    fs::remove_all(shots);
    fs::create_directories(shots);
    ShellOutput("cd '" + shots.string() + "' && XDG_RUNTIME_DIR='" + runtime +
                "' WAYLAND_DISPLAY=wayland-tarvox timeout 15 weston-screenshooter 2>&1");
    QImage shot;
    for (const auto& entry : fs::directory_iterator(shots))
      shot.load(QString::fromStdString(entry.path().string()));
    shown = QRect();
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if ((shot.pixel(x, y) | 0xFF000000) != Background)
          shown |= QRect(x, y, 1, 1);
    if (shown.size() == QSize(40, 40))
      break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(shown.width(), 40);
  EXPECT_EQ(shown.height(), 40) << "a title bar over the icon's window?";
  EndSession(*manager);
  weston->Signal(SIGTERM);
  weston->Wait(15s);
}

} // namespace
