#include "platform/registry/registry_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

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
  EXPECT_EQ(reg.ReadDword("HKEY_LOCAL_MACHINE\\Software\\Run", "count"), 42u);
  EXPECT_EQ(reg.ReadString("HKEY_LOCAL_MACHINE\\Software\\Run", ""), "default");
  EXPECT_EQ(reg.ReadString("HKEY_LOCAL_MACHINE\\Software\\Run", "Count"), std::nullopt);
  EXPECT_TRUE(reg.KeyExists("HKEY_CURRENT_USER\\empty"));
  EXPECT_EQ(reg.SubKeyNames("HKEY_LOCAL_MACHINE\\Software\\Run"), std::vector<std::string>{"Sub"});
}

TEST(RegistryFile, SaveAndLoadGiveTheSameRegistry) {
  std::string dir = std::filesystem::temp_directory_path() / "regtest-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string path = dir + "/REGISTRY.REG";

  TRegistryFile reg = TRegistryFile::Parse(Sample, "sample.reg");
  ASSERT_TRUE(reg.WriteString("HKEY_CLASSES_ROOT\\CLSID\\{1}\\InprocServer32", "", "a\\b"));
  ASSERT_TRUE(reg.WriteDword("HKEY_LOCAL_MACHINE\\Software\\Run", "Count", 0xFFFFFFFFu));
  reg.Save(path);
  TRegistryFile again = TRegistryFile::Load(path);
  EXPECT_EQ(again.Text(), reg.Text());
  EXPECT_EQ(again.ReadDword("HKEY_LOCAL_MACHINE\\Software\\Run", "Count"), 0xFFFFFFFFu);
  EXPECT_EQ(again.ReadString("HKEY_CLASSES_ROOT\\CLSID\\{1}\\InprocServer32", ""), "a\\b");
  EXPECT_TRUE(again.KeyExists("HKEY_CURRENT_USER\\Empty"));
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  std::filesystem::remove_all(dir);
}

TEST(RegistryFile, MissingFileIsAnEmptyRegistry) {
  TRegistryFile reg = TRegistryFile::Load("/nonexistent/REGISTRY.REG");
  EXPECT_TRUE(reg.SubKeyNames("HKEY_LOCAL_MACHINE").empty());
}

TEST(RegistryFile, EditsKeysAndValues) {
  TRegistryFile reg;
  const std::string wave = "HKEY_LOCAL_MACHINE\\System\\MediaResources\\Wave";
  ASSERT_TRUE(reg.CreateKey(wave + "\\tarvox.DRV<0000>\\deeper"));
  ASSERT_TRUE(reg.CreateKey(wave + "\\other.drv<0000>"));
  ASSERT_TRUE(reg.WriteString(wave + "\\other.drv<0000>", "SoftwareKey", "x"));
  EXPECT_EQ(reg.SubKeyNames(wave),
            (std::vector<std::string>{"tarvox.DRV<0000>", "other.drv<0000>"}));

  EXPECT_TRUE(reg.DeleteKey(wave + "\\TARVOX.drv<0000>"));
  EXPECT_FALSE(reg.KeyExists(wave + "\\tarvox.DRV<0000>\\deeper"));
  EXPECT_FALSE(reg.DeleteKey(wave + "\\tarvox.DRV<0000>"));
  EXPECT_FALSE(reg.DeleteKey("HKEY_LOCAL_MACHINE"));

  EXPECT_TRUE(reg.DeleteValue(wave + "\\other.drv<0000>", "softwarekey"));
  EXPECT_FALSE(reg.DeleteValue(wave + "\\other.drv<0000>", "SoftwareKey"));
  EXPECT_TRUE(reg.KeyExists(wave + "\\other.drv<0000>"));

  for (const char* bad :
       {"", "HKEY_NOWHERE\\x", "HKEY_LOCAL_MACHINE\\\\x", "HKEY_LOCAL_MACHINE\\x\\"})
    EXPECT_FALSE(reg.CreateKey(bad)) << bad;
  EXPECT_FALSE(reg.WriteString("HKEY_LOCAL_MACHINE\\x", "name", "two\nlines"));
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
      EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
    }
  }
}

} // namespace
