/*
 * Runs the registry calls against a registry file on disk and checks the codes they return
 * together with the text they leave behind. Each test starts from the small file that the fixture
 * saves at RegistryFilePath(), where the calls and TRegistryFile meet: a test can prepare, break
 * or inspect the file directly between calls. The tests go from lookups through changes and
 * refused writes to several processes writing at once.
 */
#include "platform/registry/winreg.h"

#include "platform/registry/registry_file.h"
#include "platform/win/test_machine.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class WinRegTest : public TFreshMachine {
protected:
  void SetUp() override {
    TFreshMachine::SetUp();
    TRegistryFile reg;
    // Stored in mixed case, while the tests ask for system\WAVE and softwarekey: names must match
    // whatever their case.
    reg.WriteString("HKEY_LOCAL_MACHINE\\System\\Wave\\tarvox.DRV<0000>", "SoftwareKey",
                    "System\\Class\\0001");
    reg.WriteDword("HKEY_LOCAL_MACHINE\\System\\Wave\\tarvox.DRV<0000>", "Count", 3);
    reg.WriteString("HKEY_LOCAL_MACHINE\\System\\Wave\\mmsound.drv<0000>", "SoftwareKey", "");
    reg.WriteString("HKEY_LOCAL_MACHINE\\System\\Class\\0001", "Driver", "tarvox.DRV");
    reg.Save(RegistryFilePath());
  }
  // Reads the file anew on each call, so two results compare what is on disk at two moments; a
  // file that cannot be opened gives an empty string.
  std::string Text() {
    std::ifstream in(RegistryFilePath());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(WinRegTest, OpenQueryAndListKeys) {
  HKEY wave;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "system\\WAVE", 0, KEY_READ, &wave), ERROR_SUCCESS);
  char name[64];
  // size goes in as the buffer's capacity and comes back as the name's length without the
  // terminator, here 10 + 6 = 16, so it must be set again before the next call.
  DWORD size = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(wave, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::string(name), "tarvox.DRV<0000>");
  EXPECT_EQ(size, 16u);
  size = 5;
  EXPECT_EQ(RegEnumKeyExA(wave, 1, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 17u);
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(wave, 2, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  HKEY resource;
  ASSERT_EQ(RegOpenKeyExA(wave, "Tarvox.drv<0000>", 0, KEY_READ, &resource), ERROR_SUCCESS);
  DWORD type = 0;
  char text[64];
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(resource, "softwarekey", nullptr, &type, reinterpret_cast<BYTE*>(text),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::string(text), "System\\Class\\0001");
  // A string value's size counts the terminator, unlike a key name's: 17 characters and one zero
  // make 18, and the short buffer below is told the same.
  EXPECT_EQ(size, 18u);
  size = 4;
  EXPECT_EQ(RegQueryValueExA(resource, "SoftwareKey", nullptr, &type, reinterpret_cast<BYTE*>(text),
                             &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 18u);
  DWORD count = 0;
  size = sizeof count;
  ASSERT_EQ(
      RegQueryValueExA(resource, "Count", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(RegQueryValueExA(resource, "None", nullptr, &type, nullptr, &size),
            ERROR_FILE_NOT_FOUND);

  HKEY none;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\None", 0, KEY_READ, &none),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(resource), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(resource), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExA(resource, "x", 0, KEY_READ, &none), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(wave), ERROR_SUCCESS);
}

TEST_F(WinRegTest, ChangesReachTheFileAndOpenHandlesSeeThem) {
  HKEY run;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Run", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &run, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  HKEY again;
  // Taken after the first create, so that the comparison sees only what the second one does.
  std::string before = Text();
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\run", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &again, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(Text(), before) << "opening an existing key writes nothing";
  EXPECT_EQ(RegDeleteValueA(run, "tarvoxManager"), ERROR_FILE_NOT_FOUND);

  HKEY wave;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\Wave", 0, KEY_READ, &wave), ERROR_SUCCESS);
  // The key still exists here, so only the value is missing; once its parent System is deleted,
  // the same call on the same handle gives ERROR_KEY_DELETED.
  EXPECT_EQ(RegDeleteValueA(wave, "x"), ERROR_FILE_NOT_FOUND);
  // Deleting a key takes its subkeys along.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "System"), ERROR_SUCCESS);
  EXPECT_EQ(Text().find("System"), std::string::npos) << Text();
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "System"), ERROR_FILE_NOT_FOUND);
  char name[64];
  DWORD size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(wave, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteValueA(wave, "x"), ERROR_KEY_DELETED);
  // No root goes, however it is named.
  for (const char* root : {static_cast<const char*>(""), "\\", static_cast<const char*>(nullptr)})
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, root), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(TRegistryFile::Load(RegistryFilePath()).KeyExists("HKEY_LOCAL_MACHINE\\Software"));
  for (HKEY h : {run, again, wave})
    RegCloseKey(h);
}

TEST_F(WinRegTest, ARegistryThatCannotBeReadOrWrittenIsReportedAndKept) {
  // The temporary a write needs cannot be made.
  fs::create_directory(RegistryFilePath() + ".tmp");
  std::string before = Text();
  // System\Class exists, so the error comes from the write and not from the lookup.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "System\\Class"), ERROR_CANTWRITE);
  HKEY key;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_CANTWRITE);
  EXPECT_EQ(Text(), before);
  fs::remove(RegistryFilePath() + ".tmp");

  // The key x is in the file, so ERROR_BADDB shows that the file as a whole is refused, not that
  // the key was not found.
  std::ofstream(RegistryFilePath()) << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n\"a\"=hex:00\n";
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "x", 0, KEY_READ, &key), ERROR_BADDB);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "x"), ERROR_BADDB);
}

TEST_F(WinRegTest, ProgramsChangingTheRegistryAtOnceLoseNoChange) {
  // Each of the 3 processes creates 40 keys of its own; one that wrote back an outdated copy of
  // the file would drop keys of the others, and a count below would fall short of 40.
  constexpr int Programs = 3, Keys = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < Programs; ++p) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failures = 0;
      for (int k = 0; k < Keys; ++k) {
        std::string name = "Software\\P" + std::to_string(p) + "\\K" + std::to_string(k);
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
          ++failures;
        else
          RegCloseKey(key);
      }
      // _exit ends the child without running the test framework's clean-up in it, and the count of
      // at most 40 failures fits the 8 bits of an exit status.
      _exit(failures);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TRegistryFile reg = TRegistryFile::Load(RegistryFilePath());
  for (int p = 0; p < Programs; ++p)
    EXPECT_EQ(reg.SubKeyNames("HKEY_CURRENT_USER\\Software\\P" + std::to_string(p)).size(),
              size_t(Keys))
        << p;
}

} // namespace
