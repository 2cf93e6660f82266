// Where the simulated machine keeps its folders and files. Every program of
// the machine finds its root in TARVOX_ROOT (default: "tarvox" under the
// user's XDG data directory). Windows names resolve without regard to case
// and with backslashes or slashes, so "inf\other" finds "INF/OTHER".
//
// The environment is read at every call, so a test can move the whole
// machine to a fresh folder by setting TARVOX_ROOT (see also Heap16::Close).
#pragma once

#include <string>

namespace Machine {

// The machine's root folder, without a trailing slash.
std::string RootDir();
// The Windows directory, "<root>/WINDOWS".
std::string WindowsDir();
// The system directory, "<root>/WINDOWS/SYSTEM".
std::string SystemDir();
// The machine's private runtime folder, "<root>/run": created with mode 0700
// when missing. Throws std::runtime_error when it cannot be created, or when
// it belongs to another user or is open to group or others.
std::string RuntimeDir();

// Turns a Windows-style or relative path into the path of an existing
// entry where one matches: backslashes become slashes and every component is
// matched to an existing entry without regard to case. Components that match
// nothing are kept as given, so the result also names a file to be created.
// "." is passed over and ".." takes the component before it away, as
// Windows reads them; once the path has reached the machine's root, ".."
// goes no further up, as it does not above the root of a drive.
std::string ResolvePath(const std::string& path);

} // namespace Machine
