/*
 * Exercises the registry store from the outside: text is parsed, looked up, edited and written
 * back, and the results are compared with literal expectations. Each test builds its own registry,
 * and the ones that need the disk work in a fresh temporary folder or on paths that are only read,
 * so no test depends on another. Refusals are checked by the exact or leading text of the
 * exception, which makes the wording and line numbers of errors part of what is tested.
 */
#include "platform/registry/registry_file.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Two layers of escaping meet here: four backslashes in this literal are two in the file and one
// in the value. The last two keys hold no values, so they exist only through their bracketed
// lines.
constexpr const char* Sample =
    "REGEDIT4\n"
    "\n"
    "; a comment\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Run]\n"
    "\"tarvoxManager\"=\"C:\\\\WINDOWS\\\\tarvox95.exe \\\"quoted\\\"\"\n"
    "\"Count\"=dword:0000002a\n"
    "@=\"default\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Run\\Sub]\n"
    "\n"
    "[HKEY_CURRENT_USER\\Empty]\n";

TEST(RegistryFile, ParsesValuesAndLooksUpWithoutCase) {
  TRegistryFile reg = TRegistryFile::Parse(Sample, "sample.reg");
  EXPECT_EQ(reg.ReadString("hkey_local_machine\\SOFTWARE\\run", "TARVOXMANAGER"),
            "C:\\WINDOWS\\tarvox95.exe \"quoted\"");
  // Hexadecimal 0000002a is 2 * 16 + 10 = 42.
  EXPECT_EQ(reg.ReadDword("HKEY_LOCAL_MACHINE\\Software\\Run", "count"), 42u);
  EXPECT_EQ(reg.ReadString("HKEY_LOCAL_MACHINE\\Software\\Run", ""), "default");
  // Count exists but is a dword. Reading it as a string finds nothing rather than converting the
  // number.
  EXPECT_EQ(reg.ReadString("HKEY_LOCAL_MACHINE\\Software\\Run", "Count"), std::nullopt);
  EXPECT_TRUE(reg.KeyExists("HKEY_CURRENT_USER\\empty"));
  EXPECT_EQ(reg.SubKeyNames("HKEY_LOCAL_MACHINE\\Software\\Run"), std::vector<std::string>{"Sub"});
}

TEST(RegistryFile, SaveAndLoadGiveTheSameRegistry) {
  std::string dir = std::filesystem::temp_directory_path() / "regtest-XXXXXX";
  // mkdtemp writes the chosen name over the six X characters in place, so it needs the string's
  // own buffer, and dir holds the real folder name afterwards.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string path = dir + "/REGISTRY.REG";

  TRegistryFile reg = TRegistryFile::Parse(Sample, "sample.reg");
  // Three things at once: the write creates CLSID, {1} and InprocServer32, the empty name must
  // come out as @, and the backslash must be escaped on the way out and restored on the way in.
  ASSERT_TRUE(reg.WriteString("HKEY_CLASSES_ROOT\\CLSID\\{1}\\InprocServer32", "", "a\\b"));
  // Replaces the sample's 42 with the largest dword, which needs all eight hexadecimal digits and
  // must not turn negative or be cut.
  ASSERT_TRUE(reg.WriteDword("HKEY_LOCAL_MACHINE\\Software\\Run", "Count", 0xFFFFFFFFu));
  reg.Save(path);
  TRegistryFile again = TRegistryFile::Load(path);
  // Comparing the whole text also covers the order of keys and values and the spelling of names,
  // which the lookups below would not notice.
  EXPECT_EQ(again.Text(), reg.Text());
  EXPECT_EQ(again.ReadDword("HKEY_LOCAL_MACHINE\\Software\\Run", "Count"), 0xFFFFFFFFu);
  EXPECT_EQ(again.ReadString("HKEY_CLASSES_ROOT\\CLSID\\{1}\\InprocServer32", ""), "a\\b");
  EXPECT_TRUE(again.KeyExists("HKEY_CURRENT_USER\\Empty"));
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  std::filesystem::remove_all(dir);
}

TEST(RegistryFile, MissingFileIsAnEmptyRegistry) {
  // The folder is missing as well as the file, and that too counts as a file that does not exist.
  TRegistryFile reg = TRegistryFile::Load("/nonexistent/REGISTRY.REG");
  EXPECT_TRUE(reg.SubKeyNames("HKEY_LOCAL_MACHINE").empty());
}

TEST(RegistryFile, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  std::string dir = std::filesystem::temp_directory_path() / "regtest-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string fifo = dir + "/REGISTRY.REG";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Each path would trouble a plain open and read in its own way: a pipe without a writer blocks
  // the reader, /dev/zero never ends, and a folder has no text to read. A hang here means the kind
  // of file was not checked in time.
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir}) {
    try {
      TRegistryFile::Load(path);
      ADD_FAILURE() << path << " was loaded";
    } catch (const ERegistryFileError& e) {
      EXPECT_EQ(std::string(e.what()), path + ": not a regular file");
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(RegistryFile, EditsKeysAndValues) {
  TRegistryFile reg;
  const std::string wave = "HKEY_LOCAL_MACHINE\\System\\MediaResources\\Wave";
  // None of the parents exist yet, so this one call also creates System, MediaResources and Wave.
  ASSERT_TRUE(reg.CreateKey(wave + "\\tarvox.DRV<0000>\\deeper"));
  ASSERT_TRUE(reg.CreateKey(wave + "\\other.drv<0000>"));
  ASSERT_TRUE(reg.WriteString(wave + "\\other.drv<0000>", "SoftwareKey", "x"));
  EXPECT_EQ(reg.SubKeyNames(wave),
            (std::vector<std::string>{"tarvox.DRV<0000>", "other.drv<0000>"}));

  // Deleting by another spelling must remove the key and its subkey; the second deletion then
  // fails because nothing is left to delete. A root is refused as well, since roots are always
  // present.
  EXPECT_TRUE(reg.DeleteKey(wave + "\\TARVOX.drv<0000>"));
  EXPECT_FALSE(reg.KeyExists(wave + "\\tarvox.DRV<0000>\\deeper"));
  EXPECT_FALSE(reg.DeleteKey(wave + "\\tarvox.DRV<0000>"));
  EXPECT_FALSE(reg.DeleteKey("HKEY_LOCAL_MACHINE"));

  EXPECT_TRUE(reg.DeleteValue(wave + "\\other.drv<0000>", "softwarekey"));
  EXPECT_FALSE(reg.DeleteValue(wave + "\\other.drv<0000>", "SoftwareKey"));
  // Losing its last value does not remove a key.
  EXPECT_TRUE(reg.KeyExists(wave + "\\other.drv<0000>"));

  // In order: no path at all, an unknown root, an empty name in the middle, and an empty name
  // after a trailing backslash.
  for (const char* bad :
       {"", "HKEY_NOWHERE\\x", "HKEY_LOCAL_MACHINE\\\\x", "HKEY_LOCAL_MACHINE\\x\\"})
    EXPECT_FALSE(reg.CreateKey(bad)) << bad;
  EXPECT_FALSE(reg.WriteString("HKEY_LOCAL_MACHINE\\x", "name", "two\nlines"));
  // The refused write must not leave behind the key it would have needed, so the text has to be
  // checked before the key is created.
  EXPECT_FALSE(reg.KeyExists("HKEY_LOCAL_MACHINE\\x"));
}

TEST(RegistryFile, MalformedFilesNameTheLine) {
  struct TCase {
    const char* Text;
    const char* Message;
  };
  const TCase cases[] = {
      {"Windows Registry Editor Version 5.00\n", "bad.reg:1: not a REGEDIT4 file"},
      {"REGEDIT4\n\"a\"=\"b\"\n", "bad.reg:2: a value before the first key"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\x\n", "bad.reg:2: a key line must end with ']'"},
      {"REGEDIT4\n[HKEY_NOWHERE\\x]\n", "bad.reg:2: 'HKEY_NOWHERE\\x' is not a valid key name"},
      {"REGEDIT4\n[-HKEY_LOCAL_MACHINE\\x]\n", "bad.reg:2: key deletion"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n\"a\"=hex:01,02\n", "bad.reg:3: unsupported value"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n\"a\"=dword:123456789\n", "bad.reg:3: a dword value"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n\"a\"=\"open\n", "bad.reg:3: a string value"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n\"a\"=\"b\" junk\n", "bad.reg:3: a string value"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n\"a\\q\"=\"b\"\n",
       "bad.reg:3: expected a quoted value name"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n\"a\" \"b\"\n", "bad.reg:3: expected '='"},
  };
  for (const TCase& c : cases) {
    try {
      TRegistryFile::Parse(c.Text, "bad.reg");
      ADD_FAILURE() << "accepted: " << c.Text;
    } catch (const ERegistryFileError& e) {
      // Searching backwards from position 0 can match only at the very start, so a result of 0
      // means the message begins with the expected text.
      EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
    }
  }
}

// A key path of the given depth below HKEY_LOCAL_MACHINE, each name of the
// given length.
std::string DeepKey(size_t depth, size_t nameLength) {
  std::string key = "HKEY_LOCAL_MACHINE";
  for (size_t i = 0; i < depth; ++i) {
    std::string name = std::to_string(i);
    // Pads the level number with k: DeepKey(2, 3) ends in \0kk\1kk. nameLength must be at least
    // the number of digits in the last level, or the unsigned subtraction wraps; level 59999 just
    // fits the length 5 used below.
    key += "\\" + name + std::string(nameLength - name.size(), 'k');
  }
  return key;
}

TEST(RegistryFile, RefusesKeysTheRegistryCannotHold) {
  struct TCase {
    std::string Key;
    const char* Message; // nullptr: taken
  };
  // Pairs on either side of each limit: 512 levels are taken and 513 refused, 255 characters are
  // taken and 256 refused. The 60000-level key shows that a path far beyond the limit gets the
  // same plain answer.
  const TCase cases[] = {
      {DeepKey(512, 3), nullptr},
      {DeepKey(513, 3), "bad.reg:3: the key is deeper than 512 levels"},
      {DeepKey(60000, 5), "bad.reg:3: the key is deeper than 512 levels"},
      {DeepKey(2, 255), nullptr},
      {DeepKey(2, 256), "bad.reg:3: a key name is longer than 255 characters"},
  };
  for (const TCase& c : cases) {
    std::string text = "REGEDIT4\n\n[" + c.Key + "]\n\"v\"=\"x\"\n";
    TRegistryFile reg;
    // CreateKey and Parse must agree on every key, though one answers false and the other throws.
    EXPECT_EQ(reg.CreateKey(c.Key), c.Message == nullptr) << c.Key.size();
    try {
      TRegistryFile parsed = TRegistryFile::Parse(text, "bad.reg");
      EXPECT_EQ(c.Message, nullptr) << "accepted a key of " << c.Key.size() << " characters";
      EXPECT_EQ(parsed.ReadString(c.Key, "v"), "x");
      // Saved and read again, it is the same registry (compared whole, not
      // printed: the text is long).
      std::string saved = parsed.Text();
      EXPECT_TRUE(TRegistryFile::Parse(saved, "again.reg").Text() == saved);
    } catch (const ERegistryFileError& e) {
      // Stops the test before the next line would compare a string with a null pointer.
      ASSERT_NE(c.Message, nullptr) << e.what();
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
}

// Loading and saving grow with the size of the registry, not with its
// square: a key with 200,000 subkeys, or with 100,000 values, takes well
// under a second each way. The bound leaves room for a loaded machine and
// the sanitizers; a quadratic walk takes minutes.
TEST(RegistryFile, WideKeysLoadAndSaveInLinearTime) {
  std::string text = "REGEDIT4\n";
  for (int i = 0; i < 200000; ++i)
    text += "\n[HKEY_LOCAL_MACHINE\\Wide\\Key" + std::to_string(i) + "]\n";
  text += "\n[HKEY_LOCAL_MACHINE\\Values]\n";
  for (int i = 0; i < 100000; ++i)
    text += "\"Value" + std::to_string(i) + "\"=dword:" + std::string(8, '0') + "\n";
  // The clock starts once the input is built, so the bound covers two parses and one write. A
  // steady clock is not moved by changes to the system time.
  auto start = std::chrono::steady_clock::now();
  TRegistryFile reg = TRegistryFile::Parse(text, "wide.reg");
  std::string saved = reg.Text();
  TRegistryFile again = TRegistryFile::Parse(saved, "wide.reg");
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(30));
  EXPECT_EQ(again.SubKeyNames("HKEY_LOCAL_MACHINE\\WIDE").size(), 200000u);
  EXPECT_EQ(again.ReadDword("HKEY_LOCAL_MACHINE\\Values", "value99999"), 0u);
  // Removal from a wide key must keep the name lookup in step with the ordered list: the removed
  // name is gone, and the neighbours after it, Key101 and Value6, are still found.
  EXPECT_TRUE(again.DeleteKey("HKEY_LOCAL_MACHINE\\Wide\\key100"));
  EXPECT_FALSE(again.KeyExists("HKEY_LOCAL_MACHINE\\Wide\\Key100"));
  EXPECT_TRUE(again.KeyExists("HKEY_LOCAL_MACHINE\\Wide\\Key101"));
  EXPECT_TRUE(again.DeleteValue("HKEY_LOCAL_MACHINE\\Values", "Value5"));
  EXPECT_EQ(again.ReadDword("HKEY_LOCAL_MACHINE\\Values", "Value6"), 0u);
  EXPECT_EQ(again.ReadDword("HKEY_LOCAL_MACHINE\\Values", "Value5"), std::nullopt);
}

} // namespace
