/*
 * Keeps a last error for each thread, sleeps through signals, and copies the machine's folder
 * paths into callers' buffers, turning exceptions into a 0 result.
 */
#include "platform/win/kernel.h"

#include "platform/win/machine.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

namespace {

UINT CopyFolder(const std::string& path, LPSTR lpBuffer, UINT uSize) {
  UINT length = UINT(path.size());
  // The closing zero needs a place too: a path of 10 characters needs uSize 11.
  if (lpBuffer == nullptr || uSize <= length)
    return length + 1;
  std::memcpy(lpBuffer, path.c_str(), length + 1);
  return length;
}

thread_local DWORD LastError = ERROR_SUCCESS;

} // namespace

DWORD GetLastError() {
  return LastError;
}

void SetLastError(DWORD dwErrCode) {
  LastError = dwErrCode;
}

void Sleep(DWORD dwMilliseconds) {
  timespec left{time_t(dwMilliseconds / 1000), long(dwMilliseconds % 1000) * 1000000L};
  // An interrupted nanosleep writes the time still left into left, so the next round sleeps only
  // the rest.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  try {
    return CopyFolder(Machine::SystemDir(), lpBuffer, uSize);
  } catch (const std::exception&) {
    return 0;
  }
}

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
  try {
    return CopyFolder(Machine::WindowsDir(), lpBuffer, uSize);
  } catch (const std::exception&) {
    return 0;
  }
}
