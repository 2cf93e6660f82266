// The programs on a real X display with real input: each test starts its
// own virtual X server (Xvfb), runs a program on it with TARVOX_DESKTOP=qt
// and works its windows with xdotool, waiting for windows and trace lines
// by polling with time limits.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "manager/testing/desktop.h"
#include "sim/testing/sessionbus.h"

namespace {

using namespace std::chrono_literals;

class DesktopSmokeTest : public TDesktopTest {
protected:
  // Waits for the system menu and clicks its last item (" Info...").
  void ChooseLastMenuItem() {
    std::string menu = FindWindow("^system menu$");
    ASSERT_FALSE(menu.empty());
    auto [width, height] = WindowSize(menu);
    XDo("mousemove --window " + menu + " " + std::to_string(width / 2) + " " +
        std::to_string(height - 8) + " click 1");
  }

  // The manager on two cards, the first port of card 1 with its filters
  // on, and card 1's settings dialog opened from the control window's box:
  // the dialog's window, or empty when it did not show.
  std::string OpenSettings(TSandbox& box, std::unique_ptr<TBackground>& manager) {
    box.WriteMachine("cards = 2\n[card 1]\nword.31 = -1\n");
    EXPECT_EQ(box.Install().ExitCode, 0);
    EXPECT_EQ(box.Start().ExitCode, 0);
    manager = box.Spawn("tarvox95", {}, Desktop());
    std::string control = ShowControlWindow(box);
    if (control.empty())
      return "";
    // " &Einstellungen" is the third box, at 8, 48 in the window.
    XDo("mousemove --window " + control + " 30 55 click 1");
    std::string dialog = FindWindow("^Tarvo 4 Midi Einstellungen Karte #1$");
    if (dialog.empty() || !WaitForTrace(box, {"form-shown", "name=\"dlgCfg\""}))
      return "";
    return dialog;
  }

  // The bits of card 1's first port that filter "Note on", one per
  // channel, as the card keeps them (at byte 130 of its block).
  static int NoteOnMask(const TSandbox& box) {
    std::string block = box.ReadFile("card-config.bin");
    EXPECT_EQ(block.size(), 864u);
    return block.size() < 132 ? -1 : uint8_t(block[130]) | uint8_t(block[131]) << 8;
  }
};

// Started as a user starts it (the Qt desktop by default), the manager
// puts its icon on the platform's own small window, since the bare X server
// has no notification area; a double click on it shows the control window.
TEST_F(DesktopSmokeTest, DoubleClickOnTheIconShowsTheControlWindow) {
  TSandbox box;
  ASSERT_EQ(box.Install().ExitCode, 0);
  ASSERT_EQ(box.Start().ExitCode, 0);
  auto manager = box.Spawn("tarvox95", {}, Desktop(""));
  EXPECT_FALSE(ShowControlWindow(box).empty());
  EXPECT_TRUE(WaitForTrace(box, {"form-shown", "name=\"MixControlWnd\""}));
  EndSession(*manager);
}

// The input mixer opens from the control window's box, and dragging a fader
// with the mouse sends the gain to the card.
TEST_F(DesktopSmokeTest, AFaderDraggedInTheInputMixerSetsTheCardsGain) {
  TSandbox box;
  ASSERT_EQ(box.Install().ExitCode, 0);
  ASSERT_EQ(box.Start().ExitCode, 0);
  // The second card's first pair apart: showing its faders sends nothing.
  ASSERT_EQ(box.Run("tarvoxsim", {"gain", "2", "1", "0x40006000"}).ExitCode, 0);
  auto manager = box.Spawn("tarvox95", {}, Desktop());
  std::string control = ShowControlWindow(box);
  ASSERT_FALSE(control.empty());
  // " Analog &Inputs" is the first box, at 8, 4 in the window.
  XDo("mousemove --window " + control + " 30 12 click 1");
  std::string mixer = FindWindow("^Tarvo 4-M Inputs$");
  ASSERT_FALSE(mixer.empty());
  ASSERT_TRUE(WaitForTrace(box, {"form-shown", "name=\"frmAnalogInp\""}));

  // The knob of the first fader, at gain 128: 18 × 26 pixels from 20, 228
  // of the window (its strip starts at 15, 196); held above its groove and
  // dragged up in steps.
  XDo("mousemove --window " + mixer + " 29 232 mousedown 1");
  for (int i = 1; i <= 6; ++i)
    XDo("mousemove --window " + mixer + " 29 " + std::to_string(232 - 5 * i));
  XDo("mouseup 1");
  std::string gain;
  auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string dump = box.Run("tarvoxsim", {"dump"}).Out;
    size_t at = dump.find("\"gain\": ");
    gain = dump.substr(at + 8, dump.find(',', at) - at - 8);
    if (gain != "2147516416")
      break;
    std::this_thread::sleep_for(50ms);
  }
  // Both halves, linked, above 128 × 256.
  uint32_t word = uint32_t(std::stoul(gain));
  EXPECT_EQ(word & 0xFFFF, word >> 16) << gain;
  EXPECT_GT(word & 0xFFFF, 128u * 256) << gain;
  EXPECT_NE(box.Run("tarvoxsim", {"dump"}).Out.find("\"gain\": 1073766400"), std::string::npos);
  EndSession(*manager);
}

// The output mixer opens from the control window's second box; a source
// button and OnRec pressed with the mouse arm the routing at the card:
// outputs 1-2 play inputs 1-2 while they record.
TEST_F(DesktopSmokeTest, SourceAndOnRecPressedInTheOutputMixerArmTheCardsRouting) {
  TSandbox box;
  ASSERT_EQ(box.Install().ExitCode, 0);
  ASSERT_EQ(box.Start().ExitCode, 0);
  auto manager = box.Spawn("tarvox95", {}, Desktop());
  std::string control = ShowControlWindow(box);
  ASSERT_FALSE(control.empty());
  std::string mixer = OpenOutputMixer(box, control);
  ASSERT_FALSE(mixer.empty());

  // The routing panel of outputs 1-2 starts at 15, 29 of the window: "IN
  // 1-2" at its top, "OnRec" 35 pixels below, each 53 × 17.
  XDo("mousemove --window " + mixer + " 41 37 click 1");
  XDo("mousemove --window " + mixer + " 41 72 click 1");
  std::string monitor;
  auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string dump = box.Run("tarvoxsim", {"dump"}).Out;
    size_t at = dump.find("\"monitor\": ");
    monitor = dump.substr(at + 11, dump.find(',', at) - at - 11);
    if (monitor == "1")
      break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(monitor, "1");
  EndSession(*manager);
}

// The settings dialog opens from the control window's box; on its "Midi"
// page, in the matrix view, a click ticks "Note on" for channel 1 of the
// first port, whose filters the card has on, and Ok hands the block to the
// card.
TEST_F(DesktopSmokeTest, AMatrixCellTickedInTheSettingsReachesTheCard) {
  TSandbox box;
  std::unique_ptr<TBackground> manager;
  std::string dialog = OpenSettings(box, manager);
  ASSERT_FALSE(dialog.empty());
  // In the dialog's client area: the "Midi" tab, the "Ansicht als Matrix"
  // button, the cell of "Note on" and channel 1, and Ok.
  for (const char* at : {"64 16", "319 129", "135 172", "419 520"})
    XDo("mousemove --window " + dialog + " " + at + " click 1");
  ASSERT_TRUE(WaitForTrace(box, {"form-destroyed", "name=\"dlgCfg\""}));
  EXPECT_EQ(NoteOnMask(box), 0x0001);
  int sent = 0;
  for (const std::string& line : box.TraceLines())
    sent += line.find("DriverConfig setconfig ") != std::string::npos;
  EXPECT_EQ(sent, 1);
  EndSession(*manager);
}

// The keys that switch pages, typed: Ctrl+Tab from the "Audio" tab to the
// "Midi" page; there "Kan. 1" of the by-command view ticked (note on), and
// Ctrl+PageUp from that box round to the matrix view, where the cell of
// channel 2 is ticked. Ok hands both channels to the card.
TEST_F(DesktopSmokeTest, CtrlTabAndCtrlPageUpSwitchTheSettingsPages) {
  TSandbox box;
  std::unique_ptr<TBackground> manager;
  std::string dialog = OpenSettings(box, manager);
  ASSERT_FALSE(dialog.empty());
  XDo("mousemove --window " + dialog + " 25 14 click 1");
  XDo("key ctrl+Tab");
  XDo("mousemove --window " + dialog + " 50 189 click 1");
  XDo("key ctrl+Prior");
  for (const char* at : {"154 172", "419 520"})
    XDo("mousemove --window " + dialog + " " + at + " click 1");
  ASSERT_TRUE(WaitForTrace(box, {"form-destroyed", "name=\"dlgCfg\""}));
  EXPECT_EQ(NoteOnMask(box), 0x0003);
  EndSession(*manager);
}

// A driver status at start-up comes as a message box; a click on its OK
// button answers it and the manager goes on to run.
TEST_F(DesktopSmokeTest, MessageBoxIsAnsweredWithAClick) {
  TSandbox box;
  box.WriteMachine("cards = 2\nstates = 1 1 -25 0 0\n");
  ASSERT_EQ(box.Install().ExitCode, 0);
  ASSERT_EQ(box.Start().ExitCode, 0);
  auto manager = box.Spawn("tarvox95", {}, Desktop());
  std::string message = FindWindow("Initialisierungsfehler$");
  ASSERT_FALSE(message.empty());
  // The one button sits centred in the bottom row, 11 pixels above the
  // bottom edge and 23 high.
  auto [width, height] = WindowSize(message);
  XDo("mousemove --window " + message + " " + std::to_string(width / 2) + " " +
      std::to_string(height - 11 - 12) + " click 1");
  EXPECT_TRUE(WaitForTrace(box, {"messagebox", "Initialisierungsfehler", "answer=1"}));
  // The trace has the box, as headless, and not the window that drew it.
  for (const std::string& line : box.TraceLines())
    EXPECT_EQ(line.find("name=\"MessageBox\""), std::string::npos) << line;
  EXPECT_TRUE(WaitForTrace(box, {"trayicon-add"}));
  EndSession(*manager);
}

// The about box opens from a window's system menu, by a right click on
// the window's background and by Alt+Space, and Enter closes it.
TEST_F(DesktopSmokeTest, AboutBoxOpensFromTheSystemMenu) {
  TSandbox box;
  auto host = box.Spawn("desktop_smoke_host", {}, Desktop());
  std::string window = FindWindow("^Tarvo 4 Midi Host$");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitForTrace(box, {"form-shown", "frmHost"}));

  XDo("mousemove --window " + window + " 150 120 click 3");
  ChooseLastMenuItem();
  ASSERT_TRUE(WaitForTrace(box, {"form-shown", "name=\"AboutBox\""}));
  std::string about = FindWindow("^Info$");
  ASSERT_FALSE(about.empty());
  XDo("windowfocus --sync " + about);
  XDo("key Return");
  ASSERT_TRUE(WaitForTrace(box, {"form-hidden", "name=\"AboutBox\""}));

  // The window that opened the box has the activation back: Alt+Space
  // reaches it with no window manager to give it the focus.
  XDo("key alt+space");
  ChooseLastMenuItem();
  EXPECT_TRUE(WaitForTrace(box, {"form-shown", "name=\"AboutBox\""}, 2));
  EndSession(*host);
}

// The end of the session ends the program whatever box or dialog is open:
// a start-up message of the manager, the about box shown modally.
TEST_F(DesktopSmokeTest, SessionEndClosesTheStartUpBoxAndEndsTheManager) {
  TSandbox box;
  box.WriteMachine("cards = 2\nstates = 1 1 -25 0 0\n");
  ASSERT_EQ(box.Install().ExitCode, 0);
  ASSERT_EQ(box.Start().ExitCode, 0);
  auto manager = box.Spawn("tarvox95", {}, Desktop());
  ASSERT_FALSE(FindWindow("Initialisierungsfehler$").empty());
  EndSession(*manager);
  for (const std::string& line : box.TraceLines())
    EXPECT_EQ(line.find("trayicon"), std::string::npos) << line;
}

TEST_F(DesktopSmokeTest, SessionEndEndsAModalDialog) {
  TSandbox box;
  auto host = box.Spawn("desktop_smoke_host", {}, Desktop());
  std::string window = FindWindow("^Tarvo 4 Midi Host$");
  ASSERT_FALSE(window.empty());
  XDo("mousemove --window " + window + " 150 120 click 3");
  ChooseLastMenuItem();
  ASSERT_TRUE(WaitForTrace(box, {"form-shown", "name=\"AboutBox\""}));
  EndSession(*host);
}

// Sizing a window from outside goes through the form, whose size limits
// bring it back to its one size.
TEST_F(DesktopSmokeTest, SizingFromOutsideKeepsTheFormsLimits) {
  TSandbox box;
  auto host = box.Spawn("desktop_smoke_host", {}, Desktop());
  std::string window = FindWindow("^Tarvo 4 Midi Host$");
  ASSERT_FALSE(window.empty());
  std::pair<int, int> size = WindowSize(window);
  EXPECT_LT(size.first, 300);
  XDo("windowsize " + window + " 500 400");
  auto deadline = std::chrono::steady_clock::now() + 15s;
  std::pair<int, int> now = WindowSize(window);
  while (now != size && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    now = WindowSize(window);
  }
  EXPECT_EQ(now, size);
  EndSession(*host);
}

// Without a display the programs end at once and say how to run without
// one; a display that cannot be reached is named.
TEST(DesktopChoiceTest, NoDisplayEndsWithAClearMessage) {
  TSandbox box;
  for (const TEnvironment& env :
       {TEnvironment{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"TARVOX_DESKTOP", ""}},
        TEnvironment{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"TARVOX_DESKTOP", "qt"}},
        TEnvironment{{"DISPLAY", ":97"},
                     {"WAYLAND_DISPLAY", ""},
                     {"TARVOX_DESKTOP", "qt"},
                     {"QT_QPA_PLATFORM", ""}},
        TEnvironment{{"TARVOX_DESKTOP", "gtk"}}, TEnvironment{{"TARVOX_DESKTOP", "../qt"}}}) {
    TRunResult r = box.Run("tarvox95", {}, env);
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_NE(r.Err.find("TARVOX_DESKTOP=headless"), std::string::npos) << r.Err;
  }
}

// The Qt desktop is a module beside the program, loaded when it is chosen:
// a program moved away from it, or beside a module that cannot be loaded,
// ends with a message that names the trouble and how to run without it.
TEST(DesktopChoiceTest, AMissingOrBrokenDesktopModuleEndsWithAClearMessage) {
  TSandbox box;
  std::string folder = box.Root() + "/programs";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(TSandbox::BinDir() + "/tarvox95", folder + "/tarvox95");
  std::ofstream(folder + "/tarvox-desktop-broken.so") << "not a module\n";
  // A module of the machine's kind that registers no desktop.
  std::filesystem::copy_file(TSandbox::BinDir() + "/tarvox.DRV",
                             folder + "/tarvox-desktop-none.so");
  struct TCase {
    std::string Desktop;
    std::string Message;
  } cases[] = {{"qt", "TARVOX_DESKTOP=qt names no desktop"},
               {"broken", "cannot load the desktop " + folder + "/tarvox-desktop-broken.so: "},
               {"none", "the desktop module " + folder + "/tarvox-desktop-none.so has no desktop"},
               {"", "TARVOX_DESKTOP=qt names no desktop"}};
  for (const TCase& c : cases) {
    TRunResult r =
        box.Run(folder + "/tarvox95", {}, {{"DISPLAY", ":97"}, {"TARVOX_DESKTOP", c.Desktop}});
    EXPECT_EQ(r.ExitCode, 2) << c.Desktop << ": " << r.Err;
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << c.Desktop << ": " << r.Err;
    EXPECT_NE(r.Err.find("TARVOX_DESKTOP=headless"), std::string::npos) << r.Err;
  }
}

// A desktop module cut short (a copy that stopped) would be mapped past its
// end, and the first touch of it would end the program with SIGBUS. Both
// programs, beside the real module cut at 1 to 64 KB, end with a message
// that names it as damaged, on stderr and in the trace.
TEST(DesktopChoiceTest, ATruncatedDesktopModuleEndsBothProgramsWithAClearMessage) {
  TSandbox box;
  std::string folder = box.Root() + "/programs";
  std::filesystem::create_directories(folder);
  for (const char* program : {"tarvox95", "tarvoxui"})
    std::filesystem::copy_file(TSandbox::BinDir() + "/" + program, folder + "/" + program);
  std::ifstream in(TSandbox::BinDir() + "/tarvox-desktop-qt.so", std::ios::binary);
  std::string module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(module.size(), 65536u);
  std::string path = folder + "/tarvox-desktop-qt.so";
  for (size_t kib : {1, 4, 16, 64}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << module.substr(0, kib * 1024);
    for (const char* program : {"tarvox95", "tarvoxui"}) {
      TRunResult r =
          box.Run(folder + "/" + program, {}, {{"DISPLAY", ":97"}, {"TARVOX_DESKTOP", ""}});
      std::string what = std::string(program) + " beside " + std::to_string(kib) + " KB";
      EXPECT_EQ(r.ExitCode, 2) << what << ": " << r.Err;
      EXPECT_NE(r.Err.find("cannot load the desktop " + path + ": the file is damaged"),
                std::string::npos)
          << what << ": " << r.Err;
      EXPECT_NE(r.Err.find("TARVOX_DESKTOP=headless"), std::string::npos) << what;
      std::vector<std::string> trace = box.TraceLines();
      ASSERT_FALSE(trace.empty()) << what;
      EXPECT_TRUE(trace.back().starts_with(std::string(program) + " error ")) << trace.back();
      EXPECT_NE(trace.back().find("the file is damaged"), std::string::npos) << trace.back();
    }
  }
}

} // namespace
