// The machine's session: what starts when the simulated machine starts, and
// what a program's ExitWindowsEx ends and starts again.
//
// At start the session starts the card's driver when it is installed (its
// module in the system directory and named in [drivers] of system.ini),
// then the programs the registry lists under
// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run, as
// they would start at log-on. The programs it started are the session's.
// Asked to log off, restart or shut down (platform/win/session.h), it ends
// them with SIGTERM, which the platform turns into the end-of-session
// messages, and a program that has not ended after a few seconds stops the
// request; a request that forces the end (EWX_FORCE) kills them at once,
// without the messages. A restart then stops the card and starts everything
// again as at start; a log-off starts the programs again; a shut-down ends
// the session. SIGTERM, SIGINT and SIGHUP end the session as a shut-down
// that asks first and kills what is still there after those seconds.
#pragma once

#include <string>

// Runs the session in the foreground until it is shut down. machineFile
// names the card's machine description ("" for the default machine).
// Returns the process's exit code; errors are written to stderr, and what
// the session does to stdout.
int RunSession(const std::string& machineFile);
