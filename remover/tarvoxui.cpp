// The driver remover's program entry: the desktop and the application, then
// the program itself (remover/program.h).
#include <string>

#include "platform/display/select.h"
#include "platform/vcl/forms.h"
#include "remover/program.h"

int main() {
  std::string error;
  if (!SelectDesktop(error))
    EndWithoutDesktop(error);
  TApplication application(nullptr);
  application.Initialize();
  application.SetTitle("Tarvo 4 Midi Deinstallation");
  return RunRemover();
}
