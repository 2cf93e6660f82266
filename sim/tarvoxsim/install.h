// A driver installation on the simulated machine: the driver module and the
// files, registry keys and values, system.ini and control.ini entries and
// setup information files that belong to the card's driver, beside foreign
// look-alikes of each that belong to others. Installing again changes
// nothing more.
#pragma once

#include <string>

// Lays the installation into the machine's root: moduleFile is the built
// driver module that is copied into the system directory, managerFile the
// built manager, which the system directory's "tarvox95.exe" runs, so that
// the machine runs the real manager. Throws std::runtime_error naming
// what failed.
void InstallDriver(const std::string& moduleFile, const std::string& managerFile);
