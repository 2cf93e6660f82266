// Picks the desktop named by TARVOX_DESKTOP.
#pragma once

#include <string>

// Installs the desktop that TARVOX_DESKTOP names ("headless" is the
// default). False, with a message for the user, when it cannot be had.
bool SelectDesktop(std::string& error);
