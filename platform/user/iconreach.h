// A program's notification-area icon as the program's next start on the
// same machine reaches it. While a process shows its icon it holds the
// program's place in the machine's runtime folder (a lock and a socket
// named after the program); a second start of the program (the desktop's
// menu entry, while the session's manager runs) asks the holder to act as
// a double click on its icon would, and ends. So the program runs once per
// machine and its icon shows once.
#pragma once

#include "platform/user/shellapi.h"

// Takes the program's place for the icon; false when another process of
// the program holds it (its icon shows already). A machine whose runtime
// folder cannot be had leaves the icon unreachable but shown.
bool ClaimIconReach(const NOTIFYICONDATAA& data);
// Gives the place up again (the icon goes).
void ReleaseIconReach();
// Asks the process of this program that shows its icon on the machine to
// act as a double click on it; true when one did.
bool OpenRunningInstance();
