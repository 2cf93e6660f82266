// The windows and a card's removal when the layout file cannot be written:
// each close still closes and frees its window, the removal still ends the
// manager and is answered at once, the failure is shown once, after the
// message that met it, and the file stays as it was.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "manager/mixer/Ainp.h"
#include "manager/shell/Mixctrl.h"
#include "manager/shell/startup.h"
#include "manager/testing/session.h"

namespace {

namespace fs = std::filesystem;

enum class TUnwritable {
  Folder,          // a folder where the file is
  Fifo,            // a FIFO where the file is
  TemporaryFolder, // a folder at the name the rewrite goes through
  TemporaryLink,   // a symbolic link at that name
  ReadOnlyFile,    // the file read-only (0444)
  ReadOnlyWindows, // the Windows folder on a read-only mount
  FullDisk,        // the file on a file system that is full
};

const char* const Kept = "; arranged by hand\r\n[Other]\r\nkey=value\r\n";
const char* const Failure = "Tarvo 4 Manager|Unable to write to tarvoxmix.ini.";

class UnwritableLayoutTest : public ::testing::TestWithParam<TUnwritable> {
protected:
  void SetUp() override {
    TUnwritable kind = GetParam();
    // What the test mounts goes with its process.
    if ((kind == TUnwritable::ReadOnlyWindows || kind == TUnwritable::FullDisk) &&
        (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr)))
      GTEST_SKIP() << "this test cannot mount file systems: " << std::strerror(errno);
    Session = std::make_unique<TManagerSession>();
    Session->WriteLayoutFile(Kept);
    Windows = Session->Box().Path("WINDOWS");
  }
  void TearDown() override {
    for (auto it = Mounts.rbegin(); it != Mounts.rend(); ++it)
      umount2(it->c_str(), MNT_DETACH);
    Session.reset();
  }

  // Makes the layout file unwritable the given way; false when the test
  // could not.
  bool MakeUnwritable(TUnwritable kind) {
    std::string file = Windows + "/tarvoxmix.ini";
    switch (kind) {
    case TUnwritable::Folder:
      return fs::remove(file) && fs::create_directory(file);
    case TUnwritable::Fifo:
      return fs::remove(file) && mkfifo(file.c_str(), 0644) == 0;
    case TUnwritable::TemporaryFolder:
      return fs::create_directory(file + ".tmp");
    case TUnwritable::TemporaryLink:
      return symlink((Windows + "/elsewhere.ini").c_str(), (file + ".tmp").c_str()) == 0;
    case TUnwritable::ReadOnlyFile:
      return chmod(file.c_str(), 0444) == 0;
    case TUnwritable::ReadOnlyWindows:
      return Mount(Windows.c_str(), Windows, nullptr, MS_BIND, nullptr) &&
             mount(nullptr, Windows.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) ==
                 0;
    case TUnwritable::FullDisk: {
      std::string disk = Session->Box().Path("disk");
      fs::create_directory(disk);
      if (!Mount("tmpfs", disk, "tmpfs", 0, "size=64k"))
        return false;
      std::ofstream(disk + "/tarvoxmix.ini", std::ios::binary) << Kept;
      std::ofstream filler(disk + "/filler", std::ios::binary);
      std::string block(4096, 'x');
      while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
      }
      return fs::remove(file) && symlink((disk + "/tarvoxmix.ini").c_str(), file.c_str()) == 0;
    }
    }
    return false;
  }
  bool Mount(const char* source, const std::string& target, const char* type, unsigned long flags,
             const char* options) {
    if (mount(source, target.c_str(), type, flags, options) != 0)
      return false;
    Mounts.push_back(target);
    return true;
  }
  // The layout as a reader finds it: the text of a file, else what stands
  // there.
  std::string Layout() {
    std::string file = Windows + "/tarvoxmix.ini";
    if (fs::is_directory(file))
      return "(folder)";
    if (fs::is_fifo(file))
      return "(fifo)";
    return Session->LayoutFile();
  }

  std::unique_ptr<TManagerSession> Session;
  std::string Windows;
  std::vector<std::string> Mounts;
};

TEST_P(UnwritableLayoutTest, ClosesAndTheRemovalStillCompleteAndTheFailureShowsOnce) {
  TManagerSession& session = *Session;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.OpenControlWindow());
  session.Click(MixControlWnd->chkAnalogInputs);
  ASSERT_NE(frmAnalogInp, nullptr);
  ASSERT_TRUE(MakeUnwritable(GetParam())) << std::strerror(errno);
  std::string before = Layout();
  // Whether the manager had been told to end when each error showed: the
  // removal's may show only once its handler has done all it does.
  std::vector<bool> ended;
  Application->OnException = [&ended](TObject*, const std::exception& e) {
    ended.push_back(QuitRequested);
    Application->ShowException(e.what());
  };

  // Unticked, the mixer closes and goes; ticked again, it opens anew.
  TWeakRef<TForm> mixer(frmAnalogInp);
  session.Click(MixControlWnd->chkAnalogInputs);
  session.Settle();
  EXPECT_EQ(frmAnalogInp, nullptr);
  EXPECT_FALSE(mixer);
  EXPECT_EQ(session.Boxes(), std::vector<std::string>{Failure});
  session.Click(MixControlWnd->chkAnalogInputs);
  ASSERT_NE(frmAnalogInp, nullptr);
  EXPECT_TRUE(frmAnalogInp->Visible());

  // The removal is answered, closes every window and ends the manager; the
  // control window's and the mixer's failures show as one, after it has.
  TWeakRef<TMixControlWnd> control(MixControlWnd);
  TRunResult answered = session.SimAnswered({"remove", "1"});
  EXPECT_NE(answered.Out.find("answered 1"), std::string::npos) << answered.Out << answered.Err;
  EXPECT_TRUE(QuitRequested);
  EXPECT_EQ(MixControlWnd, nullptr);
  // The box comes after the handler has returned, in a message of its own,
  // which may run after the windows are gone.
  EXPECT_TRUE(
      session.WaitFor([&] { return !control && !frmAnalogInp && session.Boxes().size() >= 2; }));
  EXPECT_EQ(session.Boxes(), (std::vector<std::string>{Failure, Failure}));
  EXPECT_EQ(ended, (std::vector<bool>{false, true}));
  EXPECT_EQ(session.Dump().OpenHandles, 0);
  EXPECT_EQ(Layout(), before);
}

std::string WayName(const ::testing::TestParamInfo<TUnwritable>& info) {
  static const char* const names[] = {"Folder",        "Fifo",         "TemporaryFolder",
                                      "TemporaryLink", "ReadOnlyFile", "ReadOnlyWindows",
                                      "FullDisk"};
  return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, UnwritableLayoutTest,
                         ::testing::Values(TUnwritable::Folder, TUnwritable::Fifo,
                                           TUnwritable::TemporaryFolder, TUnwritable::TemporaryLink,
                                           TUnwritable::ReadOnlyFile, TUnwritable::ReadOnlyWindows,
                                           TUnwritable::FullDisk),
                         WayName);

} // namespace
