// The card daemon: one process per machine that stands in for the cards and
// the driver's virtual device. It listens on the card's socket in the
// machine's runtime folder, serves peers of its own user only, and runs
// single-threaded on poll() until SIGTERM, SIGINT or SIGHUP, which stop it
// cleanly: socket and pid file are removed. While it runs it holds the
// driver's module in the system directory in use, as the loaded driver
// does, so that the module cannot be deleted.
#pragma once

#include "sim/card/description.h"

#include <string>

// The daemon's pid file, "card.pid" in the runtime folder. The daemon holds
// an exclusive flock on it for its whole life, so a second daemon on the
// same machine is refused and a stop can wait for the lock to go.
std::string CardPidPath();
// Where a daemon started in the background writes its messages.
std::string CardLogPath();

// Runs the daemon. With readyFd >= 0 (a daemon started in the background),
// once the socket listens the daemon sends its messages to the log file
// instead of stderr, writes one byte to readyFd and closes it. Returns the
// process's exit code; errors are written to stderr.
int RunCardDaemon(const TMachineDescription& machine, int readyFd);
