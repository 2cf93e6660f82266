/*
 * Passes an exit request to the machine session, traces whether it was taken, and turns a refusal
 * into FALSE with ERROR_NOT_READY.
 */
#include "platform/user/winuser.h"

#include <string>

#include "platform/win/kernel.h"
#include "platform/win/session.h"
#include "platform/win/trace.h"

BOOL ExitWindowsEx(UINT uFlags, DWORD /*dwReserved*/) {
  std::string error;
  bool taken = MachineSession::RequestExit(uFlags, error);
  Trace::Event("exitwindows",
               {Trace::Number("flags", uFlags), Trace::Number("taken", taken ? 1 : 0)});
  if (!taken) {
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  return TRUE;
}
