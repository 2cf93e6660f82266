// Starting and stopping the card daemon from the command line.
#pragma once

#include "sim/card/description.h"

// Starts the daemon in the background and returns 0 once the card answers on
// its socket; when the daemon fails to come up, writes its messages to
// stderr and returns non-zero.
int StartCardDaemon(const TMachineDescription& machine);
// Stops the daemon with SIGTERM and waits until it has left its sound
// server and ended; one that has not ended after a few seconds is killed,
// with a message. Returns 0 once no daemon runs (none running is not an
// error), non-zero while one still does.
int StopCardDaemon();
// Whether a card daemon runs on the machine.
bool CardDaemonRuns();
