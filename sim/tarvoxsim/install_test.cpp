/*
 * Installs the driver into a sandbox machine and checks what is left there. One test goes through
 * the files, registry keys and ini sections after a single run, one compares whole snapshots of
 * two runs in a row, and one hands the installer a registry it cannot parse. The tests share no
 * state: each makes its own sandbox and reads the results back through it or through the registry
 * file on its disk.
 */
#include "platform/registry/registry_file.h"
#include "sim/testing/sandbox.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace fs = std::filesystem;

// Upper-cases its own copy of the text, so any mix of case matches: "Tarvox.drv" counts as well as
// "tarvox.DRV".
bool MentionsDriver(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), ::toupper);
  return text.find("TARVOX.DRV") != std::string::npos;
}

// Every file under the root with its content, the trace left aside.
std::map<std::string, std::string> Snapshot(const TSandbox& box) {
  // A sorted map, so two snapshots compare equal whatever order the directories were walked in.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(box.Root())) {
    std::string relative = fs::relative(entry.path(), box.Root()).string();
    // The comparison is with the path below the root, so only the trace at the top is skipped, not
    // a file of that name further down. Directories are not recorded, so an empty one goes
    // unnoticed.
    if (entry.is_regular_file() && relative != "trace.log")
      files[relative] = box.ReadFile(relative);
  }
  return files;
}

TEST(Install, LaysDownWhatTheRemoverDeletesAndForeignLookAlikes) {
  TSandbox box;
  TRunResult install = box.Install();
  ASSERT_EQ(install.ExitCode, 0) << install.Err;

  // ReadFile takes names relative to the root, so the path of the built module is rewritten to
  // start from there.
  EXPECT_EQ(box.ReadFile("WINDOWS/SYSTEM/tarvox.DRV"),
            box.ReadFile(fs::relative(TSandbox::BinDir() + "/tarvox.DRV", box.Root()).string()));
  for (const char* name : {"tarvox.VXD", "tarvoxcfg.dll", "tarvoxdlg.dll", "tarvox.bit"})
    EXPECT_TRUE(box.Exists(std::string("WINDOWS/SYSTEM/") + name)) << name;
  // The manager the machine runs is the built one.
  std::string manager = box.ReadFile("WINDOWS/SYSTEM/tarvox95.exe");
  // The installed manager is a shell script that execs the built program, and "$@" hands its
  // arguments on unsplit.
  EXPECT_NE(manager.find("exec '" + TSandbox::BinDir() + "/tarvox95' \"$@\""), std::string::npos)
      << manager;

  TRegistryFile reg = TRegistryFile::Load(box.Path("REGISTRY.REG"));
  const std::string hklm = "HKEY_LOCAL_MACHINE\\";
  for (std::string key :
       {hklm + "ENUM\\PCI\\VEN_7E51&DEV_2C19",
        hklm + "ENUM\\PCI\\VEN_7E51&DEV_2C19&SUBSYS_2C197E51&REV_01",
        hklm + "ENUM\\PCI\\VEN_7E51&DEV_2C19&SUBSYS_2C197E51&REV_02",
        hklm + "SOFTWARE\\ASIO\\ASIO Tarvo 4 Midi",
        std::string("HKEY_CLASSES_ROOT\\CLSID\\{3C7E1A94-5B2D-4F60-9E18-7D24C6B0A35F}"),
        std::string("HKEY_CURRENT_USER\\SOFTWARE\\BROSK\\ASIO\\BROSK Tarvo 4 Midi")})
    EXPECT_TRUE(reg.KeyExists(key)) << key;
  const std::string run = hklm + "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  EXPECT_TRUE(reg.ReadString(run, "tarvoxManager"));
  EXPECT_TRUE(reg.ReadString(run, "RuntarvoxManager"));

  // One wave resource of the driver, whose software key exists, and one of
  // another driver.
  const std::string wave = hklm + "System\\CurrentControlSet\\Control\\MediaResources\\Wave";
  int ours = 0;
  int foreign = 0;
  for (const std::string& name : reg.SubKeyNames(wave)) {
    std::optional<std::string> softwareKey = reg.ReadString(wave + "\\" + name, "SoftwareKey");
    // An assertion that stops the test, because the value is dereferenced on the next line. It
    // holds a path below HKEY_LOCAL_MACHINE without a leading backslash, since hklm already ends
    // in one.
    ASSERT_TRUE(softwareKey) << name;
    EXPECT_TRUE(reg.KeyExists(hklm + *softwareKey)) << *softwareKey;
    (MentionsDriver(name) ? ours : foreign)++;
  }
  EXPECT_EQ(ours, 1);
  EXPECT_EQ(foreign, 1);

  std::string systemIni = box.ReadFile("WINDOWS/system.ini");
  for (const char* section : {"[tarvox]", "[drivers]", "[tarvoxmix]"})
    EXPECT_NE(systemIni.find(section), std::string::npos) << section;
  std::string controlIni = box.ReadFile("WINDOWS/control.ini");
  // The newline in the search text makes the applet the first line under its section header.
  EXPECT_NE(controlIni.find("[MMCPL]\ntarvoxApplet="), std::string::npos) << controlIni;

  std::string oem3 = box.ReadFile("WINDOWS/INF/oem3.inf");
  EXPECT_TRUE(MentionsDriver(oem3));
  // MentionsDriver folds case and this search does not, so both pass only if the file spells the
  // name some other way.
  EXPECT_EQ(oem3.find("tarvox.DRV"), std::string::npos) << "the mention should be in mixed case";
  EXPECT_TRUE(MentionsDriver(box.ReadFile("WINDOWS/INF/OTHER/tarvox.inf")));
  int silentOem = 0;
  for (const auto& entry : fs::directory_iterator(box.Path("WINDOWS/INF"))) {
    std::string name = entry.path().filename().string();
    // rfind with position 0 is a test for the prefix. oem3.inf mentions the driver, so the one
    // counted must be another file.
    if (name.rfind("oem", 0) == 0 && !MentionsDriver(box.ReadFile("WINDOWS/INF/" + name)))
      ++silentOem;
  }
  EXPECT_EQ(silentOem, 1);
}

TEST(Install, InstallingAgainChangesNothingAndKeepsWhatWasThere) {
  TSandbox box;
  // Both files exist before the first run, so the installer has to add to them rather than write
  // them afresh.
  box.WriteFile("WINDOWS/system.ini", "[386Enh]\nwoafont=dosapp.fon\n");
  box.WriteFile("REGISTRY.REG", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Keep]\n\"x\"=\"y\"\n");
  ASSERT_EQ(box.Install().ExitCode, 0);
  std::map<std::string, std::string> first = Snapshot(box);
  ASSERT_EQ(box.Install().ExitCode, 0);
  EXPECT_EQ(Snapshot(box), first);

  // If the file were missing, operator[] would add an empty text and the check would fail without
  // throwing. The snapshots are already compared by then.
  EXPECT_NE(first["WINDOWS/system.ini"].find("[386Enh]\nwoafont=dosapp.fon\n"), std::string::npos);
  EXPECT_EQ(
      TRegistryFile::Load(box.Path("REGISTRY.REG")).ReadString("HKEY_CURRENT_USER\\Keep", "x"),
      "y");
}

TEST(Install, AMalformedRegistryIsReportedAndLeftAlone) {
  TSandbox box;
  // The hex value stands on the third line, which is where the ":3:" in the expected message comes
  // from.
  const char* broken = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\x]\n\"a\"=hex:00\n";
  box.WriteFile("REGISTRY.REG", broken);
  TRunResult install = box.Install();
  EXPECT_EQ(install.ExitCode, 1);
  EXPECT_NE(install.Err.find(box.Path("REGISTRY.REG") + ":3: unsupported value"), std::string::npos)
      << install.Err;
  EXPECT_EQ(box.ReadFile("REGISTRY.REG"), broken);
}

} // namespace
