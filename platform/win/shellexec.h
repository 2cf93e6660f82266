// Starting programs as the shell does.
#pragma once

#include "platform/win/wintypes.h"

constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int ERROR_BAD_FORMAT = 11;
constexpr int SE_ERR_NOASSOC = 31;

// Starts the program lpFile, found in the system directory or beside the
// calling program (without regard to case, and with or without its ".exe"),
// with lpParameters as its one argument. No shell is involved. Only the
// default verb (nullptr or "open") is known. An absolute lpFile is used as it
// is; a relative one must be a bare name. A non-empty lpDirectory is the
// folder the program starts in (SE_ERR_PNF when it does not exist). The
// result is above 32 when the program was started, else one of the small
// error codes above. The child is reaped in the background.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                        LPCSTR lpDirectory, int nShowCmd);

constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;

// What ShellExecuteExA starts and how; cbSize must be its size.
struct SHELLEXECUTEINFOA {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCSTR lpVerb;
  LPCSTR lpFile;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  // The result as ShellExecuteA gives it.
  HINSTANCE hInstApp;
  // With SEE_MASK_NOCLOSEPROCESS, the started process, for
  // WaitForSingleObject and GetExitCodeProcess; the caller closes it with
  // CloseHandle. Else 0.
  HANDLE hProcess;
};

// Starts a program as ShellExecuteA does; TRUE when it was started.
BOOL ShellExecuteExA(SHELLEXECUTEINFOA* lpExecInfo);
