// Picks the desktop named by TARVOX_DESKTOP.
#pragma once

#include <functional>
#include <string>

// Installs the desktop that TARVOX_DESKTOP names: "headless", or a display
// backend the program has (see RegisterDesktop) or finds beside itself as
// the module tarvox-desktop-NAME.so, loaded only then, "qt" being the
// default when there is a display. False, with a message for the user that says
// how to run headless, when there is no display or the named desktop
// cannot be had. Once the desktop is sure to come up, starting is called
// where given: before the desktop is brought up where its display has
// answered already, so that what the program begins there goes on while
// the desktop comes up, else once it is up. A program that gets no desktop
// has never had it called.
bool SelectDesktop(std::string& error, const std::function<void()>& starting = nullptr);
// Ends the program that cannot have its desktop, before its first window:
// the message on stderr and in the trace, exit code 2.
[[noreturn]] void EndWithoutDesktop(const std::string& error);
