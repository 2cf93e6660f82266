// A driver installation on the simulated machine: the driver module and the
// files, registry keys and values, system.ini and control.ini entries and
// setup information files that belong to the card's driver, beside foreign
// look-alikes of each that belong to others. Installing again changes
// nothing more.
#pragma once

#include <string>

// Lays the installation into the machine's root; moduleFile is the built
// driver module that goes into the system directory. Throws
// std::runtime_error naming what failed.
void InstallDriver(const std::string& moduleFile);
