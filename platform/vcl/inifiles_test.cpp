/*
 * Runs both ini classes against a real file under the test machine's Windows directory. The
 * fixture makes that directory and reads or replaces the file's raw bytes, so that tests can check
 * what reached the disk apart from what the classes report. The cases cover round trips, text that
 * is no number, caching with deferred writes, and writes that fail.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "platform/vcl/inifiles.h"
#include "platform/win/test_machine.h"

namespace {

class IniFileTest : public TFreshMachine {
protected:
  void SetUp() override {
    TFreshMachine::SetUp();
    // Without this directory writes fail, which a later test brings about by removing it.
    std::filesystem::create_directories(Root + "/WINDOWS");
  }
  // Read in binary mode so that the comparisons see the exact line ends.
  std::string Content() {
    std::ifstream in(Root + "/WINDOWS/tarvoxmix.ini", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void Put(const std::string& content) {
    std::ofstream(Root + "/WINDOWS/tarvoxmix.ini", std::ios::binary) << content;
  }
};

TEST_F(IniFileTest, ValuesRoundTripThroughTheFile) {
  TIniFile ini("tarvoxmix.ini");
  ini.WriteBool("Tarvo 4-M Inputs", "pnChecks", true);
  ini.WriteInteger("Tarvo 4-M Inputs", "Top", -12);
  // Longer than the first buffer of 2048, so reading it back whole proves that ReadString grows
  // its buffer.
  ini.WriteString("Tarvo 4-M Inputs", "Text", std::string(3000, 'x'));
  // The file, section and key names are given in another case here, and must still find the same
  // values.
  TIniFile again("TARVOXMIX.INI");
  EXPECT_TRUE(again.ReadBool("tarvo 4-m inputs", "PNCHECKS", false));
  EXPECT_EQ(again.ReadInteger("Tarvo 4-M Inputs", "Top", 0), -12);
  EXPECT_EQ(again.ReadString("Tarvo 4-M Inputs", "Text", "").size(), 3000u);
  EXPECT_EQ(again.ReadSection("Tarvo 4-M Inputs"),
            (std::vector<std::string>{"pnChecks", "Top", "Text"}));
  EXPECT_TRUE(again.ValueExists("Tarvo 4-M Inputs", "top"));
  again.DeleteKey("Tarvo 4-M Inputs", "Top");
  EXPECT_FALSE(again.ValueExists("Tarvo 4-M Inputs", "Top"));
  again.EraseSection("Tarvo 4-M Inputs");
  EXPECT_FALSE(again.SectionExists("Tarvo 4-M Inputs"));
}

TEST_F(IniFileTest, NumbersThatAreNoNumbersReadAsTheDefault) {
  TIniFile ini("tarvoxmix.ini");
  struct TCase {
    const char* Stored;
    // "$1F" is 1 * 16 + 15 = 31, while "1.5" is no integer and falls back to 99.
    int Read;
  } cases[] = {{"12", 12}, {"$1F", 31}, {"0x10", 16}, {"abc", 99}, {"", 99}, {"1.5", 99}};
  for (const TCase& c : cases) {
    ini.WriteString("S", "Top", c.Stored);
    EXPECT_EQ(ini.ReadInteger("S", "Top", 99), c.Read) << c.Stored;
  }
  ini.WriteString("S", "Hints", "2");
  EXPECT_TRUE(ini.ReadBool("S", "Hints", false));
  ini.WriteString("S", "Hints", "no");
  EXPECT_FALSE(ini.ReadBool("S", "Hints", false));
  EXPECT_TRUE(ini.ReadBool("S", "Missing", true));
}

TEST_F(IniFileTest, AFileThatCannotBeWrittenRaises) {
  std::filesystem::remove_all(Root + "/WINDOWS");
  TIniFile ini("tarvoxmix.ini");
  EXPECT_THROW(ini.WriteBool("S", "k", true), EIniFileException);
  EXPECT_EQ(ini.ReadString("S", "k", "none"), "none");
}

// A section is read once: what others write to it afterwards does not
// reach the reader. What it writes goes in at the update, in one rewrite of
// the file as it is then, beside what others wrote meanwhile.
TEST_F(IniFileTest, AMemoryFileReadsASectionOnceAndWritesOnce) {
  Put("[S]\r\na=1\r\nb=x\r\n[T]\r\nc=3\r\n");
  TMemIniFile ini("tarvoxmix.ini");
  EXPECT_EQ(ini.ReadInteger("s", "A", 0), 1);
  TIniFile("tarvoxmix.ini").WriteString("S", "b", "2");
  TIniFile("tarvoxmix.ini").WriteString("T", "c", "4");
  EXPECT_EQ(ini.ReadInteger("S", "b", 9), 9); // as first read: no number
  EXPECT_EQ(ini.ReadInteger("T", "c", 0), 4); // read now, the first time
  // Both writes stay in memory: the read below already sees a as false, while the file still holds
  // a=1.
  ini.WriteBool("S", "a", false);
  ini.WriteInteger("U", "d", -5);
  EXPECT_FALSE(ini.ReadBool("S", "a", true));
  EXPECT_EQ(Content(), "[S]\r\na=1\r\nb=2\r\n[T]\r\nc=4\r\n");
  ini.UpdateFile();
  // Only a changes within [S]; b=2 and c=4, written by the other object, survive, and the new
  // section [U] is added at the end.
  EXPECT_EQ(Content(), "[S]\r\na=0\r\nb=2\r\n[T]\r\nc=4\r\n\r\n[U]\r\nd=-5\r\n");
  // The update dropped the cached "x", so b is read anew as 2 instead of falling back to 9.
  EXPECT_EQ(ini.ReadInteger("S", "b", 9), 2);
}

TEST_F(IniFileTest, AMemoryFileThatCannotBeUpdatedRaisesAndKeepsTheFile) {
  // The section line adds five bytes to the filler, which puts the file just over the limit.
  std::string big = "[S]\r\n" + std::string(MaxProfileFileSize, ';');
  Put(big);
  TMemIniFile ini("tarvoxmix.ini");
  // The default is given with a trailing blank and comes back without it.
  EXPECT_EQ(ini.ReadString("S", "k", "none "), "none");
  ini.WriteString("S", "k", "v");
  try {
    ini.UpdateFile();
    ADD_FAILURE() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_STREQ(e.what(), "Unable to write to tarvoxmix.ini: a profile file holds at most 64 KB");
  }
  EXPECT_TRUE(Content() == big);
  std::filesystem::remove(Root + "/WINDOWS/tarvoxmix.ini");
  // A directory under the file's name makes the write fail in another way. The second update can
  // throw only because the first failure left the value pending; with an empty list it would
  // return early.
  std::filesystem::create_directory(Root + "/WINDOWS/tarvoxmix.ini");
  EXPECT_THROW(ini.UpdateFile(), EIniFileException);
  EXPECT_TRUE(std::filesystem::is_directory(Root + "/WINDOWS/tarvoxmix.ini"));
}

} // namespace
