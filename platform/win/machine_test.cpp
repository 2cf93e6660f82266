/*
 * Exercises how the machine's folders are found and how Windows names resolve, against real
 * folders on disk. The first test only changes environment variables, through TEnvVar, which puts
 * them back; the others run on TFreshMachine and build what they need under its Root. Most tests
 * walk a table of cases, so a new rule usually means one more row. The tests of ".." and of
 * relative paths also touch state outside Root, a sibling folder and the working folder, and undo
 * it themselves.
 */
#include "platform/win/machine.h"

#include "platform/win/test_machine.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using TMachineTest = TFreshMachine;

// Sets an environment variable for one scope and puts the old value back.
class TEnvVar {
public:
  // A null value unsets the variable, while "" sets it to an empty string; the cases below need
  // both. The old value is copied, since setenv may invalidate the pointer that getenv gave.
  TEnvVar(const char* name, const char* value) : Name(name) {
    if (const char* old = std::getenv(name))
      Old = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // A variable that was not set before is unset again and not left empty.
  ~TEnvVar() {
    if (Old)
      setenv(Name, Old->c_str(), 1);
    else
      unsetenv(Name);
  }

private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* Name;
  std::optional<std::string> Old;
};

// An empty TARVOX_ROOT or XDG_DATA_HOME counts as if it were not set, and a slash at the end of
// any of the three values is dropped.
TEST(MachineRoot, ComesFromTarvoxRootElseTheXdgDataFolder) {
  struct TCase {
    const char* Root;
    const char* XdgData;
    const char* Home;
    const char* Expected;
  };
  const TCase cases[] = {
      {"/m/root/", "/x/data", "/home/u", "/m/root"},
      {"", "/x/data/", "/home/u", "/x/data/tarvox"},
      {nullptr, "", "/home/u", "/home/u/.local/share/tarvox"},
      {nullptr, nullptr, "/home/u/", "/home/u/.local/share/tarvox"},
  };
  for (const TCase& c : cases) {
    // The three guards last for one pass of the loop, so each case starts from the surrounding
    // environment.
    TEnvVar root("TARVOX_ROOT", c.Root);
    TEnvVar data("XDG_DATA_HOME", c.XdgData);
    TEnvVar home("HOME", c.Home);
    EXPECT_EQ(Machine::RootDir(), c.Expected) << (c.Root ? c.Root : "(unset)");
    EXPECT_EQ(Machine::WindowsDir(), std::string(c.Expected) + "/WINDOWS");
    EXPECT_EQ(Machine::SystemDir(), std::string(c.Expected) + "/WINDOWS/SYSTEM");
  }
}

TEST_F(TMachineTest, RuntimeDirIsMadePrivateWithItsParents) {
  std::string root = Root + "/not/yet";
  // Moves the root below two folders that do not exist yet, so RuntimeDir has to make the parents
  // as well as "run".
  setenv("TARVOX_ROOT", root.c_str(), 1);
  EXPECT_EQ(Machine::RuntimeDir(), root + "/run");
  struct stat st;
  ASSERT_EQ(stat((root + "/run").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Machine::RuntimeDir(), root + "/run") << "an existing private folder is used";
}

TEST_F(TMachineTest, RuntimeDirRefusesAFolderOthersCouldUse) {
  struct TCase {
    const char* What;
    void (*Make)(const std::string& run);
  };
  const TCase cases[] = {
      {"open to others", [](const std::string& run) { mkdir(run.c_str(), 0755); }},
      {"open to the group",
       [](const std::string& run) {
         mkdir(run.c_str(), 0700);
         // The umask takes bits away from mkdir's mode: 022 would turn 0770 into 0750. chmod sets
         // the exact bits.
         chmod(run.c_str(), 0770);
       }},
      {"a file", [](const std::string& run) { std::ofstream(run) << "x"; }},
      {"another user's",
       [](const std::string& run) {
         mkdir(run.c_str(), 0700);
         if (chown(run.c_str(), geteuid() + 1000, getegid()) != 0)
           fs::remove(run); // only root can give the folder away
       }},
  };
  for (const TCase& c : cases) {
    std::string run = Root + "/run";
    fs::remove_all(run);
    c.Make(run);
    // Without the right to give a folder away, the last case leaves none behind. RuntimeDir would
    // then make a good one, and the case would fail for no reason.
    if (!fs::exists(run))
      continue;
    try {
      Machine::RuntimeDir();
      // Reached only when nothing was thrown; the failure is noted and the remaining cases still
      // run.
      ADD_FAILURE() << "a runtime folder " << c.What << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(run), std::string::npos) << e.what();
    }
  }
}

TEST_F(TMachineTest, ResolvePathMatchesExistingEntriesWithoutRegardToCase) {
  fs::create_directories(Root + "/WINDOWS/INF/OTHER");
  std::ofstream(Root + "/WINDOWS/INF/OTHER/Tarvox.inf") << "x";
  std::ofstream(Root + "/WINDOWS/system.ini") << "x";
  // Two names that differ only in case, which takes a file system that tells them apart.
  fs::create_directories(Root + "/Dup");
  fs::create_directories(Root + "/DUP");

  struct TCase {
    std::string Given;
    std::string Expected;
  };
  // Doubled and closing separators fall away, and the names after an unknown folder stay as given.
  // An exact spelling wins; "dup" matches both folders and gets "DUP", which sorts first because
  // 'U' (0x55) comes before 'u' (0x75).
  const TCase cases[] = {
      {Root + "\\windows\\inf\\other\\TARVOX.INF", Root + "/WINDOWS/INF/OTHER/Tarvox.inf"},
      {Root + "/Windows/SYSTEM.INI", Root + "/WINDOWS/system.ini"},
      {Root + "\\windows\\\\inf\\", Root + "/WINDOWS/INF"},
      {Root + "\\windows\\inf\\New.inf", Root + "/WINDOWS/INF/New.inf"},
      {Root + "\\windows\\NoSuch\\inf\\x", Root + "/WINDOWS/NoSuch/inf/x"},
      {Root + "/Dup", Root + "/Dup"},
      {Root + "/DUP", Root + "/DUP"},
      {Root + "/dup", Root + "/DUP"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Machine::ResolvePath(c.Given), c.Expected) << c.Given;
}

// ".." goes back one name, as on Windows, and never above the machine's
// root, the root of its drive.
TEST_F(TMachineTest, ResolvePathGoesBackNoFurtherThanTheMachinesRoot) {
  fs::create_directories(Root + "/WINDOWS/INF/OTHER");
  // A sibling whose path starts with the very text of Root, so a check that merely compared the
  // beginning of the path would take it for a folder inside the machine.
  fs::create_directories(Root + "-outside/x");
  std::ofstream(Root + "-outside/x/victim.inf") << "x";
  std::string base = fs::path(Root).filename().string();

  struct TCase {
    std::string Given;
    std::string Expected;
  };
  // In the first case three ".." lead from OTHER back to Root and the fourth has no effect, so the
  // sibling's name is looked up below Root, matches nothing and is kept as given. In the last case
  // ".." stands before the root is reached: it stays at "/", and the path then runs down to Root
  // as usual.
  const TCase cases[] = {
      {Root + "\\windows\\inf\\other\\..\\..\\..\\..\\" + base + "-outside\\x\\victim.inf",
       Root + "/" + base + "-outside/x/victim.inf"},
      {Root + "/WINDOWS/../../../../etc/passwd", Root + "/etc/passwd"},
      {Root + "/windows/./NoSuch/../inf/other", Root + "/WINDOWS/INF/OTHER"},
      {Root + "/WINDOWS/INF/..", Root + "/WINDOWS"},
      {"/../" + Root.substr(1) + "/windows", Root + "/WINDOWS"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Machine::ResolvePath(c.Given), c.Expected) << c.Given;
  fs::remove_all(Root + "-outside");
}

TEST_F(TMachineTest, ResolvePathKeepsARelativePathRelative) {
  fs::create_directories(Root + "/WINDOWS/INF");
  fs::path before = fs::current_path();
  fs::current_path(Root);
  std::string resolved = Machine::ResolvePath("windows\\inf\\other");
  // The working folder belongs to the whole process, so it is put back before the check.
  fs::current_path(before);
  EXPECT_EQ(resolved, "WINDOWS/INF/other");
}

} // namespace
