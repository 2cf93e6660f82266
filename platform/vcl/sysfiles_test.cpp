/*
 * Checks the file functions against real files made under the fixture's Root. Make writes a file
 * and returns its path, and Found runs a whole search and returns the hits as strings. The tests
 * cover attribute filtering, names in another case or with backslashes, a file in use, line ends
 * and the error codes of names that cannot be opened.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/vcl/sysfiles.h"
#include "platform/win/test_machine.h"

namespace {

namespace fs = std::filesystem;

class SysFilesTest : public TFreshMachine {
protected:
  std::string Make(const std::string& relative, const std::string& content = "x") {
    std::string path = Root + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode keeps CR LF as written. The stream is a temporary, so the file is flushed and
    // closed before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::vector<std::string> Found(const std::string& pattern, int attr) {
    std::vector<std::string> names;
    TSearchRec F;
    // Any nonzero code ends the loop. A hit with attributes gets them appended, so a read-only
    // file appears as "oem2.inf:1".
    for (int rc = FindFirst(Root + "/" + pattern, attr, F); rc == 0; rc = FindNext(F))
      names.push_back(F.Name + (F.Attr ? ":" + std::to_string(F.Attr) : ""));
    FindClose(F);
    return names;
  }
};

TEST_F(SysFilesTest, SearchLeavesOutHiddenSystemAndFoldersUnlessAskedFor) {
  Make("INF/oem1.inf");
  chmod(Make("INF/oem2.inf").c_str(), 0444);
  ASSERT_TRUE(SetFileAttributesA(Make("INF/oem3.inf").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA(Make("INF/oem4.inf").c_str(), FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetFileAttributesA(Make("INF/oem5.inf").c_str(), FILE_ATTRIBUTE_ARCHIVE));
  fs::create_directories(Root + "/INF/oem6.inf");

  using TNames = std::vector<std::string>;
  // Read-only and archive files turn up even with attr 0, since those bits never exclude an entry.
  // The next search also differs from the disk names in case.
  EXPECT_EQ(Found("INF/oem*.inf", 0), (TNames{"oem1.inf", "oem2.inf:1", "oem5.inf:32"}));
  EXPECT_EQ(Found("inf/OEM*.INF", faReadOnly | faHidden | faSysFile | faArchive),
            (TNames{"oem1.inf", "oem2.inf:1", "oem3.inf:2", "oem4.inf:4", "oem5.inf:32"}));
  EXPECT_EQ(Found("INF/oem*.inf", faDirectory),
            (TNames{"oem1.inf", "oem2.inf:1", "oem5.inf:32", "oem6.inf:16"}));

  TSearchRec F;
  // A missing name in an existing folder and a missing folder give different errors.
  EXPECT_EQ(FindFirst(Root + "/INF/none*.inf", faAnyFile, F), int(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirst(Root + "/NONE/*.inf", faAnyFile, F), int(ERROR_PATH_NOT_FOUND));
  // Only hidden files match: the search ends without a handle left open.
  EXPECT_EQ(FindFirst(Root + "/INF/oem3.inf", 0, F), int(ERROR_NO_MORE_FILES));
  EXPECT_EQ(F.FindHandle, INVALID_HANDLE_VALUE);
}

TEST_F(SysFilesTest, FileFunctionsGoThroughTheSharingRules) {
  std::string file = Make("SYSTEM/tarvox.bit");
  EXPECT_TRUE(FileExists(Root + "\\system\\TARVOX.BIT"));
  EXPECT_FALSE(FileExists(Root + "/SYSTEM")) << "a folder is no file";
  {
    // The file counts as in use until the block ends, so the same deletion fails inside it and
    // succeeds after it.
    TFileInUse held(file);
    EXPECT_FALSE(DeleteFile(file));
  }
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(DeleteFile(file));
}

TEST_F(SysFilesTest, TextFilesReadLineByLine) {
  // Mixes CR LF, a bare LF, a blank line and a last line without an end.
  std::string path = Make("INF/oem3.inf", "[Version]\r\nSignature=x\n\nlast");
  TTextFile f(path);
  f.Reset();
  std::vector<std::string> lines;
  while (!f.Eof())
    lines.push_back(f.ReadLn());
  f.Close();
  EXPECT_EQ(lines, (std::vector<std::string>{"[Version]", "Signature=x", "", "last"}));

  TTextFile empty(Make("INF/empty.inf", ""));
  empty.Reset();
  EXPECT_TRUE(empty.Eof());
}

TEST_F(SysFilesTest, TextFilesThatCannotBeReadRaiseInOutErrors) {
  fs::create_directories(Root + "/INF/folder.inf");
  // The target is relative to the link's own folder, so the link points to itself and cannot be
  // resolved.
  fs::create_symlink("loop.inf", Root + "/INF/loop.inf");
  std::string fifo = Root + "/INF/pipe.inf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string Name;
    int Code;
  } cases[] = {
      {Root + "/INF/missing.inf", int(ERROR_FILE_NOT_FOUND)},
      {Root + "/INF/folder.inf", int(ERROR_ACCESS_DENIED)},
      {Root + "/INF/loop.inf", int(ERROR_GEN_FAILURE)},
      {fifo, int(ERROR_ACCESS_DENIED)}, // and no wait for a writer
  };
  for (const auto& c : cases) {
    TTextFile f(c.Name);
    try {
      f.Reset();
      // Reached only when Reset raised nothing; the failure is recorded and the remaining cases
      // still run.
      ADD_FAILURE() << c.Name << " opened";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, c.Code) << c.Name << ": " << e.Message();
    }
  }
  // Without a Reset there is no open stream, so reading raises whatever the name is.
  TTextFile closed(Root + "/INF/missing.inf");
  EXPECT_THROW(closed.ReadLn(), EInOutError);
}

} // namespace
