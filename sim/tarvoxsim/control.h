// Starting and stopping the card daemon from the command line.
#pragma once

#include "sim/card/description.h"

// Starts the daemon in the background and returns 0 once the card answers on
// its socket; when the daemon fails to come up, writes its messages to
// stderr and returns non-zero.
int StartCardDaemon(const TMachineDescription& machine);
// Stops the daemon with SIGTERM and waits until it has gone (its lock on the
// pid file is released, so socket and pid file are removed). No daemon
// running is not an error.
int StopCardDaemon();
// Whether a card daemon runs on the machine.
bool CardDaemonRuns();
