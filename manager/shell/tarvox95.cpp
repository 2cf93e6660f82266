// The card manager's program entry.

#include "manager/shell/mixericon.h"
#include "manager/shell/startup.h"
#include "platform/display/select.h"
#include "platform/user/iconreach.h"
#include "platform/vcl/forms.h"

int main() {
  // Started again while it runs (from the desktop's menu): the manager that
  // runs opens its control window, as a double click on its icon does.
  if (OpenRunningInstance())
    return 0;
  std::string error;
  // The driver answers "getstates" while the desktop comes up; a start that
  // gets no desktop asks the driver nothing.
  if (!SelectDesktop(error, BeginStatesQuery))
    EndWithoutDesktop(error);
  RegisterIconResource("MIXERICON", MixerIconImages());
  TApplication application(nullptr);
  application.Initialize();
  application.SetTitle("Tarvo 4 Manager");
  return RunStartup();
}
