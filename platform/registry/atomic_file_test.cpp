/*
 * Checks WriteFileAtomically by what it leaves on disk: content, mode, attributes, links, and the
 * number of entries beside the file. The test class gives each test a folder of its own and a
 * known umask, and puts the old umask back afterwards, since it belongs to the whole process. Two
 * tests fork real processes, because the lock and the rename have to hold between processes and
 * through a kill at an arbitrary moment.
 */
#include "platform/registry/atomic_file.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "atomic-XXXXXX").string();
    // mkdtemp writes the unique ending over the six X in place, so pattern must be writable and
    // holds the real folder name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    OldMask = umask(022);
  }
  void TearDown() override {
    umask(OldMask);
    fs::remove_all(Dir);
  }
  std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  int Mode(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return int(st.st_mode & 07777);
  }
  // Counts what lies directly in Dir, a left-over temporary included; a subfolder counts as one,
  // whatever it holds.
  size_t Entries() { return size_t(std::distance(fs::directory_iterator(Dir), {})); }

  std::string Dir;
  mode_t OldMask = 022;
};

// A writer killed at any moment leaves at most one temporary file beside
// the file, and the next write takes it away.
TEST_F(AtomicFileTest, KilledWritersLeaveAtMostOneTemporary) {
  std::string path = Dir + "/tarvoxmix.ini";
  std::string content(1 << 20, 'x');
  WriteFileAtomically(path, "old");
  // The fixed seed repeats the same delays, 0 to 2999 microseconds, but where in a write each kill
  // lands still depends on scheduling.
  std::mt19937 random(7);
  for (int kill = 0; kill < 60; ++kill) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      while (true)
        WriteFileAtomically(path, content);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    ::kill(child, SIGKILL);
    int status;
    // Reaps the child, so it is certainly gone before the entries are counted.
    waitpid(child, &status, 0);
    // Two entries are the file itself and its ".tmp".
    ASSERT_LE(Entries(), 2u) << "after " << kill + 1 << " kills";
  }
  std::string now = Content(path);
  // "old" is allowed as well, since no child need have reached its rename before it was killed.
  EXPECT_TRUE(now == "old" || now == content);
  WriteFileAtomically(path, "new");
  EXPECT_EQ(Content(path), "new");
  EXPECT_EQ(Entries(), 1u);
}

// Writers of one file take turns: while they race, the file is always one
// of their contents whole, and nothing is left beside it.
TEST_F(AtomicFileTest, WritersOfOneFileTakeTurns) {
  std::string path = Dir + "/REGISTRY.REG";
  auto contentOf = [](int writer) { return std::string(100000, char('a' + writer)); };
  WriteFileAtomically(path, contentOf(0));
  std::vector<pid_t> writers;
  for (int w = 0; w < 3; ++w) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < 200; ++i)
        WriteFileAtomically(path, contentOf(w));
      // _exit keeps the child from returning into the test runner, where it would go on with the
      // parent's work.
      _exit(0);
    }
    writers.push_back(child);
  }
  for (int read = 0; read < 200; ++read) {
    std::string now = Content(path);
    // The reader takes no lock: it opens the file from before or after a rename, and one it has
    // open keeps its content when replaced.
    ASSERT_TRUE(now == contentOf(0) || now == contentOf(1) || now == contentOf(2))
        << now.size() << " bytes";
  }
  for (pid_t child : writers) {
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFileTest, KeepsTheModeOfAFileAndTheUmaskForANewOne) {
  // An existing mode wins over both the umask and the mode asked for: 0755 stays 0755 under 077.
  // Without a file the umask is taken off the request: 0755 less 027 gives 0750.
  struct TCase {
    int Existing; // -1: no file yet
    mode_t Umask;
    int Mode; // the mode asked for a new file
    int Expected;
  } cases[] = {
      {0600, 022, 0666, 0600}, {0640, 022, 0644, 0640}, {0755, 077, 0644, 0755},
      {-1, 022, 0666, 0644},   {-1, 077, 0666, 0600},   {-1, 027, 0755, 0750},
      {-1, 0, 0600, 0600},
  };
  for (const TCase& c : cases) {
    std::string path = Dir + "/system.ini";
    fs::remove(path);
    if (c.Existing >= 0) {
      std::ofstream(path) << "old";
      // Set separately, because the umask also cuts the mode of a file made by ofstream.
      chmod(path.c_str(), mode_t(c.Existing));
    }
    umask(c.Umask);
    WriteFileAtomically(path, "new", c.Mode);
    EXPECT_EQ(Content(path), "new");
    EXPECT_EQ(Mode(path), c.Expected) << std::oct << c.Existing << " " << c.Umask << " " << c.Mode;
  }
}

TEST_F(AtomicFileTest, WritesThroughSymbolicLinksToTheirTarget) {
  fs::create_directories(Dir + "/real");
  std::ofstream(Dir + "/real/REGISTRY.REG") << "old";
  chmod((Dir + "/real/REGISTRY.REG").c_str(), 0600);
  // One link is relative and the next absolute; the relative one has to be resolved against the
  // folder the link lies in.
  fs::create_symlink("real/REGISTRY.REG", Dir + "/hop");
  fs::create_symlink(Dir + "/hop", Dir + "/REGISTRY.REG");
  WriteFileAtomically(Dir + "/REGISTRY.REG", "new");
  EXPECT_TRUE(fs::is_symlink(Dir + "/REGISTRY.REG"));
  EXPECT_TRUE(fs::is_symlink(Dir + "/hop"));
  EXPECT_EQ(Content(Dir + "/real/REGISTRY.REG"), "new");
  EXPECT_EQ(Mode(Dir + "/real/REGISTRY.REG"), 0600);
  // A link whose target is not there yet makes the target.
  fs::create_symlink("real/new.ini", Dir + "/new.ini");
  WriteFileAtomically(Dir + "/new.ini", "made");
  EXPECT_TRUE(fs::is_symlink(Dir + "/new.ini"));
  EXPECT_EQ(Content(Dir + "/real/new.ini"), "made");
  // Nothing else is left in either folder.
  EXPECT_EQ(Entries(), 4u);
  // The two are REGISTRY.REG and new.ini; the temporaries were made here, beside the final
  // targets.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir + "/real"), {}), 2);
}

TEST_F(AtomicFileTest, AFailedWriteKeepsTheOldFile) {
  std::string path = Dir + "/card-config.bin";
  WriteFileAtomically(path, "old");
  EXPECT_THROW(WriteFileAtomically(Dir + "/missing/card-config.bin", "x"), std::runtime_error);
  fs::create_directory(Dir + "/folder");
  // Here the temporary can be written and only the rename over a folder fails, so the count below
  // also shows that it was removed.
  EXPECT_THROW(WriteFileAtomically(Dir + "/folder", "x"), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(Dir + "/folder"));
  EXPECT_EQ(Content(path), "old");
  EXPECT_EQ(Entries(), 2u);
}

// The file's own user attributes (the DOS attributes among them) stay with
// it; those a dead writer left on the temporary do not come along.
TEST_F(AtomicFileTest, KeepsTheUserAttributesOfTheFileAlone) {
  std::string path = Dir + "/tarvoxmix.ini";
  std::ofstream(path) << "old";
  std::ofstream(path + ".tmp") << "left over";
  auto set = [](const std::string& file, const char* name, const char* value) {
    return setxattr(file.c_str(), name, value, std::strlen(value), 0) == 0;
  };
  if (!set(path, "user.tarvox.dosattrib", "0x06"))
    GTEST_SKIP() << "the file system keeps no extended attributes";
  ASSERT_TRUE(set(path + ".tmp", "user.stale", "1"));
  WriteFileAtomically(path, "new");
  char value[16] = "";
  // The value was stored without a closing zero, hence 4 bytes; the zeroed buffer closes it for
  // the comparison.
  EXPECT_EQ(getxattr(path.c_str(), "user.tarvox.dosattrib", value, sizeof value), 4);
  EXPECT_STREQ(value, "0x06");
  EXPECT_LT(getxattr(path.c_str(), "user.stale", value, sizeof value), 0);
  EXPECT_EQ(Content(path), "new");
}

} // namespace
