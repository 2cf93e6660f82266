// Makes the Qt desktop known to the programs that link this object: the
// name "qt" for TARVOX_DESKTOP, and the default where there is a display.
#include "platform/display/qt/qtdesktop.h"

namespace {

[[maybe_unused]] const bool Registered = [] {
  RegisterDesktop("qt", {CanOpenQtApplication, OpenQtDesktop});
  return true;
}();

} // namespace
