/*
 * Takes a driver off the machine while a small window shows the progress. Activating the window
 * posts it a message, whose handler runs a single TRemovalRun over the registry, the ini files,
 * the driver files and the .inf files, in that order. Between steps the run handles pending
 * messages, so the window may vanish at those points and is checked again after each. A serious
 * failure is thrown and ends the run, while lesser ones are passed over or told in a box. If the
 * window still exists at the end it is closed, and RebootRequested holds the user's answer about
 * the restart.
 */
#include "remover/mainf.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "platform/user/winuser.h"
#include "platform/vcl/designtext.h"
#include "platform/vcl/inifiles.h"
#include "platform/vcl/registry.h"
#include "platform/vcl/sysfiles.h"
#include "platform/win/kernel.h"

TfrmMain* frmMain = nullptr;
bool RebootRequested = false;

namespace {

// Compared without regard to case, so its spelling here matters only for reading.
const char* const DriverFile = "tarvox.DRV";

const char* const PciKeys[] = {
    "ENUM\\PCI\\VEN_7E51&DEV_2C19",
    "ENUM\\PCI\\VEN_7E51&DEV_2C19&SUBSYS_2C197E51&REV_01",
    "ENUM\\PCI\\VEN_7E51&DEV_2C19&SUBSYS_2C197E51&REV_02",
};
const char* const RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const RunValues[] = {"tarvoxManager", "RuntarvoxManager"};
// Each key lies under a root of its own, so the root is switched before every deletion.
const struct {
  HKEY Root;
  const char* Key;
} AsioKeys[] = {
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\ASIO Tarvo 4 Midi"},
    {HKEY_CLASSES_ROOT, "CLSID\\{3C7E1A94-5B2D-4F60-9E18-7D24C6B0A35F}"},
    {HKEY_CURRENT_USER, "SOFTWARE\\BROSK\\ASIO\\BROSK Tarvo 4 Midi"},
};
const char* const WaveKey = "System\\CurrentControlSet\\Control\\MediaResources\\Wave";

// Failing to delete one of these is ignored, whereas a failure among the private files below is
// reported to the user.
const char* const CommonDriverFiles[] = {"tarvox.VXD", "tarvoxcfg.dll", "tarvoxdlg.dll",
                                         "tarvox95.exe"};
const char* const PrivateDriverFiles[] = {"tarvox.bit"};
// Lies in the Windows folder, unlike the driver files, which are in the system folder.
const char* const ManagerSettings = "tarvoxmix.ini";

const char* const ReadyQuestion =
    "Tarvo 4 Midi components successfully removed.\r\nIt is necessary "
    "to restart windows. Do you want to do this now?";

std::string Upper(std::string text) {
  // toupper is undefined for negative values, which a plain char above 127 may have, hence the
  // cast.
  for (char& c : text)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Matches anywhere in the text: "C:\X\TARVOX.DRV,1" names the driver, while "tarvox.vxd" does not.
bool NamesDriver(const std::string& text) {
  return Upper(text).find(Upper(DriverFile)) != std::string::npos;
}

// The removal's steps. The window is reached through a weak reference: the
// messages handled after every change and the message boxes may take it
// away, and the run then ends silently.
class TRemovalRun {
public:
  // The folders are copied, so the file steps don't depend on the window for them.
  explicit TRemovalRun(TfrmMain* form) : Form(form), Folders(form->Folders) {}

  // The steps run strictly in turn, and an exception from one skips all that follow, including the
  // restart question. Hence RebootRequested is set only after a complete run.
  void Execute() {
    Action("Updating registry ... ");
    RemoveRegistryEntries();
    Progress(20);
    Action("Updating system.ini ... ");
    UpdateSystemIni();
    Progress(40);
    Action("Updating control.ini ... ");
    UpdateControlIni();
    Progress(60);
    Action("Deleting common driver files ... ");
    DeleteCommonFiles();
    Action("Deleting private driver files ... ");
    DeletePrivateFiles();
    Progress(80);
    Action("Updating windows driver database ... ");
    DeleteInfFiles();
    Progress(100);
    Action("Ready.");
    if (Box(ReadyQuestion, "Info", MB_YESNO | MB_ICONINFORMATION) == IDYES)
      RebootRequested = true;
  }

  // Public, like Box, because RunRemoval also uses it to show the error state after Execute has
  // thrown.
  void Action(const std::string& text) {
    Alive()->lbAction->SetCaption(text);
    Pump();
  }

  int Box(const std::string& text, const char* caption, UINT flags) {
    int answer = MessageBoxA(Alive()->Handle(), text.c_str(), caption, flags);
    // The box handles messages while it is open, so the window may be gone by now. The answer is
    // then dropped and the run aborted.
    Alive();
    return answer;
  }

private:
  // Gives the window, or raises the silent abort exception when it no longer exists. The pointer
  // holds only until messages are next handled, so callers ask again each time instead of keeping
  // it.
  TfrmMain* Alive() const {
    TfrmMain* form = Form;
    if (!form)
      Abort();
    return form;
  }

  void Progress(int position) {
    Alive()->ProgressBar->SetPosition(position);
    Pump();
  }

  // Lets the window repaint; what the pending messages do may end it.
  void Pump() {
    Application->ProcessMessages();
    Alive();
  }

  // A key that is absent counts as removed, so a second run over a half-cleaned machine gets
  // through. Only an existing key that resists is an error.
  static void DeleteExistingKey(TRegistry& reg, const std::string& key) {
    if (reg.KeyExists(key) && !reg.DeleteKey(key))
      throw ERemoveError(1, key);
  }

  void RemoveRegistryEntries() {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    for (const char* key : PciKeys)
      DeleteExistingKey(reg, key);

    if (reg.OpenKey(RunKey, true)) {
      for (const char* value : RunValues)
        reg.DeleteValue(value); // one that cannot go is passed over
      reg.CloseKey();
    }

    for (const auto& asio : AsioKeys) {
      reg.SetRootKey(asio.Root);
      DeleteExistingKey(reg, asio.Key);
    }

    // The loop above leaves the root at HKEY_CURRENT_USER, and the keys below belong to the local
    // machine.
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    std::vector<std::string> names;
    if (reg.OpenKey(WaveKey, false)) {
      // The names are collected and the key closed first, so that the deletions don't disturb the
      // listing.
      names = reg.GetKeyNames();
      reg.CloseKey();
    }
    for (const std::string& name : names) {
      if (!NamesDriver(name))
        continue;
      std::string path = std::string(WaveKey) + "\\" + name;
      std::string softwareKey;
      if (reg.OpenKey(path, false)) {
        // Read before the subkey is deleted, since the value goes with it. It is the only pointer
        // to the driver's software key.
        softwareKey = reg.ReadString("SoftwareKey");
        reg.CloseKey();
      }
      // The name stays empty when the subkey could not be opened, and then there is no software
      // key to remove.
      if (!softwareKey.empty())
        DeleteExistingKey(reg, softwareKey);
      if (!reg.DeleteKey(path))
        throw ERemoveError(1, path);
    }
  }

  static void UpdateSystemIni() {
    TIniFile ini("system.ini");
    for (const std::string& section : ini.ReadSections()) {
      // With no space in the name, find gives npos and substr keeps all of it. "Tarvox Mixer" is
      // thus erased for its first word, while "tarvoxcfg" stays.
      std::string firstWord = section.substr(0, section.find(' '));
      if (Upper(firstWord) == "TARVOX")
        ini.EraseSection(section); // its error stops the run
    }
  }

  static void UpdateControlIni() {
    try {
      TIniFile("control.ini").DeleteKey("MMCPL", "tarvoxApplet");
    } catch (const EIniFileException&) {
      // Left as it is; the run goes on.
    }
  }

  void DeleteCommonFiles() {
    for (const char* name : CommonDriverFiles) {
      std::string path = Folders.System + "\\" + name;
      if (FileExists(path))
        DeleteFile(path); // a manager still running keeps its file
    }
  }

  void DeletePrivateFiles() {
    std::vector<std::string> files;
    for (const char* name : PrivateDriverFiles)
      files.push_back(Folders.System + "\\" + name);
    files.push_back(Folders.Windows + "\\" + ManagerSettings);
    // Every file is tried even after a failure, and the failures are counted so that one box
    // covers them all. The run then goes on.
    int failures = 0;
    for (const std::string& path : files)
      if (FileExists(path) && !DeleteFile(path))
        ++failures;
    if (failures > 0)
      Box(RemoveErrorText(2), "Info", MB_OK | MB_ICONINFORMATION);
  }

  void DeleteInfFiles() {
    std::string inf = Folders.Windows + "\\inf";
    try {
      // In the main folder only the oem*.inf files are looked at, in "other" every .inf file.
      // Whether a file goes is decided by its content, not its name.
      DeleteInfFilesIn(inf, "oem*.inf");
      DeleteInfFilesIn(inf + "\\other", "*.inf");
    } catch (const EInOutError&) {
      // Both a file that cannot be read and one that cannot be deleted arrive here, and the user
      // sees the same text for either.
      throw ERemoveError(5);
    }
  }

  static void DeleteInfFilesIn(const std::string& folder, const char* pattern) {
    TSearchRec F;
    // Directories are not in the mask. A folder that is missing or has no match gives a nonzero
    // result, so the loop is skipped without an error.
    int rc = FindFirst(folder + "\\" + pattern, faReadOnly | faHidden | faSysFile | faArchive, F);
    try {
      for (; rc == 0; rc = FindNext(F)) {
        std::string path = folder + "\\" + F.Name;
        // The file is deleted only if it names the driver. InfMentionsDriver has closed it by
        // then, so its own handle cannot block the deletion.
        if (InfMentionsDriver(path) && !DeleteFile(path))
          throw EInOutError("File access denied", int(GetLastError()));
      }
    } catch (...) {
      // The search handle is released on the error path too, before the exception travels on.
      FindClose(F);
      throw;
    }
    FindClose(F);
  }

  // Turns null when the window is destroyed, which is what Alive tests.
  TWeakRef<TfrmMain> Form;
  TRemovalFolders Folders;
};

} // namespace

std::string RemoveErrorText(int32_t code, const std::string& key) {
  switch (code) {
  case 1:
    return "Could not remove registry entry " + key + ".";
  case 2:
    return "Could not remove all driver files. This is not critical because this files will be "
           "overwritten by new driver files.";
  case 3:
    return "Could not update \"system.ini\".";
  case 4:
    return "Could not update \"control.ini\".";
  case 5:
    return "Could not delete .inf file(s).";
  default:
    return "Code: " + std::to_string(code);
  }
}

ERemoveError::ERemoveError(int32_t code, const std::string& key)
    : Exception("Error while removing Tarvo 4 Midi components.\r\n" + RemoveErrorText(code, key)),
      Code(code) {}

// Stops at the first line that matches. An empty file gives false.
bool InfMentionsDriver(const std::string& fileName) {
  TTextFile f(fileName);
  f.Reset();
  bool found = false;
  while (!found && !f.Eof())
    found = NamesDriver(f.ReadLn());
  f.Close();
  return found;
}

// These functions return the length without the terminator when the name fits, and the size needed
// with it when it doesn't. A folder of 300 characters first gives 301, the buffer grows to 301,
// and the second call gives 300.
std::string KernelFolder(TFolderFunction get) {
  std::vector<char> buffer(256);
  UINT length = get(buffer.data(), UINT(buffer.size()));
  if (length >= buffer.size()) {
    buffer.resize(length);
    length = get(buffer.data(), UINT(buffer.size()));
  }
  // Zero means the call failed. A length that still doesn't fit means the answer grew between the
  // two calls, and the buffer can't be used.
  if (length == 0 || length >= buffer.size())
    return "";
  return std::string(buffer.data(), strnlen(buffer.data(), length));
}

TfrmMain::TfrmMain(TComponent* AOwner) : TForm(AOwner) {
  ReadDesign(this);
  SetMessageHandler(UM_START_REMOVAL, [this](TMessage&) { RunRemoval(); });
}

TfrmMain::~TfrmMain() {
  // Cleared only when it points to this window, so that destroying another instance leaves it
  // alone.
  if (frmMain == this)
    frmMain = nullptr;
}

void TfrmMain::FormCreate(TObject*) {
  SetCaption("Tarvo 4 MidiRemover");
}

void TfrmMain::FormActivate(TObject*) {
  // Posted rather than called, so that the activation is finished before the long run begins.
  PostMessageA(Handle(), UM_START_REMOVAL, 0, 0);
}

void TfrmMain::RunRemoval() {
  // Activations after the first, as when a message box of the run closes,
  // find the run started.
  if (FRemovalStarted)
    return;
  // Set before the run starts, because the run handles messages itself and a second start message
  // could arrive in the middle of it.
  FRemovalStarted = true;
  // Messages handled during the run may destroy this object, so afterwards the window is reached
  // only through this reference.
  TWeakRef<TfrmMain> self(this);
  TRemovalRun run(this);
  // Two levels are needed: showing the error can itself throw, when the window has gone, and the
  // outer handler must catch that as well.
  try {
    try {
      run.Execute();
    } catch (const ERemoveError& e) {
      RebootRequested = false;
      run.Action("Error.");
      run.Box(e.Message(), "Error", MB_OK | MB_ICONERROR);
    }
  } catch (...) {
    // Whatever stopped the run, the window closes; the error goes on to
    // the application's error box.
    if (self)
      self->Close();
    throw;
  }
  if (self)
    self->Close();
}
