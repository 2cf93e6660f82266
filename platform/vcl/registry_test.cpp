/*
 * Checks TRegistry against a registry file that is seeded anew for each test. SetUp builds the
 * keys in a TRegistryFile and saves it; the tests then open, read and delete through TRegistry,
 * and one loads the file again to see what was written back.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/registry/registry_file.h"
#include "platform/vcl/registry.h"
#include "platform/win/test_machine.h"

namespace {

class RegistryTest : public TFreshMachine {
protected:
  void SetUp() override {
    TFreshMachine::SetUp();
    TRegistryFile reg;
    const std::string run = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    reg.WriteString(run, "tarvoxManager", "C:\\WINDOWS\\SYSTEM\\tarvox95.exe");
    reg.WriteDword(run, "Count", 1);
    reg.WriteString("HKEY_LOCAL_MACHINE\\Wave\\tarvox.DRV<0000>", "SoftwareKey", "Class\\0001");
    reg.WriteString("HKEY_LOCAL_MACHINE\\Wave\\other<0000>", "SoftwareKey", "");
    reg.WriteString("HKEY_LOCAL_MACHINE\\Class\\0001", "Driver", "tarvox.DRV");
    reg.Save(RegistryFilePath());
  }
};

TEST_F(RegistryTest, KeysOpenBelowTheRootOrTheCurrentKey) {
  TRegistry reg;
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.OpenKey("Nowhere", false));
  // A failed open leaves no current key here, so the next relative name still starts at the root
  // key.
  EXPECT_EQ(reg.CurrentKey(), HKEY(0));
  ASSERT_TRUE(reg.OpenKey("Wave", false));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"tarvox.DRV<0000>", "other<0000>"}));
  // Without a leading backslash the name is taken below the open key, Wave, and the two parts are
  // joined in CurrentPath.
  ASSERT_TRUE(reg.OpenKey("tarvox.DRV<0000>", false));
  EXPECT_EQ(reg.CurrentPath(), "Wave\\tarvox.DRV<0000>");
  EXPECT_EQ(reg.ReadString("SoftwareKey"), "Class\\0001");
  EXPECT_EQ(reg.ReadString("Missing"), "");
  // A leading backslash starts at the root key whatever key is open.
  EXPECT_TRUE(reg.KeyExists("\\Class\\0001"));
  EXPECT_FALSE(reg.KeyExists("Class\\0001")) << "relative to the current key";
  reg.CloseKey();
  EXPECT_TRUE(reg.KeyExists("Class\\0001"));
  EXPECT_TRUE(reg.DeleteKey("Class\\0001"));
  EXPECT_FALSE(reg.KeyExists("Class\\0001"));
  EXPECT_FALSE(reg.DeleteKey("Class\\0001"));
  EXPECT_FALSE(reg.DeleteKey("\\")) << "a root stays";
}

TEST_F(RegistryTest, ValuesAreReadAndDeletedInTheCurrentKey) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Run", true));
  // Count was seeded as a DWORD: reading it as a string throws, while a missing value just gives
  // an empty string.
  EXPECT_THROW(reg.ReadString("Count"), ERegistryException);
  EXPECT_TRUE(reg.DeleteValue("tarvoxManager"));
  EXPECT_FALSE(reg.DeleteValue("tarvoxManager"));
  EXPECT_EQ(reg.ReadString("tarvoxManager"), "");
  // Creating a key that is missing.
  ASSERT_TRUE(reg.OpenKey("\\Software\\New\\Key", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\New\\Key");
  reg.CloseKey();
  // The file is loaded afresh while reg still exists, so the new key must already have been
  // written.
  EXPECT_TRUE(
      TRegistryFile::Load(RegistryFilePath()).KeyExists("HKEY_LOCAL_MACHINE\\Software\\New\\Key"));
  EXPECT_TRUE(reg.OpenKeyReadOnly("Software\\New"));
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Key"});
}

} // namespace
