// The machine's session: the process that starts the card's driver and the
// programs listed to run at log-on, and that ends and starts them again when
// a program asks to log off, restart or shut down (ExitWindowsEx). It
// listens on a socket in the machine's runtime folder and takes requests
// from programs of its own user only.
//
// A request is one line, "exit <flags>\n" with the flags in decimal; the
// session answers "ok\n" before it carries it out.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/wintypes.h"

namespace MachineSession {

// "<runtime>/session.sock" and "<runtime>/session.pid"; the session holds
// an exclusive lock on its pid file while it runs.
std::string SocketPath();
std::string PidPath();

std::string ExitRequest(UINT flags);
// The flags of a request line (without its line end); false when the line
// is no request.
bool ParseExitRequest(std::string_view line, UINT& flags);

// Hands the request to the running session and waits for its answer (at
// most a few seconds); false with the reason in error when no session runs
// or it did not take the request.
bool RequestExit(UINT flags, std::string& error);

} // namespace MachineSession
