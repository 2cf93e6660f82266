// Kernel functions: waiting, the processes this one started, and the
// machine's Windows folders.
#pragma once

#include "platform/win/wintypes.h"

void Sleep(DWORD dwMilliseconds);

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD STILL_ACTIVE = 259;

// Waits at most dwMilliseconds (INFINITE: for ever) until the process the
// handle names has ended: WAIT_OBJECT_0 when it has, WAIT_TIMEOUT when the
// time ran out first, WAIT_FAILED for a handle that names no process. 0
// milliseconds only looks.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// The process's exit code (128 + the signal's number when a signal ended
// it), or STILL_ACTIVE while it runs. FALSE for a handle that names no
// process.
BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode);
// Ends the handle; the process runs on.
BOOL CloseHandle(HANDLE hObject);
// Copy the folder's path with its terminating zero into lpBuffer and return
// its length; when uSize is too small, return the size needed (with the
// zero) and copy nothing. 0 on failure.
UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
