// The manager's icon at a login, on a real X display with real input and a
// private session bus: notification areas that come up after the manager,
// one that never answers, one that goes and comes back, the keys on the
// icon's own window, and a real host of Debian's where one is installed.
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <set>

#include "manager/shell/mixericon.h"
#include "manager/testing/desktop.h"
#include "sim/testing/sessionbus.h"

namespace {

using namespace std::chrono_literals;

// The manager's icon as a tray of that background (0xRRGGBB) shows it in an
// icon window of that size: drawn at the lesser of its width and height
// (from the 32-pixel image) in the middle, over the background; row by row.
std::vector<uint32_t> IconOn(uint32_t background, int width, int height) {
  TIconImage image = MixerIconImages().front();
  QImage icon(image.Size, image.Size, QImage::Format_ARGB32);
  for (int y = 0; y < image.Size; ++y)
    for (int x = 0; x < image.Size; ++x)
      icon.setPixel(x, y, image.Pixels[size_t(y * image.Size + x)]);
  int side = std::min(width, height);
  QImage scaled = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                      .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage shown(width, height, QImage::Format_RGB32);
  shown.fill(QColor::fromRgb(background));
  QPainter(&shown).drawImage((width - side) / 2, (height - side) / 2, scaled);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(shown.pixel(x, y) & 0xFFFFFF);
  return pixels;
}

// Where two pictures of the same width differ by more than rounding: how
// many pixels, the first few; empty where none does.
std::string Differences(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& wanted,
                        int width) {
  if (shown.size() != wanted.size())
    return "no picture of the window";
  std::ostringstream first;
  int count = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    bool differs = false;
    for (int shift = 0; shift < 24; shift += 8)
      differs =
          differs || std::abs(int(shown[i] >> shift & 0xFF) - int(wanted[i] >> shift & 0xFF)) > 2;
    if (differs && ++count <= 5)
      first << " " << i % size_t(width) << "," << i / size_t(width) << ": " << std::hex
            << (shown[i] & 0xFFFFFF) << " for " << wanted[i] << std::dec << ";";
  }
  return count ? std::to_string(count) + " pixels differ:" + first.str() : "";
}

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

  // Waits until the docked icon's window shows the icon on the background
  // that the tray shows beside it (or, given, on that one); what differs
  // after 15 seconds, empty when nothing does.
  std::string WaitForIconOnBackground(const std::string& tray, const std::string& docked,
                                      int64_t background = -1) {
    auto deadline = std::chrono::steady_clock::now() + 15s;
    std::string differences;
    while (std::chrono::steady_clock::now() < deadline) {
      TGeometry icon = WindowGeometry(docked, false);
      TGeometry bar = WindowGeometry(tray, false);
      int width = icon.Width, height = icon.Height;
      std::vector<uint32_t> beside =
          GrabWindow(X.Display(), tray, icon.X - bar.X - 1, icon.Y - bar.Y + height / 2, 1, 1);
      if (width > 0 && height > 0 && !beside.empty()) {
        uint32_t under = background >= 0 ? uint32_t(background) : beside[0] & 0xFFFFFF;
        differences = Differences(GrabWindow(X.Display(), docked, 0, 0, width, height),
                                  IconOn(under, width, height), width);
        if (differences.empty())
          return "";
      }
      std::this_thread::sleep_for(100ms);
    }
    return differences;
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

// On a desktop whose icons are StatusNotifierItems (the host asked here is
// a watcher of our own on a private session bus), the manager's item
// carries the tip; the host's activation of it, the click that opens
// things there, shows the control window, as a double click on the icon
// does; its context menu and secondary activation, the right and the
// middle button, do nothing, as those buttons do on the icon.
TEST_F(TraySmokeTest, TheHostsActivationOfTheIconShowsTheControlWindow) {
  auto watcher = Box.Spawn("tarvox_notifierwatcher", {}, Env);
  ASSERT_TRUE(WaitForWatcher());
  auto manager = StartManager();
  std::string item = RegisteredItem();
  ASSERT_FALSE(item.empty()) << "the icon was not registered with the watcher";
  // No window of its own for the icon: the host shows it.
  EXPECT_TRUE(XDo("search --onlyvisible --name '^Einstellungen'", false).empty());
  std::string call = "--dest=" + item + " /StatusNotifierItem org.kde.StatusNotifierItem.";
  auto [toolTip, tip] = BusCall("--dest=" + item +
                                " /StatusNotifierItem org.freedesktop.DBus.Properties.Get "
                                "string:org.kde.StatusNotifierItem string:ToolTip");
  EXPECT_TRUE(toolTip) << tip;
  EXPECT_NE(tip.find("Einstellungen f"), std::string::npos) << tip;

  for (const char* method : {"ContextMenu", "SecondaryActivate"})
    EXPECT_TRUE(BusCall(call + method + " int32:10 int32:10").first) << method;
  std::this_thread::sleep_for(1s);
  for (const std::string& line : Box.TraceLines())
    EXPECT_EQ(line.find("form-shown"), std::string::npos) << line;

  EXPECT_TRUE(BusCall(call + "Activate int32:10 int32:10").first);
  EXPECT_TRUE(WaitForTrace(Box, {"form-shown", "name=\"MixControlWnd\""}));
  EXPECT_FALSE(FindWindow("^Tarvo 4 Midi  Manager$").empty());
  EndSession(*manager);
}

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
    int top = WindowGeometry(docked, false).Y;
    place = std::to_string(top) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
            XDo("getwindowgeometry " + docked, false);
    if (top >= 700 && width >= 16 && height >= 16 && place == last)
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

// In a system tray that takes no translucent windows (trayer's), the icon
// lies on the tray's own background: on what the tray shows beside the
// icon's window, and on its new background once the tray has changed it.
TEST_F(TraySmokeTest, TheIconInASystemTrayLiesOnTheTraysBackground) {
  if (!std::filesystem::exists("/usr/bin/trayer"))
    GTEST_SKIP() << "trayer is needed (scripts/deps.sh installs it)";
  auto tray = Box.Spawn("/usr/bin/trayer",
                        {"--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width",
                         "96", "--transparent", "false"},
                        Env);
  std::string bar = XDo("search --sync --onlyvisible --class trayer");
  bar = bar.substr(0, bar.find('\n'));
  auto manager = StartManager();
  ASSERT_TRUE(WaitForPlace("systemtray"));
  std::string docked = FindWindow("^Einstellungen");
  ASSERT_FALSE(docked.empty());
  EXPECT_EQ(WaitForIconOnBackground(bar, docked), "");

  ASSERT_TRUE(RepaintTrayBackground(X.Display(), docked, 0x3366CC));
  EXPECT_EQ(WaitForIconOnBackground(bar, docked, 0x3366CC), "");
  EndSession(*manager);
  StopHelper(*tray);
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
