// This process's program, and the processes it started, behind process
// handles.
#pragma once

#include <string>
#include <sys/types.h>

#include "platform/win/wintypes.h"

// A handle of a started child, for WaitForSingleObject, GetExitCodeProcess
// and CloseHandle; the child is no longer reaped in the background.
HANDLE AdoptProcess(pid_t pid);
// Waits for the child on a thread of its own, so that it leaves no zombie
// behind and the process's handling of SIGCHLD stays as it is.
void ReapInBackground(pid_t pid);

// The folder the running program's file lies in; empty when it cannot be
// told.
const std::string& ProgramFolder();
