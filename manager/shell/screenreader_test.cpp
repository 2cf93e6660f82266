// What a screen reader gets of the manager: each test runs the manager on
// its own virtual X server with its own session bus, private runtime folder
// and so its own accessibility bus, reads the windows over AT-SPI as a
// screen reader does (sim/testing/atspi_tree.py) and works them through it;
// where Debian's screen reader Orca is installed, the Orca tests hear what
// it would say (sim/testing/orca_speech.py).
#include <filesystem>
#include <fstream>
#include <set>

#include "manager/testing/desktop.h"
#include "sim/testing/sessionbus.h"

namespace {

using namespace std::chrono_literals;

// A tree as atspi_tree.py prints it: one window's part.
std::string WindowPart(const std::string& tree, const std::string& caption) {
  size_t at = tree.find("|" + caption + "|");
  at = at == std::string::npos ? at : tree.rfind("window|", at);
  if (at == std::string::npos)
    return "";
  size_t end = tree.find("\nwindow|", at);
  return tree.substr(at, end == std::string::npos ? end : end - at + 1);
}

// The line of an object by its role and name; empty when there is none.
std::string Child(const std::string& tree, const std::string& role, const std::string& name) {
  std::istringstream in(tree);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(role + "|" + name + "|"))
      return line;
  return "";
}

// The names of the objects a window part lists that take the focus,
// repeated ones among them.
std::vector<std::string> RepeatedFocusableNames(const std::string& part) {
  std::istringstream in(part);
  std::set<std::string> seen;
  std::vector<std::string> repeated;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string f; std::getline(split, f, '|');)
      fields.push_back(f);
    if (fields.size() < 4 || fields[0] == "window" ||
        fields[3].find("focusable") == std::string::npos)
      continue;
    if (!seen.insert(fields[1]).second)
      repeated.push_back(fields[1]);
  }
  return repeated;
}

bool Has(const std::string& line, const std::string& state) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string f; std::getline(in, f, '|');)
    fields.push_back(f);
  if (fields.size() < 4)
    return false;
  // The states are the fourth field of a window's line and of an object's.
  std::string states = "," + fields[3] + ",";
  return states.find("," + state + ",") != std::string::npos;
}

class ScreenReaderTest : public TDesktopTest {
protected:
  void SetUp() override {
    TDesktopTest::SetUp();
    if (IsSkipped())
      return;
    if (!OnPath("dbus-daemon") || !std::filesystem::exists("/usr/bin/python3") ||
        std::system("/usr/bin/python3 -c 'import pyatspi' 2>/dev/null") != 0)
      GTEST_SKIP() << "dbus-daemon and python3-pyatspi are needed (scripts/deps.sh installs them)";
    ASSERT_FALSE(Bus.Address().empty()) << "dbus-daemon did not start";
  }

  // A program on the display and the bus, its accessibility always on.
  TEnvironment ReaderDesktop() const {
    TEnvironment env = Desktop();
    env.push_back({"DBUS_SESSION_BUS_ADDRESS", Bus.Address()});
    env.push_back({"XDG_RUNTIME_DIR", Bus.RuntimeDir()});
    env.push_back({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"});
    return env;
  }

  // The manager on the reader's desktop, the card run from the machine
  // description (the default one when it is empty).
  std::unique_ptr<TBackground> StartManager(TSandbox& box, const std::string& machine = "") {
    if (!machine.empty())
      box.WriteMachine(machine);
    EXPECT_EQ(box.Install().ExitCode, 0);
    EXPECT_EQ(box.Start().ExitCode, 0);
    return box.Spawn("tarvox95", {}, ReaderDesktop());
  }

  // What the reader sees of the manager, and its actions done; the tree,
  // and whether all went.
  std::pair<bool, std::string> Read(const std::vector<std::string>& actions = {}) {
    std::string command = "DBUS_SESSION_BUS_ADDRESS='" + Bus.Address() + "' XDG_RUNTIME_DIR='" +
                          Bus.RuntimeDir() +
                          "' timeout 30 /usr/bin/python3 " TARVOX_ATSPI_SCRIPT " tarvox95";
    for (const std::string& action : actions)
      command += " '" + action + "'";
    return ShellOutput(command + " 2>&1");
  }

  // The tree once a window of that caption is in it, the program having
  // joined the bus, and its part holds what is wanted; the last tree read
  // after 15 seconds.
  std::string ReadWindow(const std::string& caption, const std::string& wanted = "") {
    auto deadline = std::chrono::steady_clock::now() + 15s;
    std::string tree;
    while (std::chrono::steady_clock::now() < deadline) {
      auto [read, now] = Read();
      tree = now;
      if (read && tree.find("|" + caption + "|") != std::string::npos &&
          WindowPart(tree, caption).find(wanted) != std::string::npos)
        return tree;
      std::this_thread::sleep_for(100ms);
    }
    return tree;
  }

  // Does the actions, which must all be there.
  void Act(const std::vector<std::string>& actions) {
    auto [done, out] = Read(actions);
    EXPECT_TRUE(done) << out;
  }

  TSessionBus Bus;
};

// The mixers read as a sighted user reads them: the faders' and meters'
// levels in dB off their scales, the mutes and routing buttons as toggles
// whose state a press changes, every control that takes the focus named
// once in its window by what it acts on, and none of the labels that only
// draw (scales, ticks, brackets, channel numbers).
TEST_F(ScreenReaderTest, TheMixersReadInDecibelsWithToggleStatesAndOneNameEach) {
  TSandbox box;
  auto manager = StartManager(box);
  ASSERT_FALSE(ShowControlWindow(box).empty());
  std::string control = WindowPart(ReadWindow("Tarvo 4 Midi  Manager"), "Tarvo 4 Midi  Manager");
  EXPECT_TRUE(control.starts_with("window|frame|Tarvo 4 Midi  Manager|")) << control;
  EXPECT_NE(Child(control, "check box", "Immer im Vordergrund"), "") << control;

  Act({"Analog Inputs"});
  ASSERT_TRUE(WaitForTrace(box, {"form-shown", "name=\"frmAnalogInp\""}));
  // Read once the meters have had their first levels.
  std::string inputs =
      WindowPart(ReadWindow("Tarvo 4-M Inputs", "Level Meter Kanal 8||enabled,read only,sensitive,"
                                                "showing,visible|-6 "),
                 "Tarvo 4-M Inputs");
  // Gain 128 of 31 .. 164 stands a little above "0" on the scale from +18
  // to -40; a signal at half of full scale reads -6 dB.
  EXPECT_NE(Child(inputs, "slider", "Fader Kanal 1").find("|1 -40..18"), std::string::npos)
      << inputs;
  std::string meter = Child(inputs, "slider", "Level Meter Kanal 8");
  EXPECT_NE(meter.find("|-6 -91..0"), std::string::npos) << inputs;
  EXPECT_TRUE(Has(meter, "read only")) << meter;
  EXPECT_FALSE(Has(meter, "focusable")) << meter;
  std::string mute = Child(inputs, "check box", "Stummschaltung Kanal 1 An/Aus");
  ASSERT_NE(mute, "") << inputs;
  EXPECT_FALSE(Has(mute, "checked")) << mute;
  EXPECT_EQ(inputs.find("\nlabel|"), std::string::npos) << inputs;
  EXPECT_EQ(RepeatedFocusableNames(inputs), std::vector<std::string>()) << inputs;

  Act({"Stummschaltung Kanal 1 An/Aus"});
  std::string dump;
  auto deadline = std::chrono::steady_clock::now() + 15s;
  while (dump.find("\"mute\": 65535") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    dump = box.Run("tarvoxsim", {"dump"}).Out;
  }
  EXPECT_NE(dump.find("\"mute\": 65535"), std::string::npos);
  // The reader hears of the pressed state as the window handles it.
  std::string pressed =
      WindowPart(ReadWindow("Tarvo 4-M Inputs", "check box|Stummschaltung Kanal 1 An/Aus||checked"),
                 "Tarvo 4-M Inputs");
  EXPECT_TRUE(Has(Child(pressed, "check box", "Stummschaltung Kanal 1 An/Aus"), "checked"))
      << pressed;

  Act({"Analog Outputs"});
  ASSERT_TRUE(WaitForTrace(box, {"form-shown", "name=\"frmAnalogOut\""}));
  std::string outputs = WindowPart(ReadWindow("Tarvo 4-M Outputs"), "Tarvo 4-M Outputs");
  EXPECT_NE(Child(outputs, "slider", "Fader Kanal 8").find("|0 -60..0"), std::string::npos)
      << outputs;
  for (const char* name : {"IN 1-2 auf Ausgang 1-2, Karte 1", "IN 3-4 auf Ausgang 3-4, Karte 1",
                           "OnRec Ausgang 3-4, Karte 1", "IN 7-8 auf Ausgang 5-6, Karte 2",
                           "OnRec Ausgang 7-8, Karte 2"})
    EXPECT_NE(Child(outputs, "check box", name), "") << name << "\n" << outputs;
  EXPECT_EQ(RepeatedFocusableNames(outputs), std::vector<std::string>()) << outputs;
  EXPECT_EQ(Child(outputs, "label", "dB"), "") << outputs;
  EndSession(*manager);
}

// The icon's own window, where the desktop has no notification area, is a
// push button named by the icon's tip, focused as the window is; its press
// opens the control window, as a double click on the icon does.
TEST_F(ScreenReaderTest, TheIconWindowIsAButtonNamedByTheTip) {
  TSandbox box;
  auto manager = StartManager(box);
  const std::string tip = "Einstellungen für Tarvo 4 Midi";
  std::string window = FindWindow("^" + tip + "$");
  ASSERT_FALSE(window.empty());
  XDo("windowfocus --sync " + window);
  std::string icon = WindowPart(ReadWindow(tip, "focused"), tip);
  EXPECT_TRUE(icon.starts_with("window|push button|" + tip + "|")) << icon;
  EXPECT_TRUE(Has(icon, "focused")) << icon;
  Act({tip});
  EXPECT_TRUE(WaitForTrace(box, {"form-shown", "name=\"MixControlWnd\""}));
  EndSession(*manager);
}

// The settings dialog names its lists and bars by the labels that stand for
// them and its matrix cells by command and channel. The dialog of card 2,
// which card 1's ">>" opens, is modal: card 1's dialog and the control
// window then read as disabled, and a press of card 1's ">>" does nothing,
// as does one of a disabled button (card 2's "Übernehmen", nothing edited).
TEST_F(ScreenReaderTest, AModalDialogHoldsWhatIsBehindIt) {
  TSandbox box;
  auto manager = StartManager(box, "cards = 2\n");
  ASSERT_FALSE(ShowControlWindow(box).empty());
  ASSERT_NE(ReadWindow("Tarvo 4 Midi  Manager"), "");
  Act({"Einstellungen"});
  const std::string first = "Tarvo 4 Midi Einstellungen Karte #1";
  std::string dialog = WindowPart(ReadWindow(first), first);
  EXPECT_TRUE(dialog.starts_with("window|dialog|" + first + "|")) << dialog;
  for (const auto& [role, name] : std::vector<std::pair<std::string, std::string>>{
           {"combo box", "Wiedergabe Format begrenzen auf Auflösung"},
           {"combo box", "Wiedergabe Format begrenzen auf Samplerate"},
           {"combo box", "Verfügbare Wiedergabegeräte begrenzen auf"},
           {"combo box", "Gerät:"},
           {"combo box", "Befehl"},
           {"combo box", "Kanal"},
           {"slider", "Latenz manuell einstellen"},
           {"slider", "Granularität"},
           {"slider", "Latenz"},
           {"check box", "Note on, Kanal 3"},
           {"check box", "Pitch Wheel Control, Kanal 16"},
           {"page tab", "Ansicht als Matrix"}})
    EXPECT_NE(Child(dialog, role, name), "") << role << " " << name;
  EXPECT_EQ(Child(dialog, "label", "100"), "") << dialog;
  EXPECT_EQ(RepeatedFocusableNames(dialog), std::vector<std::string>()) << dialog;

  Act({first + "::>>"});
  ASSERT_TRUE(WaitForTrace(box, {"form-shown", "Karte #2"}));
  std::string tree = ReadWindow("Tarvo 4 Midi Einstellungen Karte #2");
  std::string held = WindowPart(tree, first);
  EXPECT_FALSE(Has(Child(held, "push button", ">>"), "sensitive")) << held;
  EXPECT_FALSE(Has(Child(held, "push button", "Ok"), "enabled")) << held;
  EXPECT_FALSE(Has(Child(WindowPart(tree, "Tarvo 4 Midi  Manager"), "check box", "Einstellungen"),
                   "sensitive"))
      << tree;
  const std::string second = "Tarvo 4 Midi Einstellungen Karte #2";
  EXPECT_TRUE(Has(Child(WindowPart(tree, second), "push button", "Ok"), "sensitive")) << tree;
  // The presses reach the windows in turn; cancelling card 2's dialog ends
  // its modal run after the others were handled.
  Act({first + "::>>", second + "::Übernehmen", second + "::Abbruch"});
  ASSERT_TRUE(WaitForTrace(box, {"form-destroyed", "Karte #2"}));
  int shown = 0;
  for (const std::string& line : box.TraceLines()) {
    shown +=
        line.find("form-shown") != std::string::npos && line.find("Karte #") != std::string::npos;
    EXPECT_EQ(line.find("messagebox"), std::string::npos) << line;
    EXPECT_EQ(line.find("DriverConfig reconfigurable"), std::string::npos) << line;
  }
  EXPECT_EQ(shown, 2);
  // Card 1's dialog is free again.
  EXPECT_TRUE(Has(Child(WindowPart(Read().second, first), "push button", ">>"), "sensitive"));
  EndSession(*manager);
}

// A message box is an alert that holds its text as a label, the OK button
// focused.
TEST_F(ScreenReaderTest, AMessageBoxIsAnAlertWithItsText) {
  TSandbox box;
  auto manager = StartManager(box, "cards = 2\nstates = 1 1 -25 0 0\n");
  const std::string caption = "Tarvo 4 Midi Initialisierungsfehler";
  std::string alert = WindowPart(ReadWindow(caption), caption);
  EXPECT_TRUE(alert.starts_with("window|alert|" + caption + "|")) << alert;
  EXPECT_NE(alert.find("\nlabel|Die Hardware der Tarvo 4 Midi Karte #2 konnte nicht initialisiert "
                       "werden. \nIRQ konnte nicht belegt werden.\nKeine Audiofunktionen auf "
                       "diesem Gerät verfügbar.||"),
            std::string::npos)
      << alert;
  EXPECT_TRUE(Has(Child(alert, "push button", "OK"), "focused")) << alert;
  EndSession(*manager);
}

// What Debian's screen reader Orca says, where it is installed: each test
// runs it on the test's display and bus, with its settings in the sandbox,
// and reads what it would speak (sim/testing/orca_speech.py).
class ScreenReaderSpeechTest : public ScreenReaderTest {
protected:
  void SetUp() override {
    ScreenReaderTest::SetUp();
    if (IsSkipped())
      return;
    if (!std::filesystem::exists("/usr/bin/orca"))
      GTEST_SKIP() << "orca is needed (scripts/deps.sh installs it)";
  }

  // Starts Orca; it takes the desktop's events once its speech file is
  // there, which is waited for.
  std::unique_ptr<TBackground> StartOrca(const TSandbox& box) {
    TEnvironment env = ReaderDesktop();
    env.push_back({"HOME", box.Root()});
    Speech = box.Root() + "/speech.txt";
    auto orca =
        box.Spawn("/usr/bin/python3", {TARVOX_ORCA_SCRIPT, box.Root() + "/orca", Speech}, env);
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!std::filesystem::exists(Speech) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(std::filesystem::exists(Speech)) << "Orca did not start";
    return orca;
  }

  // Whether Orca has said the words, waiting for them up to 30 seconds.
  bool Said(const std::string& words) {
    std::string all;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(Speech);
      all.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (all.find(words) != std::string::npos)
        return true;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "Orca did not say \"" << words << "\"; it said:\n" << all;
    return false;
  }

  void EndOrca(TBackground& orca) {
    orca.Signal(SIGTERM);
    orca.Wait(15s);
  }

  std::string Speech;
};

// The focused fader as its window comes up and its level as Up moves it;
// the settings dialog's error box as it opens, its text included.
TEST_F(ScreenReaderSpeechTest, OrcaSaysTheFadersLevelAndTheBoxesText) {
  TSandbox box;
  auto manager = StartManager(box, "cards = 1\nreconfigurable = 0\n");
  std::string control = ShowControlWindow(box);
  ASSERT_FALSE(control.empty());
  ASSERT_NE(ReadWindow("Tarvo 4 Midi  Manager"), "");

  auto orca = StartOrca(box);
  XDo("windowfocus " + control);
  ASSERT_TRUE(Said("Tarvo 4 Midi  Manager frame"));

  // " Analog &Inputs", the first box: the mixer comes up with its first
  // fader focused.
  XDo("mousemove --window " + control + " 30 12 click 1");
  ASSERT_TRUE(Said("Fader Kanal 1 slider 1.0"));
  XDo("key Up");
  EXPECT_TRUE(Said("2.0"));

  // The settings of the card: "Optimiertes Cursor Handling" ticked and
  // applied, which the driver does not take now.
  XDo("windowfocus " + control);
  XDo("mousemove --window " + control + " 30 55 click 1");
  ASSERT_TRUE(WaitForTrace(box, {"form-shown", "name=\"dlgCfg\""}));
  ASSERT_TRUE(Said("Einstellungen Karte #1 dialog"));
  Act({"Optimiertes Cursor Handling", "Übernehmen"});
  EXPECT_TRUE(Said("alert Fehler"));
  EXPECT_TRUE(Said("Die Einstellungen des Tarvo 4 Midi Treibers können derzeit nicht geändert "
                   "werden."));
  EndOrca(*orca);
  EndSession(*manager);
}

// Who comes first at a login: Orca, or the manager with its box.
enum class TFirst { Orca, ManagerBox };

class ScreenReaderStartUpTest : public ScreenReaderSpeechTest,
                                public ::testing::WithParamInterface<TFirst> {};

// The box a driver's failure brings up as the manager starts, its first and
// only window, is heard with its caption and text whatever comes first:
// Orca listening as the manager starts, or the box up and active before the
// manager's accessibility comes on (the manager held, as a busy machine may
// hold it, while Orca starts and brings up the accessibility bus).
TEST_P(ScreenReaderStartUpTest, OrcaHearsTheBoxOfADriversFailure) {
  TSandbox box;
  std::unique_ptr<TBackground> orca;
  if (GetParam() == TFirst::Orca)
    orca = StartOrca(box);
  auto manager = StartManager(box, "cards = 2\nstates = 1 1 -25 0 0\n");
  if (GetParam() == TFirst::ManagerBox) {
    std::string alert = FindWindow("^Tarvo 4 Midi Initialisierungsfehler$");
    ASSERT_FALSE(alert.empty());
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (XDo("getwindowfocus", false) != alert && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    ASSERT_EQ(XDo("getwindowfocus", false), alert);
    manager->Signal(SIGSTOP);
    orca = StartOrca(box);
    manager->Signal(SIGCONT);
  }
  EXPECT_TRUE(Said("alert Tarvo 4 Midi Initialisierungsfehler"));
  EXPECT_TRUE(Said("Die Hardware der Tarvo 4 Midi Karte #2 konnte nicht initialisiert werden."));
  EndOrca(*orca);
  EndSession(*manager);
}

INSTANTIATE_TEST_SUITE_P(, ScreenReaderStartUpTest,
                         ::testing::Values(TFirst::Orca, TFirst::ManagerBox), [](const auto& info) {
                           return info.param == TFirst::Orca ? "OrcaFirst" : "ManagerBoxFirst";
                         });

} // namespace
