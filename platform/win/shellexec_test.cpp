/*
 * Starts real programs through ShellExecuteA and ShellExecuteExA and checks what arrived in them.
 * MakeProgram writes a script, Start runs it, and WaitForReport picks up the file the script
 * leaves in the machine's root, then removes it for the next start. Since children run on their
 * own, the tests poll in steps of a millisecond, up to 10000 times, rather than expect a result at
 * once. The last tests follow a child's end, through /proc and through its process handle.
 */
#include "platform/win/shellexec.h"

#include "platform/win/kernel.h"
#include "platform/win/machine.h"
#include "platform/win/test_machine.h"
#include "platform/win/wow32.h"

#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test program is a script that reports how it was started: its path,
// its argument count, its first argument and its working folder, one a line,
// into the file "ran" of the machine's root.
class TShellExecuteTest : public TFreshMachine {
protected:
  // The base class comes first, since SystemDir depends on the root in force.
  void SetUp() override {
    TFreshMachine::SetUp();
    fs::create_directories(Machine::SystemDir());
  }

  // The script writes to "ran.tmp" and renames it when done, so a reader that sees "ran" sees the
  // whole report. The name is built into the script, so the root's path must not contain a single
  // quote.
  std::string MakeProgram(const std::string& path) {
    std::ofstream(path) << "#!/bin/sh\n"
                        << "{ printf '%s\\n' \"$0\" \"$#\" \"$1\"; pwd -P; } > '" << Ran()
                        << ".tmp' && mv '" << Ran() << ".tmp' '" << Ran() << "'\n";
    chmod(path.c_str(), 0755);
    return path;
  }

  std::string Ran() const { return Root + "/ran"; }

  // The report of the program started last; empty when none came.
  std::vector<std::string> WaitForReport() {
    // Gives up after 10000 steps; the file then cannot be read and the result is empty.
    for (int waited = 0; !fs::exists(Ran()) && waited < 10000; ++waited)
      Sleep(1);
    std::ifstream in(Ran());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    // Removed so that the next call waits for a new report and does not take this one again.
    fs::remove(Ran());
    return lines;
  }

  // By default no parameters, no verb and an empty start folder, which leaves the child in the
  // caller's working folder.
  static int Start(const char* file, const char* params = nullptr, const char* verb = nullptr,
                   const char* dir = "") {
    return int(ShellExecuteA(HWND(0), verb, file, params, dir, SW_SHOWDEFAULT));
  }
};

TEST_F(TShellExecuteTest, FindsProgramsWithoutRegardToCaseOrExe) {
  struct TCase {
    const char* File;
    const char* Asked;
  };
  // The rows have the ".exe" only in the file, only in the request, in both or in neither, with
  // differing case. "RUNDLL", for instance, is also tried as "RUNDLL.exe", which equals
  // "rundll.exe" but for case.
  const TCase cases[] = {
      {"rundll", "rundll.exe"}, {"RunDll.EXE", "rundll.exe"},
      {"rundll.exe", "RUNDLL"}, {"Tool.EXE", "tool"},
      {"tool", "TOOL"},
  };
  for (const TCase& c : cases) {
    // Emptied for each case, or a program from an earlier row could be the one found.
    fs::remove_all(Machine::SystemDir());
    fs::create_directories(Machine::SystemDir());
    std::string path = MakeProgram(Machine::SystemDir() + "/" + c.File);
    ASSERT_GT(Start(c.Asked, "x"), 32) << c.Asked;
    std::vector<std::string> report = WaitForReport();
    ASSERT_FALSE(report.empty()) << c.Asked;
    // The path is spelt as the entry on disk and not as it was asked for.
    EXPECT_EQ(report[0], path) << c.Asked;
  }
}

TEST_F(TShellExecuteTest, TheSystemDirectoryComesBeforeTheProgramsFolder) {
  // wow16poke lies beside this test program; a program of that name in the
  // system directory is found first.
  DWORD flag = WOWGlobalAllocLock16(GMEM_ZEROINIT, 4, nullptr);
  // It differs in case and lacks the ".exe", so it matches only loosely. It still wins over the
  // exact name beside the test, because the system directory is searched in full before the other
  // folder is looked at.
  std::string impostor = MakeProgram(Machine::SystemDir() + "/WOW16POKE");
  ASSERT_GT(Start("wow16poke.exe", "$00970000"), 32);
  std::vector<std::string> report = WaitForReport();
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report[0], impostor);

  fs::remove(impostor);
  ASSERT_GT(Start("Wow16Poke.EXE", "$00970000"), 32);
  // Volatile because another process changes the value; the loop below has to read the memory each
  // time.
  const auto* value = static_cast<const volatile uint32_t*>(WOWGetVDMPointer(flag, 4, TRUE));
  for (int waited = 0; *value == 0 && waited < 10000; ++waited)
    Sleep(1);
  EXPECT_EQ(*value, 1u) << "the real wow16poke ran";
}

TEST_F(TShellExecuteTest, ParametersArriveAsOneArgumentWithoutAShell) {
  MakeProgram(Machine::SystemDir() + "/rundll");
  struct TCase {
    const char* Params;
    const char* Count;
    const char* First;
  };
  // Quotes, backticks, the star and the closing space would not survive a shell unchanged. Empty
  // and null parameters both mean no argument at all, hence the count "0" and not one empty
  // argument.
  const TCase cases[] = {
      {"tarvox.DRV,DriverConfig getconfig $1F270000 #1F1F0000", "1",
       "tarvox.DRV,DriverConfig getconfig $1F270000 #1F1F0000"},
      {"it's \"quoted\"; `echo no` * ", "1", "it's \"quoted\"; `echo no` * "},
      {"", "0", ""},
      {nullptr, "0", ""},
  };
  for (const TCase& c : cases) {
    ASSERT_GT(Start("rundll.exe", c.Params, "open"), 32);
    std::vector<std::string> report = WaitForReport();
    // Holds without an argument too, as the script then prints an empty line for it.
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(report[1], c.Count) << report[2];
    EXPECT_EQ(report[2], c.First);
  }
}

TEST_F(TShellExecuteTest, AnAbsolutePathAndAStartFolderAreUsed) {
  std::string program = MakeProgram(Root + "/elsewhere");
  fs::create_directories(Root + "/WINDOWS/INF");
  // The start folder is given the Windows way, so it has to pass through ResolvePath before the
  // child can enter it.
  ASSERT_GT(Start(program.c_str(), "x", nullptr, (Root + "\\windows\\inf").c_str()), 32);
  std::vector<std::string> report = WaitForReport();
  ASSERT_EQ(report.size(), 4u);
  EXPECT_EQ(report[0], program);
  // The script's "pwd -P" follows symbolic links, so the expected path must have them resolved as
  // well.
  EXPECT_EQ(report[3], fs::canonical(Root + "/WINDOWS/INF").string());
}

TEST_F(TShellExecuteTest, FailuresGiveTheShellsErrorCodes) {
  MakeProgram(Machine::SystemDir() + "/rundll");
  // Written without the right to execute, so starting it fails with EACCES and gives
  // SE_ERR_ACCESSDENIED.
  std::ofstream(Machine::SystemDir() + "/readme.txt") << "plain text\n";
  // May be executed but has no format the system knows, which ends in the default branch as
  // ERROR_BAD_FORMAT.
  std::ofstream(Machine::SystemDir() + "/broken.exe") << "neither a program nor a script\n";
  chmod((Machine::SystemDir() + "/broken.exe").c_str(), 0755);
  // The search accepts any entry of the right name, even a folder; it is the start that then fails
  // with EACCES.
  fs::create_directories(Machine::SystemDir() + "/folder.exe");
  // These strings are named variables because the table keeps only pointers into them.
  std::string missing = Root + "/missing";
  std::string missingFolder = Root + "/nofolder/program";
  std::string start = Root + "/nofolder";

  struct TCase {
    const char* Verb;
    const char* File;
    const char* Dir;
    int Expected;
  };
  // A relative name with a folder in it is refused without a search. The two missing absolute
  // paths both fail with ENOENT: Root exists, so the first is a missing file, while "nofolder"
  // does not, so the second is a missing path.
  const TCase cases[] = {
      {"print", "rundll.exe", "", SE_ERR_NOASSOC},
      {"edit", "rundll.exe", "", SE_ERR_NOASSOC},
      {nullptr, "nosuch.exe", "", SE_ERR_FNF},
      {nullptr, nullptr, "", SE_ERR_FNF},
      {nullptr, "", "", SE_ERR_FNF},
      {nullptr, "system\\rundll.exe", "", SE_ERR_FNF},
      {nullptr, missing.c_str(), "", SE_ERR_FNF},
      {nullptr, missingFolder.c_str(), "", SE_ERR_PNF},
      {nullptr, "rundll.exe", start.c_str(), SE_ERR_PNF},
      {nullptr, "readme.txt", "", SE_ERR_ACCESSDENIED},
      {nullptr, "folder", "", SE_ERR_ACCESSDENIED},
      {nullptr, "broken", "", ERROR_BAD_FORMAT},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Start(c.File, "x", c.Verb, c.Dir), c.Expected) << (c.File ? c.File : "(null)");
  EXPECT_FALSE(fs::exists(Ran())) << "nothing was started";
}

// The children of this process that have not been reaped yet.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  while (const dirent* e = proc ? readdir(proc) : nullptr) {
    // Entries of /proc that are no processes, and processes that end meanwhile, yield no usable
    // line and are passed over.
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
      continue;
    // The program's name stands in parentheses and may itself hold spaces or ")", so the fields
    // are counted from the last one. "12 (a) b) S 7" leaves "S 7": state S, parent 7.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid())
      children.push_back(std::stoi(e->d_name));
  }
  if (proc)
    closedir(proc);
  return children;
}

TEST_F(TShellExecuteTest, EndedChildrenLeaveNoZombies) {
  MakeProgram(Machine::SystemDir() + "/rundll");
  for (int i = 0; i < 3; ++i) {
    ASSERT_GT(Start("rundll.exe"), 32);
    ASSERT_FALSE(WaitForReport().empty());
  }
  // A report comes before its script has ended, and the reaping happens on another thread, so the
  // children may take a moment to vanish.
  for (int waited = 0; !Children().empty() && waited < 10000; ++waited)
    Sleep(1);
  EXPECT_TRUE(Children().empty());
}

TEST_F(TShellExecuteTest, ProcessHandleTellsWhenTheProgramHasEnded) {
  // A program that runs until the test lets it end, with exit code 3.
  std::string go = Root + "/go";
  std::string program = Machine::SystemDir() + "/rundll";
  std::ofstream(program) << "#!/bin/sh\nwhile [ ! -e '" << go
                         << "' ]; do sleep 0.01; done\nexit 3\n";
  chmod(program.c_str(), 0755);
  SHELLEXECUTEINFOA info{};
  // ShellExecuteExA refuses the structure when this is not its exact size.
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = "rundll.exe";
  info.lpParameters = "tarvox.DRV,DriverConfig";
  ASSERT_TRUE(ShellExecuteExA(&info));
  EXPECT_GT(uint32_t(info.hInstApp), 32u);
  ASSERT_NE(info.hProcess, HANDLE(0));
  DWORD code = 0;
  // A timeout of 0 takes one look without sleeping; the script is still waiting for the file "go".
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // Creating the file is what lets the script leave its loop.
  std::ofstream(go) << "";
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  // The wait has already reaped the child, so the code comes from the table; it stays available
  // until the handle is closed.
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_TRUE(CloseHandle(info.hProcess));
  // The first call removed the handle, so it is unknown both here and to the wait that follows.
  EXPECT_FALSE(CloseHandle(info.hProcess));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_FAILED);

  // Without asking for the process, and for a program that is not there.
  info.fMask = 0;
  // "go" still exists, so this program ends by itself. The old handle in info must be overwritten
  // with 0.
  ASSERT_TRUE(ShellExecuteExA(&info));
  EXPECT_EQ(info.hProcess, HANDLE(0));
  info.lpFile = "missing.exe";
  EXPECT_FALSE(ShellExecuteExA(&info));
  // The call returns only FALSE; the reason is left in hInstApp.
  EXPECT_EQ(int(info.hInstApp), SE_ERR_FNF);
  info.cbSize = 4;
  EXPECT_FALSE(ShellExecuteExA(&info));
}

} // namespace
