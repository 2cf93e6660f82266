#include "platform/display/select.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/display/desktop.h"
#include "platform/display/modulefile.h"
#include "platform/win/process.h"
#include "platform/win/trace.h"

namespace {

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// True when the environment names a display to show windows on.
bool HasDisplay() {
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

const char* const HowToRunHeadless = "; to run without a display, set TARVOX_DESKTOP=headless";

// The module beside the program that holds the desktop of this name
// (tarvox-desktop-NAME.so), and registers it when it is loaded; empty when
// there is none. Names are lower-case letters and digits.
std::string DesktopModule(const std::string& name) {
  if (name.empty() ||
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos)
    return {};
  std::string path = ProgramFolder() + "/tarvox-desktop-" + name + ".so";
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : std::string();
}

// Loads the module, which registers its desktop; the desktop's factory, or
// nullptr with the reason.
const TDesktopFactory* LoadDesktop(const std::string& name, const std::string& module,
                                   std::string& error) {
  std::string damage;
  if (!ModuleFileWhole(module, damage)) {
    error = "cannot load the desktop " + module + ": " + damage;
    return nullptr;
  }
  // Kept for the rest of the process: its windows live as long.
  if (!dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
    const char* reason = dlerror();
    error = "cannot load the desktop " + module + ": " + (reason ? reason : "unknown error");
    return nullptr;
  }
  const TDesktopFactory* factory = FindDesktop(name);
  if (!factory)
    error = "the desktop module " + module + " has no desktop \"" + name + "\"";
  return factory;
}

} // namespace

void EndWithoutDesktop(const std::string& error) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
  // No window can say it.
  Trace::Event("error", {Trace::Text("text", error)});
  std::exit(2);
}

bool SelectDesktop(std::string& error, const std::function<void()>& starting) {
  const char* value = std::getenv("TARVOX_DESKTOP");
  std::string name = value ? value : "";
  if (name == "headless") {
    if (starting)
      starting();
    SetDesktop(std::make_unique<TDesktop>());
    return true;
  }
  if (name.empty())
    name = "qt";
  // A desktop the program was not built with comes from its module, loaded
  // only now that it is chosen.
  const TDesktopFactory* factory = FindDesktop(name);
  std::string module = factory ? std::string() : DesktopModule(name);
  if (!factory && module.empty()) {
    error = "TARVOX_DESKTOP=" + name + " names no desktop this program has" + HowToRunHeadless;
    return false;
  }
  if (!HasDisplay()) {
    error = std::string("there is no display to show the windows on (DISPLAY is not set)") +
            HowToRunHeadless;
    return false;
  }
  bool sure = false;
  if ((!factory && !(factory = LoadDesktop(name, module, error))) ||
      !factory->CanOpen(error, sure)) {
    error += HowToRunHeadless;
    return false;
  }
  if (sure && starting)
    starting();
  SetDesktop(factory->Open());
  if (!sure && starting)
    starting();
  return true;
}
