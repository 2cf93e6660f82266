/*
 * Lays a driver installation into the simulated machine: first the folders, then the driver's
 * files, the registry, the two ini files and the setup information files. Fixed files are written
 * whole, while ini files are read, edited in memory and written back, so entries of others
 * survive. Any failure throws and ends the installation there; files already written stay, and a
 * later run writes the same contents over them.
 */
#include "sim/tarvoxsim/install.h"

#include "platform/registry/atomic_file.h"
#include "platform/registry/registry_change.h"
#include "platform/win/machine.h"
#include "sim/tarvoxsim/ini_text.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

// Must stay ahead of the keys below, which are built from it in order of definition.
const std::string Hklm = "HKEY_LOCAL_MACHINE\\";
const std::string PciKey = Hklm + "ENUM\\PCI\\VEN_7E51&DEV_2C19";
// This key and the wave key end in a backslash, so a subkey's name is appended as it is; PciKey
// and RunKey do not, and need one added.
const std::string ClassKey = Hklm + "System\\CurrentControlSet\\Services\\Class\\MEDIA\\";
const std::string WaveKey = Hklm + "System\\CurrentControlSet\\Control\\MediaResources\\Wave\\";
const std::string RunKey = Hklm + "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string AsioClsid = "{3C7E1A94-5B2D-4F60-9E18-7D24C6B0A35F}";

// A folder of the machine, found without regard to case and made when missing.
std::string Folder(const std::string& path) {
  std::string resolved = Machine::ResolvePath(path);
  std::error_code error;
  // A folder that already exists is no error here, so the error code is tested and not the
  // returned bool.
  fs::create_directories(resolved, error);
  if (error)
    throw std::runtime_error("cannot make " + resolved + ": " + error.message());
  return resolved;
}

// A missing file reads as empty only where the caller allows it. One that exists but cannot be
// opened throws in either case, or EditIni would take it for empty and write over its entries.
std::string ReadAll(const std::string& path, bool mayBeMissing) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (mayBeMissing && !fs::exists(path))
      return {};
    throw std::runtime_error("cannot read " + path);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The name is resolved too, so a file already there in other letter case is replaced and gets no
// twin. Mode is octal: 0644 for plain files, while the module and the launcher are put with 0755.
void PutFile(const std::string& folder, const std::string& name, std::string_view content,
             int mode = 0644) {
  WriteFileAtomically(Machine::ResolvePath(folder + "/" + name), content, mode);
}

// Text in single quotes for the shell.
std::string ShellQuoted(const std::string& text) {
  // A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The manager as the machine runs it: a launcher that holds itself in use
// (a shared lock on its own file, kept open into the manager) and runs the
// built manager, so that the machine's file cannot be deleted while the
// manager runs, as a running program's own file cannot.
std::string ManagerLauncher(const std::string& managerFile) {
  // The && chain starts the manager only once the file is open and locked. Descriptor 9 passes
  // through exec, so the lock lasts as long as the manager keeps it open, and "$@" hands on the
  // arguments unchanged.
  return "#!/bin/sh\n"
         "# The Tarvo 4 Midi manager of this machine.\n"
         "exec 9<\"$0\" && flock -s 9 && exec " +
         ShellQuoted(managerFile) + " \"$@\"\n";
}

// Each entry is section, key and value. They are applied in turn to the text in memory and written
// once, so a reader sees all of the edits or none; a missing file starts as empty text.
void EditIni(const std::string& folder, const std::string& name,
             std::initializer_list<std::array<const char*, 3>> entries) {
  std::string path = Machine::ResolvePath(folder + "/" + name);
  std::string text = ReadAll(path, true);
  for (const auto& [section, key, value] : entries)
    text = SetIniValue(text, section, key, value);
  WriteFileAtomically(path, text);
}

void Write(TRegistryFile& reg, const std::string& key, const char* name, const std::string& text) {
  if (!reg.WriteString(key, name, text))
    throw std::runtime_error("cannot set " + key + "\\" + name);
}

void WriteRegistry(TRegistryFile& reg) {
  // The card's device nodes, beside another vendor's device.
  for (const std::string& node :
       {PciKey, PciKey + "&SUBSYS_2C197E51&REV_01", PciKey + "&SUBSYS_2C197E51&REV_02"}) {
    // The same instance name goes under three nodes: the bare device and its revisions 01 and 02.
    // The Driver value of each leads to the class key that ends in 0001, written further down.
    std::string instance = node + "\\BUS_00&DEV_0A&FUNC_00";
    Write(reg, instance, "Class", "MEDIA");
    Write(reg, instance, "DeviceDesc", "Tarvo 4 Midi");
    Write(reg, instance, "Driver", "MEDIA\\0001");
  }
  Write(reg, Hklm + "ENUM\\PCI\\VEN_8086&DEV_7000\\BUS_00&DEV_07&FUNC_00", "Class", "System");

  Write(reg, RunKey, "tarvoxManager", "C:\\WINDOWS\\SYSTEM\\tarvox95.exe");
  // The name an older version started its manager under, still there.
  Write(reg, RunKey, "RuntarvoxManager", "C:\\WINDOWS\\SYSTEM\\tarvoxrun.exe");
  Write(reg, RunKey, "SystemTray", "SysTray.Exe");

  Write(reg, Hklm + "SOFTWARE\\ASIO\\ASIO Tarvo 4 Midi", "CLSID", AsioClsid);
  Write(reg, Hklm + "SOFTWARE\\ASIO\\ASIO Tarvo 4 Midi", "Description", "ASIO Tarvo 4 Midi");
  Write(reg, Hklm + "SOFTWARE\\ASIO\\Other ASIO Device", "Description", "Other ASIO Device");
  std::string clsid = "HKEY_CLASSES_ROOT\\CLSID\\" + AsioClsid;
  // The empty name is the key's default value, where COM keeps the class's name and, under
  // InprocServer32, the path of its DLL.
  Write(reg, clsid, "", "ASIO Tarvo 4 Midi");
  Write(reg, clsid + "\\InprocServer32", "", "C:\\WINDOWS\\SYSTEM\\tarvoxasio.dll");
  Write(reg, clsid + "\\InprocServer32", "ThreadingModel", "Apartment");
  std::string userAsio = "HKEY_CURRENT_USER\\SOFTWARE\\BROSK\\ASIO\\BROSK Tarvo 4 Midi";
  if (!reg.WriteDword(userAsio, "BufferSize", 512))
    throw std::runtime_error("cannot set " + userAsio + "\\BufferSize");

  // The driver's software key and its wave resource, which points to it,
  // beside another driver's pair.
  Write(reg, ClassKey + "0001", "Driver", "tarvox.DRV");
  Write(reg, ClassKey + "0001", "DriverDesc", "Tarvo 4 Midi");
  // The path is given without its root, HKEY_LOCAL_MACHINE, and must end in the same number as the
  // driver's class key above: 0001 here, 0000 for the other pair.
  Write(reg, WaveKey + "tarvox.DRV<0000>", "SoftwareKey",
        "System\\CurrentControlSet\\Services\\Class\\MEDIA\\0001");
  Write(reg, WaveKey + "tarvox.DRV<0000>", "Description", "Tarvo 4 Midi");
  Write(reg, ClassKey + "0000", "Driver", "mmsound.drv");
  Write(reg, WaveKey + "mmsound.drv<0000>", "SoftwareKey",
        "System\\CurrentControlSet\\Services\\Class\\MEDIA\\0000");
}

} // namespace

void InstallDriver(const std::string& moduleFile, const std::string& managerFile) {
  std::string windows = Folder(Machine::WindowsDir());
  std::string system = Folder(Machine::SystemDir());
  std::string inf = Folder(windows + "/INF");
  std::string infOther = Folder(inf + "/OTHER");

  PutFile(system, "tarvox.DRV", ReadAll(moduleFile, false), 0755);
  // The launcher holds nothing but the manager's path, so without this check a missing manager
  // would show only when the machine starts it.
  if (!fs::is_regular_file(managerFile))
    throw std::runtime_error("the manager is not built: " + managerFile + " is missing");
  std::string launcher = Machine::ResolvePath(system + "/tarvox95.exe");
  if (fs::is_symlink(launcher))
    fs::remove(launcher); // written through, it would replace what it names
  // The path is made absolute because the launcher may be run from any working directory.
  PutFile(system, "tarvox95.exe", ManagerLauncher(fs::absolute(managerFile).string()), 0755);
  for (const char* name : {"tarvox.VXD", "tarvoxcfg.dll", "tarvoxdlg.dll", "tarvox.bit"})
    PutFile(system, name, std::string("Tarvo 4 Midi stand-in: ") + name + "\n");

  ChangeRegistry([](TRegistryFile& reg) {
    WriteRegistry(reg);
    return true;
  });

  // Section names are compared whole, so "tarvox", "TARVOX 2" and "tarvoxmix" stay three sections,
  // the last of them another program's.
  EditIni(windows, "system.ini",
          {{"boot", "drivers", "mmsystem.dll"},
           {"drivers", "wave", "tarvox.DRV"},
           {"drivers", "wave1", "mmsound.drv"},
           {"tarvox", "Cards", "2"},
           {"tarvox", "Firmware", "tarvox.bit"},
           {"TARVOX 2", "Firmware", "tarvox.bit"},
           {"tarvoxmix", "Owner", "another program"}});
  EditIni(windows, "control.ini",
          {{"MMCPL", "tarvoxApplet", "C:\\WINDOWS\\SYSTEM\\tarvoxcfg.dll"},
           {"MMCPL", "otherApplet", "C:\\WINDOWS\\SYSTEM\\other.cpl"}});

  // This file and oem2.inf share their layout and a numbered name, so only the copy list tells
  // whose each is; here the driver stands in other letter case, as TarVox.Drv.
  PutFile(inf, "oem3.inf",
          "[Version]\nSignature=\"$CHICAGO$\"\nClass=MEDIA\n\n[Tarvo.CopyList]\nTarVox.Drv\n"
          "tarvox.VXD\n");
  PutFile(inf, "oem2.inf",
          "[Version]\nSignature=\"$CHICAGO$\"\nClass=MEDIA\n\n[Other.CopyList]\nmmsound.drv\n");
  PutFile(infOther, "tarvox.inf",
          "[Version]\nSignature=\"$CHICAGO$\"\nClass=MEDIA\n\n[Tarvo.CopyList]\ntarvox.DRV\n");
}
