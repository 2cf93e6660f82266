#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/profile/profileapi.h"
#include "platform/win/files.h"
#include "platform/win/test_machine.h"

namespace {

class ProfileTest : public TFreshMachine {
protected:
  void SetUp() override {
    TFreshMachine::SetUp();
    Windows = Root + "/WINDOWS";
    std::filesystem::create_directories(Windows);
  }
  void Put(const std::string& name, const std::string& content) {
    std::ofstream(Windows + "/" + name, std::ios::binary) << content;
  }
  std::string Content(const std::string& name) {
    std::ifstream in(Windows + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string Get(const char* section, const char* key, const char* def = "none") {
    char buffer[256];
    GetPrivateProfileStringA(section, key, def, buffer, sizeof buffer, "tarvoxmix.ini");
    return buffer;
  }
  std::vector<std::string> List(const char* section, DWORD size = 256, DWORD* result = nullptr) {
    std::vector<char> buffer(size);
    DWORD n = GetPrivateProfileStringA(section, nullptr, "", buffer.data(), size, "tarvoxmix.ini");
    if (result)
      *result = n;
    std::vector<std::string> names;
    for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1)
      names.push_back(p);
    return names;
  }
  std::string Windows;
};

TEST_F(ProfileTest, ValuesAreFoundWithoutRegardToCase) {
  Put("TARVOXMIX.INI", "; layout\r\n[Tarvo 4-M Inputs]\r\n  pnChecks = 1 \r\nTop=\"12\"\r\n"
                       "pnchecks=0\r\n\r\n[Other]\r\nTop=5\r\n");
  EXPECT_EQ(Get("tarvo 4-m inputs", "PNCHECKS"), "1"); // the first of equal keys
  EXPECT_EQ(Get("Tarvo 4-M Inputs", "Top"), "12");
  EXPECT_EQ(Get("Tarvo 4-M Inputs", "Left"), "none");
  EXPECT_EQ(Get("Tarvo 4-M Inputs", "Left", "7  "), "7");
  EXPECT_EQ(Get("Missing", "Top", nullptr), "");
  EXPECT_EQ(List("Tarvo 4-M Inputs"), (std::vector<std::string>{"pnChecks", "Top", "pnchecks"}));
  EXPECT_EQ(List(nullptr), (std::vector<std::string>{"Tarvo 4-M Inputs", "Other"}));
  char small[4];
  EXPECT_EQ(GetPrivateProfileStringA("Other", "Top", "", small, 2, "tarvoxmix.ini"), 1u);
  EXPECT_STREQ(small, "5");
  DWORD n;
  EXPECT_EQ(List(nullptr, 12, &n), (std::vector<std::string>{"Tarvo 4-M "}));
  EXPECT_EQ(n, 10u);
}

TEST_F(ProfileTest, WritesChangeOnlyTheirLine) {
  Put("tarvoxmix.ini", "; layout\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  EXPECT_TRUE(WritePrivateProfileStringA("a", "X", "3", "tarvoxmix.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("A", "z", "4", "tarvoxmix.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("C", "Hints", "1", "tarvoxmix.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("B", "y", nullptr, "tarvoxmix.ini"));
  EXPECT_EQ(Content("tarvoxmix.ini"),
            "; layout\r\n[A]\r\nx=3\r\nz=4\r\n\r\n[B]\r\n\r\n[C]\r\nHints=1\r\n");
  EXPECT_TRUE(WritePrivateProfileStringA("B", nullptr, nullptr, "tarvoxmix.ini"));
  EXPECT_EQ(Content("tarvoxmix.ini"), "; layout\r\n[A]\r\nx=3\r\nz=4\r\n\r\n[C]\r\nHints=1\r\n");
  // A key or a section given twice goes whole, so that what is deleted
  // cannot be read after.
  Put("tarvoxmix.ini", "[A]\r\nx=1\r\nX=2\r\n[a]\r\nx=3\r\n[B]\r\ny=1\r\n[b]\r\ny=2\r\n");
  EXPECT_TRUE(WritePrivateProfileStringA("A", "x", nullptr, "tarvoxmix.ini"));
  EXPECT_EQ(Get("A", "x"), "none");
  EXPECT_TRUE(WritePrivateProfileStringA("B", nullptr, nullptr, "tarvoxmix.ini"));
  EXPECT_EQ(Get("B", "y"), "none");
  EXPECT_EQ(Content("tarvoxmix.ini"), "[A]\r\n[a]\r\nx=3\r\n");
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Windows),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(ProfileTest, NewFileKeepsItsSectionsApartAndFileNamesResolve) {
  EXPECT_TRUE(
      WritePrivateProfileStringA("Tarvo 4 Midi  Manager", "chkAnalogInputs", "1", "tarvoxmix.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("Tarvo 4-M Inputs", "Top", "0", "TarvoxMix.INI"));
  EXPECT_EQ(Content("tarvoxmix.ini"),
            "[Tarvo 4 Midi  Manager]\r\nchkAnalogInputs=1\r\n\r\n[Tarvo 4-M Inputs]\r\nTop=0\r\n");
  std::string other = Root + "/elsewhere.ini";
  EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", other.c_str()));
  EXPECT_TRUE(std::filesystem::exists(other));
  // A file with bare line feeds keeps them.
  Put("unix.ini", "[S]\nk=v\n");
  EXPECT_TRUE(WritePrivateProfileStringA("S", "k2", "w", "unix.ini"));
  EXPECT_EQ(Content("unix.ini"), "[S]\nk=v\nk2=w\n");
}

TEST_F(ProfileTest, WhatWouldBreakTheFileIsRefusedAndLosesNothing) {
  Put("tarvoxmix.ini", "[A]\r\nx=1\r\n");
  struct TCase {
    const char *Section, *Key, *Value;
  } cases[] = {{"A", "x", "1\r\n[B]"},
               {"A]", "x", "1"},
               {"A", "x=y", "1"},
               {"A", "x\n", "1"},
               {nullptr, "x", "1"}};
  for (const TCase& c : cases)
    EXPECT_FALSE(WritePrivateProfileStringA(c.Section, c.Key, c.Value, "tarvoxmix.ini"))
        << (c.Key ? c.Key : "");
  EXPECT_EQ(Content("tarvoxmix.ini"), "[A]\r\nx=1\r\n");
  // A Windows directory that is not there cannot be written to.
  std::filesystem::remove_all(Windows);
  EXPECT_FALSE(WritePrivateProfileStringA("A", "x", "1", "tarvoxmix.ini"));
  EXPECT_EQ(Get("A", "x"), "none");
}

// Line ends are CR LF, LF or a lone CR, each line keeping its own; a write
// changes only the lines it must, and what it reports as done reads back.
TEST_F(ProfileTest, LineEndsOfEveryKindAreKeptAndWritesReadBack) {
  struct TCase {
    const char* Before;
    const char *Section, *Key, *Value;
    const char* After;
  } cases[] = {
      // A section line ended by CR, an empty CR line, no final line end.
      {"\n[s\r\r", "S", "K", "value 1", "\n[s\rK=value 1\n\r"},
      // CR alone ends lines.
      {"[S]\rk=v\r", "S", "k2", "w", "[S]\rk=v\rk2=w\r"},
      {"[S]\rk=v\r", "S", "k", "x", "[S]\rk=x\r"},
      // CR CR LF is an empty CR line ended by CR LF; lines not written keep
      // their bytes.
      {"[A]\r\r\nx=1\r\r\n[B]\r\ny=2\r\n", "B", "y", "3", "[A]\r\r\nx=1\r\r\n[B]\r\ny=3\r\n"},
      // No line end at the end: a changed last line keeps none, a line
      // added after it gives it one.
      {"[S]\r\nk=v", "S", "k", "w", "[S]\r\nk=w"},
      {"[S]\r\nk=v", "S", "k2", "w", "[S]\r\nk=v\r\nk2=w\r\n"},
      {"[S]\nk=v", "T", "k", "w", "[S]\nk=v\n\n[T]\nk=w\n"},
      // New lines take the file's first line end.
      {"[S]\nk=v\r\n", "T", "k", "w", "[S]\nk=v\r\n\n[T]\nk=w\n"},
      // Names are matched without their surrounding blanks.
      {"[S]\r\nk=v\r\n", " S ", " k ", "w", "[S]\r\nk=w\r\n"},
      {"", "S ", "k", "v", "[S ]\r\nk=v\r\n"},
  };
  for (const TCase& c : cases) {
    Put("tarvoxmix.ini", c.Before);
    EXPECT_TRUE(WritePrivateProfileStringA(c.Section, c.Key, c.Value, "tarvoxmix.ini")) << c.Before;
    EXPECT_EQ(Content("tarvoxmix.ini"), c.After) << c.Before;
    EXPECT_EQ(Get(c.Section, c.Key), c.Value) << c.Before;
  }
  // A key that would read as a comment or a section cannot be written.
  Put("tarvoxmix.ini", "[S]\r\n");
  for (const char* key : {";k", " [k", "["})
    EXPECT_FALSE(WritePrivateProfileStringA("S", key, "v", "tarvoxmix.ini")) << key;
  EXPECT_EQ(Content("tarvoxmix.ini"), "[S]\r\n");
}

TEST_F(ProfileTest, AFileThatCannotBeReadIsNotWrittenOver) {
  Put("tarvoxmix.ini", "[S]\r\nk=v\r\n");
  std::filesystem::create_directory(Windows + "/folder.ini");
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "w", "folder.ini"));
  EXPECT_TRUE(std::filesystem::is_directory(Windows + "/folder.ini"));
  if (geteuid() != 0) {
    std::filesystem::permissions(Windows + "/tarvoxmix.ini", std::filesystem::perms::none);
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k2", "w", "tarvoxmix.ini"));
    std::filesystem::permissions(Windows + "/tarvoxmix.ini", std::filesystem::perms::owner_read);
    EXPECT_EQ(Content("tarvoxmix.ini"), "[S]\r\nk=v\r\n");
  }
}

// Several keys go in as single writes would put them, in one rewrite;
// one that would break the file stops them all.
TEST_F(ProfileTest, KeysWrittenTogetherLandAsSingleWritesWould) {
  const std::string before = "; layout\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n";
  const std::vector<TProfileKey> keys = {
      {"a", "X", "3"}, {"A", "z", "4"}, {"C", "Hints", "1"}, {"B", " y ", "5"}, {"A", "z", "6"}};
  Put("one.ini", before);
  for (const TProfileKey& k : keys)
    ASSERT_TRUE(
        WritePrivateProfileStringA(k.Section.c_str(), k.Key.c_str(), k.Value.c_str(), "one.ini"));
  Put("tarvoxmix.ini", before);
  EXPECT_TRUE(WritePrivateProfileKeys(keys, "tarvoxmix.ini"));
  EXPECT_EQ(Content("tarvoxmix.ini"), Content("one.ini"));

  Put("tarvoxmix.ini", before);
  EXPECT_FALSE(WritePrivateProfileKeys({{"A", "x", "7"}, {"B", "y=", "8"}}, "tarvoxmix.ini"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Content("tarvoxmix.ini"), before);
  EXPECT_TRUE(WritePrivateProfileKeys({}, "new.ini"));
  EXPECT_FALSE(std::filesystem::exists(Windows + "/new.ini"));
}

// Windows reads these files up to 64 KB: a larger one reads as empty and is
// not written, and no write makes one; the file stays as it was.
TEST_F(ProfileTest, AFileOverItsSizeIsRefusedAndKept) {
  std::string big = "[S]\r\nk=v\r\n" + std::string(MaxProfileFileSize, ';');
  Put("tarvoxmix.ini", big);
  EXPECT_EQ(Get("S", "k"), "none");
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "w", "tarvoxmix.ini"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
  EXPECT_TRUE(Content("tarvoxmix.ini") == big);

  std::string full = "[S]\r\nk=" + std::string(MaxProfileFileSize - 9, 'v') + "\r\n";
  ASSERT_EQ(full.size(), MaxProfileFileSize);
  Put("tarvoxmix.ini", full);
  EXPECT_EQ(Get("S", "k").size(), 255u);
  EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "w", "tarvoxmix.ini"));
  EXPECT_FALSE(
      WritePrivateProfileKeys({{"S", "k", std::string(MaxProfileFileSize, 'x')}}, "tarvoxmix.ini"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(Content("tarvoxmix.ini"), "[S]\r\nk=w\r\n");
}

// A rewrite keeps what the file's attributes are; a read-only file is not
// written, whoever writes.
TEST_F(ProfileTest, WritesKeepTheFilesAttributesAndSpareReadOnlyOnes) {
  std::string path = Windows + "/tarvoxmix.ini";
  Put("tarvoxmix.ini", "[S]\r\nk=v\r\n");
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  if (!SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
    GTEST_SKIP() << "the file system keeps no extended attributes";
  EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "w", "tarvoxmix.ini"));
  EXPECT_TRUE(WritePrivateProfileKeys({{"S", "k2", "x"}}, "tarvoxmix.ini"));
  EXPECT_EQ(Content("tarvoxmix.ini"), "[S]\r\nk=w\r\nk2=x\r\n");
  EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));

  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "y", "tarvoxmix.ini"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(WritePrivateProfileKeys({{"S", "k", "y"}}, "tarvoxmix.ini"));
  EXPECT_EQ(Content("tarvoxmix.ini"), "[S]\r\nk=w\r\nk2=x\r\n");
  EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_READONLY);
}

} // namespace
