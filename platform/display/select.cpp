#include "platform/display/select.h"

#include <cstdlib>

#include "platform/display/desktop.h"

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

} // namespace

bool SelectDesktop(std::string& error) {
  const char* value = std::getenv("TARVOX_DESKTOP");
  std::string name = value ? value : "";
  if (name == "headless") {
    SetDesktop(std::make_unique<TDesktop>());
    return true;
  }
  if (name.empty())
    name = "qt";
  TDesktopFactory factory = FindDesktop(name);
  if (!factory) {
    error = "TARVOX_DESKTOP=" + name + " names no desktop this program has" + HowToRunHeadless;
    return false;
  }
  if (!HasDisplay()) {
    error = std::string("there is no display to show the windows on (DISPLAY is not set)") +
            HowToRunHeadless;
    return false;
  }
  std::unique_ptr<TDesktop> desktop = factory(error);
  if (!desktop) {
    error += HowToRunHeadless;
    return false;
  }
  SetDesktop(std::move(desktop));
  return true;
}
