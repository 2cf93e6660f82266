#include "remover/program.h"

#include <string>

#include "platform/user/winuser.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/sysfiles.h"

namespace {

const char* const Question = "This program will remove all Tarvo 4 Midi software components from "
                             "your computer.\r\nDo you want to proceed?";
const char* const DriverInUse =
    "Tarvo 4 Midi Drivers are still in use. First please first deactivate or remove all Tarvo 4 "
    "Midi devices from the Device Manager or start Windows in SAFE MODE.";

} // namespace

int RunRemover(TFolderFunction systemDir, TFolderFunction windowsDir) {
  if (MessageBoxA(HWND(0), Question, "Warning", MB_YESNO | MB_DEFBUTTON2 | MB_ICONSTOP) != IDYES)
    return 0;
  // Without its folders the removal would name its files at the root of
  // the file system: it stops before it touches anything.
  TRemovalFolders folders{KernelFolder(systemDir), KernelFolder(windowsDir)};
  if (folders.System.empty() || folders.Windows.empty()) {
    Application->ShowException(folders.System.empty()
                                   ? "Could not read the Windows system directory"
                                   : "Could not read the Windows directory");
    return 0;
  }
  // The loaded driver holds its module: while it cannot go, nothing else
  // is touched.
  std::string driver = folders.System + "\\tarvox.DRV";
  if (FileExists(driver) && !DeleteFile(driver)) {
    MessageBoxA(HWND(0), DriverInUse, "Error", MB_OK | MB_ICONERROR);
    return 0;
  }
  Application->CreateForm(frmMain);
  frmMain->Folders = folders;
  frmMain->Show();
  Application->Run();
  if (RebootRequested)
    ExitWindowsEx(EWX_FORCE | EWX_REBOOT, 0);
  return 0;
}
