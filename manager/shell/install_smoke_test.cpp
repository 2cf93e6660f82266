// The programs installed as a desktop program: `cmake --install` into a
// folder of the test's own, the desktop files as desktop-file-validate
// reads them, and the autostart entry's command run on a virtual X server
// as a login runs it, whose manager the menu entry's command then opens.
#include <filesystem>
#include <fstream>

#include "manager/testing/desktop.h"

namespace {

namespace fs = std::filesystem;

// The command an entry's Exec key gives, for the shell (its quotes are the
// shell's too).
std::string EntryCommand(const std::string& file) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("Exec="))
      return line.substr(5);
  return "";
}

class InstallSmokeTest : public TDesktopTest {};

TEST_F(InstallSmokeTest, TheInstalledSessionBringsUpTheManagerAndItsEntryOpensIt) {
  TSandbox box;
  std::string prefix = box.Root() + "/prefix";
  std::string build = fs::path(TSandbox::BinDir()).parent_path().string();
  auto [installed, log] = ShellOutput("'" TARVOX_CMAKE_COMMAND "' --install '" + build +
                                      "' --prefix '" + prefix + "' 2>&1");
  ASSERT_TRUE(installed) << log;
  for (const char* path :
       {"bin/tarvox95", "bin/tarvoxui", "bin/tarvoxsim", "lib/tarvox/tarvox-desktop-qt.so",
        "lib/tarvox/tarvox.DRV", "lib/tarvox/rundll", "share/icons/hicolor/16x16/apps/tarvox95.png",
        "share/icons/hicolor/48x48/apps/tarvox95.png",
        "share/icons/hicolor/256x256/apps/tarvox95.png"})
    EXPECT_TRUE(fs::exists(prefix + "/" + path)) << path;
  std::string entry = prefix + "/share/applications/tarvox95.desktop";
  std::string autostart = prefix + "/etc/xdg/autostart/tarvoxsim-session.desktop";
  if (OnPath("desktop-file-validate")) {
    auto [valid, complaints] =
        ShellOutput("desktop-file-validate '" + entry + "' '" + autostart + "' 2>&1");
    EXPECT_TRUE(valid) << complaints;
    EXPECT_EQ(complaints, "");
  } else {
    ADD_FAILURE() << "desktop-file-validate is needed (scripts/deps.sh installs it)";
  }
  std::string session = EntryCommand(autostart);
  std::string open = EntryCommand(entry);
  EXPECT_EQ(session, "\"" + prefix + "/bin/tarvoxsim\" session");
  EXPECT_EQ(open, "\"" + prefix + "/bin/tarvox95\"");

  // A login: the machine is not there yet, and the desktop is the default.
  TEnvironment env = Desktop("");
  env.push_back({"TARVOX_ROOT", box.Root() + "/machine"});
  auto login = box.Spawn("/bin/sh", {"-c", "exec " + session}, env);
  std::string icon = FindWindow("^Einstellungen");
  ASSERT_FALSE(icon.empty()) << "the installed manager showed no icon";
  ASSERT_TRUE(WaitForTrace(box, {"tarvox95 trayicon-add"}));

  TRunResult second = box.Run("/bin/sh", {"-c", open}, env);
  EXPECT_EQ(second.ExitCode, 0) << second.Err;
  EXPECT_FALSE(FindWindow("^Tarvo 4 Midi  Manager$").empty());
  int icons = 0;
  for (const std::string& line : box.TraceLines())
    icons += line.find("trayicon-add") != std::string::npos;
  EXPECT_EQ(icons, 1);
  EndSession(*login);
}

} // namespace
