// Whether a module file is whole enough to be loaded. The system's loader
// maps each segment a module's headers name; a file cut short (a copy or
// a download that stopped) has segments that reach past its end, and the
// first touch of those pages ends the process with SIGBUS instead of an
// error. Checked before the module is loaded.
#pragma once

#include <string>

// True when the file is a shared object of this machine's kind whose
// program headers, segments and section headers all lie within the file;
// false with the reason.
bool ModuleFileWhole(const std::string& path, std::string& reason);
