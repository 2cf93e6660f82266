// The manager's start-up: the check of the driver's states, the windows,
// the notification-area icon and the message loop that runs until an end is
// requested.
#pragma once

#include <array>
#include <cstdint>

#include "platform/user/shellapi.h"

// Set to end the message loop.
extern bool QuitRequested;
// The program's icon "MIXERICON", loaded once at start.
extern HICON MixerIcon;

// The answer of "getstates": word 0 the driver, words 1 to 4 the cards.
using TStatesBlock = std::array<int32_t, 5>;

// Shows the messages for the states block.
void CheckDriverStates(const TStatesBlock& states);

// The notification-area icon of the manager, owned by the given window.
NOTIFYICONDATAA TrayIconData(HWND owner, HICON icon);

// Asks the driver for its states ("getstates") and returns while the driver
// answers, so that the program can go on meanwhile: the desktop comes up
// while it does. StartManager takes the answer; without this, it asks the
// driver itself.
void BeginStatesQuery();

// Runs the manager from the states check to the end of its message loop;
// the process's exit code: 0, or 1 when the driver could not be asked
// because the machine's 16-bit memory is not there (said on stderr and in
// the trace).
int RunStartup();

// RunStartup before and after its loop. StartManager checks the driver's
// states (asking for them, unless BeginStatesQuery has) and, when the driver is in order, loads the
// icon, creates the windows and adds the notification-area icon; true when the loop is to run.
// EndManager removes what StartManager added.
bool StartManager();
void EndManager();
