// The remover's program once its application is set up: the first
// question, the folders, the driver in use, the removal in its window and
// the restart the user asked for at the end.
#pragma once

#include "platform/win/kernel.h"
#include "remover/mainf.h"

// Runs the program with the kernel's functions for the system and the
// Windows directory; its exit code.
int RunRemover(TFolderFunction systemDir = GetSystemDirectoryA,
               TFolderFunction windowsDir = GetWindowsDirectoryA);
