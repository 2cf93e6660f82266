// Kernel functions: waiting and the machine's Windows folders.
#pragma once

#include "platform/win/wintypes.h"

void Sleep(DWORD dwMilliseconds);
// Copy the folder's path with its terminating zero into lpBuffer and return
// its length; when uSize is too small, return the size needed (with the
// zero) and copy nothing. 0 on failure.
UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
