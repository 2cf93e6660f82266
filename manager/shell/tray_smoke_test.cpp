// The manager's icon at a login, on a real X display with real input and a
// private session bus: notification areas that come up after the manager,
// one that never answers, one that goes and comes back, the keys on the
// icon's own window, and a real host of Debian's where one is installed.
#include <filesystem>
#include <set>

#include "manager/testing/desktop.h"
#include "sim/testing/sessionbus.h"

namespace {

using namespace std::chrono_literals;

class TraySmokeTest : public TDesktopTest {
protected:
  void SetUp() override {
    TDesktopTest::SetUp();
    if (IsSkipped())
      return;
    if (!OnPath("dbus-daemon") || !OnPath("dbus-send"))
      GTEST_SKIP() << "dbus-daemon and dbus-send are needed (scripts/deps.sh installs them)";
    ASSERT_FALSE(Bus.Address().empty()) << "dbus-daemon did not start";
    ASSERT_EQ(Box.Install().ExitCode, 0);
    ASSERT_EQ(Box.Start().ExitCode, 0);
    Env = Desktop();
    Env.push_back({"DBUS_SESSION_BUS_ADDRESS", Bus.Address()});
  }

  // dbus-send on the private bus; its output, and whether it succeeded.
  std::pair<bool, std::string> BusCall(const std::string& args) {
    return ShellOutput("DBUS_SESSION_BUS_ADDRESS='" + Bus.Address() +
                       "' timeout 15 dbus-send --session --print-reply " + args + " 2>&1");
  }

  // The service of the first item the watcher has registered, waiting for
  // one; empty when none came.
  std::string RegisteredItem() {
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::string out = BusCall("--dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher "
                                "org.freedesktop.DBus.Properties.Get "
                                "string:org.kde.StatusNotifierWatcher "
                                "string:RegisteredStatusNotifierItems")
                            .second;
      size_t at = out.find("string \"");
      if (at != std::string::npos) {
        at += 8;
        return out.substr(at, out.find('"', at) - at);
      }
      std::this_thread::sleep_for(50ms);
    }
    return "";
  }

  // Waits until a watcher owns its name on the bus, asking the bus.
  bool WaitForWatcher() {
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (BusCall("--dest=org.freedesktop.DBus /org/freedesktop/DBus "
                  "org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher")
              .second.find("boolean true") != std::string::npos)
        return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Waits until the icon is shown in the place named (window, systemtray,
  // host) for the count-th time.
  bool WaitForPlace(const std::string& place, int count = 1) {
    return WaitForTrace(Box, {"trayicon-shown", "in=\"" + place + "\""}, count);
  }

  // Whether the X window is mapped and viewable.
  bool Viewable(const std::string& window) {
    std::string visible = XDo("search --onlyvisible --name '^Einstellungen'", false);
    return ("\n" + visible + "\n").find("\n" + window + "\n") != std::string::npos;
  }

  // Where the window's top lies on the screen.
  int WindowTop(const std::string& window) {
    std::istringstream in(XDo("getwindowgeometry --shell " + window, false));
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("Y="))
        return std::stoi(line.substr(2));
    return -1;
  }

  // The viewable windows at the top of the screen's tree, one a line.
  std::string TopWindows() { return XDo("search --onlyvisible --maxdepth 1 --name ''", false); }

  std::unique_ptr<TBackground> StartManager() {
    auto manager = Box.Spawn("tarvox95", {}, Env);
    EXPECT_TRUE(WaitForTrace(Box, {"trayicon-add"}));
    return manager;
  }

  void StopHelper(TBackground& helper) {
    helper.Signal(SIGTERM);
    helper.Wait(15s);
  }

  TSessionBus Bus;
  TSandbox Box;
  TEnvironment Env;
};

// A watcher that comes up after the manager gets its item, and the icon's
// window goes; when the watcher goes the window comes back, and the next
// watcher gets the item again, whose activation opens the control window.
TEST_F(TraySmokeTest, TheIconFollowsAWatcherThatComesLaterGoesAndComesBack) {
  auto manager = StartManager();
  ASSERT_TRUE(WaitForPlace("window"));
  std::string window = FindWindow("^Einstellungen");
  ASSERT_FALSE(window.empty());

  auto watcher = Box.Spawn("tarvox_notifierwatcher", {}, Env);
  ASSERT_FALSE(RegisteredItem().empty()) << "the late watcher got no item";
  ASSERT_TRUE(WaitForPlace("host"));
  EXPECT_FALSE(Viewable(window));

  StopHelper(*watcher);
  ASSERT_TRUE(WaitForPlace("window", 2));
  EXPECT_TRUE(Viewable(window));

  watcher = Box.Spawn("tarvox_notifierwatcher", {}, Env);
  std::string item = RegisteredItem();
  ASSERT_FALSE(item.empty()) << "the watcher that came back got no item";
  ASSERT_TRUE(WaitForPlace("host", 2));
  // The item offers no menu, so that the host shows none.
  auto [hasMenu, menu] = BusCall("--dest=" + item +
                                 " /StatusNotifierItem org.freedesktop.DBus.Properties.Get "
                                 "string:org.kde.StatusNotifierItem string:Menu");
  EXPECT_FALSE(hasMenu) << menu;
  EXPECT_TRUE(BusCall("--dest=" + item +
                      " /StatusNotifierItem org.kde.StatusNotifierItem.Activate int32:5 int32:5")
                  .first);
  EXPECT_TRUE(WaitForTrace(Box, {"form-shown", "name=\"MixControlWnd\""}));
  EndSession(*manager);
  StopHelper(*watcher);
}

// A watcher that owns its name and never answers holds nothing up: the icon
// comes on its window and opens the control window at once; a watcher that
// answers, in its place, gets the item.
TEST_F(TraySmokeTest, AWatcherThatNeverAnswersHoldsNothingUp) {
  auto silent = Box.Spawn("tarvox_notifierwatcher", {"--silent"}, Env);
  ASSERT_TRUE(WaitForWatcher());

  auto manager = StartManager();
  ASSERT_TRUE(WaitForPlace("window"));
  EXPECT_FALSE(ShowControlWindow(Box).empty());

  StopHelper(*silent);
  auto watcher = Box.Spawn("tarvox_notifierwatcher", {}, Env);
  EXPECT_FALSE(RegisteredItem().empty());
  EXPECT_TRUE(WaitForPlace("host"));
  EndSession(*manager);
  StopHelper(*watcher);
}

// An XEmbed system tray (trayer's) that comes up after the manager takes
// the icon in, where a double click opens the control window; when the
// tray goes the icon's window comes back.
TEST_F(TraySmokeTest, TheIconGoesIntoASystemTrayThatComesLater) {
  if (!std::filesystem::exists("/usr/bin/trayer"))
    GTEST_SKIP() << "trayer is needed (scripts/deps.sh installs it)";
  auto manager = StartManager();
  ASSERT_TRUE(WaitForPlace("window"));
  std::string window = FindWindow("^Einstellungen");

  auto tray = Box.Spawn("/usr/bin/trayer", {"--edge", "bottom", "--align", "right"}, Env);
  ASSERT_TRUE(WaitForPlace("systemtray"));
  EXPECT_FALSE(Viewable(window));
  std::string docked = FindWindow("^Einstellungen");
  ASSERT_FALSE(docked.empty());
  EXPECT_NE(docked, window);
  // Clicked once the tray has taken it in, at the bottom of the screen,
  // and given it its place: an icon's size, the same twice running.
  auto deadline = std::chrono::steady_clock::now() + 15s;
  std::string place, last;
  while (std::chrono::steady_clock::now() < deadline) {
    auto [width, height] = WindowSize(docked);
    place = std::to_string(WindowTop(docked)) + " " + std::to_string(width) + "x" +
            std::to_string(height) + " " + XDo("getwindowgeometry " + docked, false);
    if (WindowTop(docked) >= 700 && width >= 16 && height >= 16 && place == last)
      break;
    last = place;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(place, last) << "the tray did not give the icon its place";
  XDo("mousemove --window " + docked + " 10 10 click --repeat 2 --delay 100 1");
  EXPECT_TRUE(WaitForTrace(Box, {"form-shown", "name=\"MixControlWnd\""})) << place;

  StopHelper(*tray);
  ASSERT_TRUE(WaitForPlace("window", 2));
  EXPECT_TRUE(Viewable(window));
  EndSession(*manager);
}

// On the icon's own window Return, Space and the keypad's Enter open the
// control window, as a double click does.
TEST_F(TraySmokeTest, TheKeysOnTheIconWindowOpenTheControlWindow) {
  auto manager = StartManager();
  std::string window = FindWindow("^Einstellungen");
  ASSERT_FALSE(window.empty());
  int shown = 0;
  for (const char* key : {"Return", "space", "KP_Enter"}) {
    XDo("windowfocus --sync " + window);
    XDo(std::string("key ") + key);
    ASSERT_TRUE(WaitForTrace(Box, {"form-shown", "name=\"MixControlWnd\""}, ++shown)) << key;
    std::string control = FindWindow("^Tarvo 4 Midi  Manager$");
    XDo("windowfocus --sync " + control);
    XDo("key alt+F4");
    ASSERT_TRUE(WaitForTrace(Box, {"form-hidden", "name=\"MixControlWnd\""}, shown)) << key;
  }
  EndSession(*manager);
}

// Debian's own host: status-notifier-watcher with the bar of
// gtk-sni-tray-standalone. The icon shows in the bar; its click there opens
// the control window, and its right click shows no menu.
TEST_F(TraySmokeTest, ARealHostShowsTheIconOpensTheWindowAndShowsNoMenu) {
  if (!OnPath("status-notifier-watcher") || !OnPath("gtk-sni-tray-standalone"))
    GTEST_SKIP() << "status-notifier-watcher and gtk-sni-tray-standalone are needed "
                    "(scripts/deps.sh installs them)";
  auto watcher = Box.Spawn("/usr/bin/status-notifier-watcher", {}, Env);
  ASSERT_TRUE(WaitForWatcher());
  auto host = Box.Spawn("/usr/bin/gtk-sni-tray-standalone", {"--bottom", "--beginning"}, Env);
  std::string bar = FindWindow("^gtk-sni-tray-standalone$");
  ASSERT_FALSE(bar.empty());
  auto manager = StartManager();
  ASSERT_TRUE(WaitForPlace("host"));
  ASSERT_FALSE(RegisteredItem().empty());
  // The icon is the bar's first, as high as the bar.
  auto [width, height] = WindowSize(bar);
  ASSERT_GT(width, 0);
  std::string at = std::to_string(height / 2) + " " + std::to_string(height / 2);
  // The bar draws the icon once it has read it: its square there is no
  // longer of the bar's one colour.
  auto deadline = std::chrono::steady_clock::now() + 15s;
  bool drawn = false;
  while (!drawn && std::chrono::steady_clock::now() < deadline) {
    std::vector<uint32_t> square = GrabWindow(X.Display(), bar, 0, 0, height, height);
    drawn = std::set<uint32_t>(square.begin(), square.end()).size() > 2;
    if (!drawn)
      std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(drawn) << "the bar drew no icon";

  std::string before = TopWindows();
  XDo("mousemove --window " + bar + " " + at + " click 3");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(TopWindows(), before) << "a window came up on the right click";
  for (const std::string& line : Box.TraceLines())
    EXPECT_EQ(line.find("form-shown"), std::string::npos) << line;

  XDo("mousemove --window " + bar + " " + at + " click 1");
  EXPECT_TRUE(WaitForTrace(Box, {"form-shown", "name=\"MixControlWnd\""}));
  EndSession(*manager);
  StopHelper(*host);
  StopHelper(*watcher);
}

} // namespace
