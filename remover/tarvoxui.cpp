// The driver remover's program entry: asks first, refuses while the driver
// is in use, runs the removal in its window and restarts the machine when
// the user asked for it at the end.
#include <cstdio>
#include <string>

#include "platform/display/select.h"
#include "platform/user/winuser.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/sysfiles.h"
#include "remover/mainf.h"

namespace {

const char* const Question = "This program will remove all Tarvo 4 Midi software components from "
                             "your computer.\r\nDo you want to proceed?";
const char* const DriverInUse =
    "Tarvo 4 Midi Drivers are still in use. First please first deactivate or remove all Tarvo 4 "
    "Midi devices from the Device Manager or start Windows in SAFE MODE.";

} // namespace

int main() {
  std::string error;
  if (!SelectDesktop(error)) {
    std::fprintf(stderr, "tarvoxui: %s\n", error.c_str());
    return 2;
  }
  TApplication application(nullptr);
  application.Initialize();
  application.SetTitle("Tarvo 4 Midi Deinstallation");
  if (MessageBoxA(HWND(0), Question, "Warning", MB_YESNO | MB_DEFBUTTON2 | MB_ICONSTOP) != IDYES)
    return 0;
  // The loaded driver holds its module: while it cannot go, nothing else
  // is touched.
  std::string driver = SystemDirectory() + "\\tarvox.DRV";
  if (FileExists(driver) && !DeleteFile(driver)) {
    MessageBoxA(HWND(0), DriverInUse, "Error", MB_OK | MB_ICONERROR);
    return 0;
  }
  application.CreateForm(frmMain);
  frmMain->Show();
  application.Run();
  if (RebootRequested)
    ExitWindowsEx(EWX_FORCE | EWX_REBOOT, 0);
  return 0;
}
