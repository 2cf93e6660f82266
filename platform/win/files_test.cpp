/*
 * Runs the file functions on real files under Root and checks results and error codes. A test
 * mostly builds a small tree with the fixture's helpers, calls one function and compares, often
 * reading the file's state back with plain system calls. The sharing tests rest on flock: a lock
 * held through one open of a file refuses a conflicting lock through another, in the same process
 * or in a different one.
 */
#include "platform/win/files.h"

#include "platform/win/test_machine.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TFilesTest : public TFreshMachine {
protected:
  std::string Make(const std::string& relative, const std::string& content = "x") {
    std::string path = Root + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << content;
    return path;
  }
  // lstat looks at the link itself, so a link that leads nowhere still counts as existing.
  bool Exists(const std::string& relative) {
    struct stat st;
    return lstat((Root + "/" + relative).c_str(), &st) == 0;
  }
  // Names found by a search, with their attributes.
  std::vector<std::pair<std::string, DWORD>> Search(const std::string& pattern) {
    std::vector<std::pair<std::string, DWORD>> found;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
      return found;
    // FindFirstFileA has already filled data with the first entry, so it is stored before the next
    // is asked for.
    do
      found.emplace_back(data.cFileName, data.dwFileAttributes);
    while (FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return found;
  }
};

TEST_F(TFilesTest, DeleteRemovesFilesReadOnlyOnesTooAndSaysWhyItCannot) {
  Make("WINDOWS/SYSTEM/Plain.txt");
  std::string readOnly = Make("WINDOWS/SYSTEM/ro.txt");
  // Linux asks for write permission on the folder, not on the file, to unlink it, so mode 0444
  // alone does not stop the delete.
  chmod(readOnly.c_str(), 0444);
  fs::create_directories(Root + "/WINDOWS/INF");

  EXPECT_TRUE(DeleteFileA((Root + "\\windows\\system\\plain.TXT").c_str()));
  EXPECT_FALSE(Exists("WINDOWS/SYSTEM/Plain.txt"));
  EXPECT_TRUE(DeleteFileA(readOnly.c_str()));
  EXPECT_FALSE(Exists("WINDOWS/SYSTEM/ro.txt"));

  // Plain.txt was deleted above, so only the last name is missing and the error is 2; with NOWHERE
  // the folder is missing too and it is 3.
  const struct {
    std::string Name;
    DWORD Error;
  } failures[] = {
      {Root + "/WINDOWS/SYSTEM/Plain.txt", ERROR_FILE_NOT_FOUND},
      {Root + "/WINDOWS/NOWHERE/x.txt", ERROR_PATH_NOT_FOUND},
      {Root + "/WINDOWS/INF", ERROR_ACCESS_DENIED},
      {"", ERROR_INVALID_NAME},
  };
  for (const auto& f : failures) {
    // Cleared so that the error of the row before cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(DeleteFileA(f.Name.c_str())) << f.Name;
    EXPECT_EQ(GetLastError(), f.Error) << f.Name;
  }
  EXPECT_TRUE(Exists("WINDOWS/INF"));
}

TEST_F(TFilesTest, AFileHeldInUseCannotBeDeletedUntilItIsLetGo) {
  std::string module = Make("WINDOWS/SYSTEM/tarvox.DRV");
  {
    // Named in another case than on disk, so the hold must resolve names too. The delete is
    // refused even within one process because a flock lock belongs to the open file, not to the
    // process.
    TFileInUse held(Root + "/windows/system/TARVOX.drv");
    ASSERT_TRUE(held.Held());
    EXPECT_FALSE(DeleteFileA(module.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(Exists("WINDOWS/SYSTEM/tarvox.DRV"));
  }
  EXPECT_TRUE(DeleteFileA(module.c_str()));
  EXPECT_FALSE(TFileInUse(module).Held()) << "a missing file is not held";
}

TEST_F(TFilesTest, AnotherProcessHoldsAFileTheSameWay) {
  std::string file = Make("WINDOWS/SYSTEM/tarvox.bit");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TFileInUse held(file);
    char byte = held.Held() ? '1' : '0';
    // The byte tells the parent that the lock is taken; without it the delete could run before the
    // child holds the file.
    [[maybe_unused]] ssize_t n = write(ready[1], &byte, 1);
    pause();
    _exit(0);
  }
  // With the parent's copy of the write end closed, read returns 0 if the child dies before
  // writing, instead of waiting for ever.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_EQ(byte, '1');
  EXPECT_FALSE(DeleteFileA(file.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  kill(child, SIGKILL);
  // The kernel drops the lock as it closes the killed child's files; waiting for its end makes
  // sure this comes before the next delete.
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(DeleteFileA(file.c_str()));
}

TEST_F(TFilesTest, ALinkIsHeldAtItsTargetAndDeletedItself) {
  std::string target = Make("bin/tarvox95");
  std::string link = Root + "/WINDOWS/SYSTEM/tarvox95.exe";
  fs::create_directories(Root + "/WINDOWS/SYSTEM");
  fs::create_symlink(target, link);
  {
    TFileInUse running(target);
    EXPECT_FALSE(DeleteFileA(link.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  EXPECT_TRUE(DeleteFileA(link.c_str()));
  EXPECT_FALSE(Exists("WINDOWS/SYSTEM/tarvox95.exe"));
  EXPECT_TRUE(Exists("bin/tarvox95")) << "the target stays";

  fs::create_symlink(Root + "/nowhere", link);
  EXPECT_TRUE(DeleteFileA(link.c_str())) << "a link that leads nowhere goes too";
}

TEST_F(TFilesTest, TheProgramHoldsItsOwnFile) {
  HoldProgramFile();
  HoldProgramFile();
  int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // LOCK_NB matters: this process holds the shared lock itself, so a waiting request would never
  // return.
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0) << "another open of the program file is refused";
  close(fd);
}

TEST_F(TFilesTest, AttributesComeFromTheModeTheNameAndTheStoredBits) {
  std::string plain = Make("WINDOWS/a.txt");
  std::string dot = Make("WINDOWS/.hidden");
  std::string ro = Make("WINDOWS/ro.txt");
  chmod(ro.c_str(), 0444);
  EXPECT_EQ(GetFileAttributesA(plain.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(dot.c_str()), FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(GetFileAttributesA(ro.c_str()), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributesA((Root + "/windows").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA((Root + "/WINDOWS/none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // Each set must replace the one before: 0x06, then 0x21, then 0x27. The third starts from a
  // read-only file, so the stored bits must be changeable there too.
  const DWORD sets[] = {
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
          FILE_ATTRIBUTE_ARCHIVE,
  };
  for (DWORD set : sets) {
    ASSERT_TRUE(SetFileAttributesA(plain.c_str(), set)) << set;
    EXPECT_EQ(GetFileAttributesA(plain.c_str()), set);
  }
  struct stat st;
  ASSERT_EQ(stat(plain.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only takes every write permission";
  ASSERT_TRUE(SetFileAttributesA(plain.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(plain.c_str()), FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(stat(plain.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
}

TEST_F(TFilesTest, SearchFindsEveryMatchingEntryWithItsAttributesInNameOrder) {
  fs::create_directories(Root + "/WINDOWS/INF/OTHER");
  Make("WINDOWS/INF/oem3.inf");
  Make("WINDOWS/INF/OEM10.INF", "0123456789");
  std::string hidden = Make("WINDOWS/INF/oem4.inf");
  std::string ro = Make("WINDOWS/INF/oem5.inf");
  Make("WINDOWS/INF/oem6.info");
  Make("WINDOWS/INF/xoem.inf");
  fs::create_directories(Root + "/WINDOWS/INF/oemdir.inf");
  ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_READONLY));

  using TFound = std::vector<std::pair<std::string, DWORD>>;
  // oem6.info and xoem.inf stay out because the pattern must match the whole name. OEM10.INF comes
  // first because names are ordered by bytes, and 'O' (0x4F) is below 'o' (0x6F).
  EXPECT_EQ(Search(Root + "\\windows\\inf\\oem*.inf"),
            (TFound{{"OEM10.INF", FILE_ATTRIBUTE_NORMAL},
                    {"oem3.inf", FILE_ATTRIBUTE_NORMAL},
                    {"oem4.inf", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
                    {"oem5.inf", FILE_ATTRIBUTE_READONLY},
                    {"oemdir.inf", FILE_ATTRIBUTE_DIRECTORY}}));

  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA((Root + "/WINDOWS/INF/oem1?.inf").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 10u);
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
  EXPECT_FALSE(FindNextFileA(h, &data));
  EXPECT_TRUE(FindClose(h));
  EXPECT_FALSE(FindClose(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // OTHER exists but holds only "." and "..", which the pattern does not match, so the file is not
  // found; a missing folder gives a different error.
  EXPECT_EQ(FindFirstFileA((Root + "/WINDOWS/INF/OTHER/*.inf").c_str(), &data),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA((Root + "/WINDOWS/NONE/*.inf").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// A Linux name may hold what a Windows name cannot; the search leaves such
// an entry out, so that no caller takes a backslash in it for a folder.
TEST_F(TFilesTest, SearchLeavesOutNamesNoWindowsFileCanHold) {
  fs::create_directories(Root + "/d");
  Make("d/kept.inf");
  // Linux forbids only the slash and the zero byte in a name, so the first of these is a single
  // file in d and climbs nowhere.
  for (std::string bad : {"..\\..\\x.inf", "a<b", "a>b", "a:b", "a\"b", "a|b", "a?b", "a*b",
                          "tab\tname", "\x01", "\x1f"})
    Make("d/" + bad);
  std::vector<std::string> names;
  for (const auto& [name, attributes] : Search(Root + "/d/*"))
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "kept.inf"}));
}

TEST_F(TFilesTest, PatternsMatchWithoutRegardToCase) {
  fs::create_directories(Root + "/d");
  for (const char* name : {"a.inf", "B.INF", "ab.txt", "abc", "x.y.z"})
    Make(std::string("d/") + name);
  // "abc.*" finds abc though it has no dot, while "a?" finds nothing because "?" needs exactly one
  // character and no name here is an "a" with one more.
  const struct {
    const char* Pattern;
    std::vector<std::string> Names;
  } cases[] = {
      {"*.inf", {"B.INF", "a.inf"}},
      {"?.INF", {"B.INF", "a.inf"}},
      {"a*", {"a.inf", "ab.txt", "abc"}},
      {"*c", {"abc"}},
      {"abc.*", {"abc"}},
      {"*.*.z", {"x.y.z"}},
      {"a?", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    for (const auto& [name, attributes] : Search(Root + "/d/" + c.Pattern))
      if (name != "." && name != "..")
        names.push_back(name);
    EXPECT_EQ(names, c.Names) << c.Pattern;
  }
}

} // namespace
