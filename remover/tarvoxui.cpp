// The driver remover's program entry: the desktop and the application, then
// the program itself (remover/program.h).
#include <cstdio>
#include <string>

#include "platform/display/select.h"
#include "platform/vcl/forms.h"
#include "platform/win/trace.h"
#include "remover/program.h"

int main() {
  std::string error;
  if (!SelectDesktop(error)) {
    std::fprintf(stderr, "tarvoxui: %s\n", error.c_str());
    // No window can say it.
    Trace::Event("error", {Trace::Text("text", error)});
    return 2;
  }
  TApplication application(nullptr);
  application.Initialize();
  application.SetTitle("Tarvo 4 Midi Deinstallation");
  return RunRemover();
}
