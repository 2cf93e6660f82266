// Kernel functions: the last error, waiting, the processes this one
// started, and the machine's Windows folders.
#pragma once

#include "platform/win/wintypes.h"

// Errors of the last failed call.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

// The error of the calling thread's last failed call.
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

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
