#include "platform/display/select.h"

#include <cstdlib>

#include "platform/display/desktop.h"

bool SelectDesktop(std::string& error) {
  const char* name = std::getenv("TARVOX_DESKTOP");
  std::string desktop = name ? name : "";
  if (desktop.empty() || desktop == "headless") {
    SetDesktop(std::make_unique<TDesktop>());
    return true;
  }
  error = "TARVOX_DESKTOP=" + desktop + " names no desktop this build has; use headless";
  return false;
}
