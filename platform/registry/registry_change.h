// Changing the machine's registry while other programs of the machine may
// change it too: each change reads the file, changes it and writes it back
// under an exclusive lock (the file "registry.lock" in the machine's
// runtime folder), so that no program's change overwrites another's. The
// file is still replaced atomically, so readers need no lock.
#pragma once

#include <functional>

#include "platform/registry/registry_file.h"

// Runs change on the registry as the file holds it now and writes the
// registry back when change returns true; returns what change returned.
// Waits at most a few seconds for another program's change to end. Throws
// ERegistryFileError when the file cannot be read, std::runtime_error when
// the lock cannot be had or the file cannot be written (the file then stays
// as it was).
bool ChangeRegistry(const std::function<bool(TRegistryFile&)>& change);
