/*
 * Keeps started children in one table behind handles, guarded by one lock. AdoptProcess enters a
 * child; waiting, asking for the exit code and closing all look the handle up and call Ended,
 * which collects the child's status without blocking and stores it. A child without a handle goes
 * to ReapInBackground instead. Each pid must be waited for on one of these two ways only, as its
 * status can be collected just once.
 */
#include "platform/win/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/win/handletable.h"
#include "platform/win/kernel.h"

namespace {

// ExitCode stays STILL_ACTIVE until Ended is set. From then on Pid must not be waited for again,
// since the system may give the number to another process.
struct TProcess {
  pid_t Pid;
  bool Ended = false;
  DWORD ExitCode = STILL_ACTIVE;
};

struct TProcesses {
  std::mutex Lock;
  // Multiples of four, as the kernel's handles are.
  THandleTable<TProcess> Handles{0x100, 0xFFFFFFFC, 4};
};

TProcesses& Processes() {
  static TProcesses processes;
  return processes;
}

// Whether the child has ended, reaping it when it has. Called with the lock
// held.
bool Ended(TProcess& p) {
  if (p.Ended)
    return true;
  int status = 0;
  pid_t r;
  while ((r = waitpid(p.Pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r == 0)
    return false;
  // An exit with code 3 is stored as 3, and an end by signal 9 as 128 + 9 = 137.
  p.Ended = true;
  // A child that cannot be waited for (reaped elsewhere) counts as ended.
  if (r < 0)
    p.ExitCode = 0;
  else
    p.ExitCode = WIFEXITED(status) ? DWORD(WEXITSTATUS(status)) : DWORD(128 + WTERMSIG(status));
  return true;
}

} // namespace

void ReapInBackground(pid_t pid) {
  try {
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child is reaped when this process ends.
  }
}

// No thread waits for an adopted child: it is reaped when a later call on its handle finds it
// ended.
HANDLE AdoptProcess(pid_t pid) {
  TProcesses& t = Processes();
  std::lock_guard<std::mutex> guard(t.Lock);
  return HANDLE(t.Handles.Add(TProcess{pid}));
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    {
      // The lock is held for one look only and not during the sleep, so other threads can use
      // their handles. The handle is looked up anew each time, as it may have been closed
      // meanwhile.
      TProcesses& t = Processes();
      std::lock_guard<std::mutex> guard(t.Lock);
      TProcess* process = t.Handles.Find(uint32_t(hHandle));
      if (!process)
        return WAIT_FAILED;
      if (Ended(*process))
        return WAIT_OBJECT_0;
    }
    // Checked after the child itself, so a timeout of 0 still reports a child that has ended.
    if (dwMilliseconds != INFINITE &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(dwMilliseconds))
      return WAIT_TIMEOUT;
    Sleep(1);
  }
}

BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode) {
  TProcesses& t = Processes();
  std::lock_guard<std::mutex> guard(t.Lock);
  TProcess* process = t.Handles.Find(uint32_t(hProcess));
  if (!process || lpExitCode == nullptr)
    return FALSE;
  // Called for its effect: it brings ExitCode up to date.
  Ended(*process);
  *lpExitCode = process->ExitCode;
  return TRUE;
}

BOOL CloseHandle(HANDLE hObject) {
  TProcesses& t = Processes();
  std::lock_guard<std::mutex> guard(t.Lock);
  TProcess* process = t.Handles.Find(uint32_t(hObject));
  if (!process)
    return FALSE;
  // Once the entry is gone nothing here knows the pid, so a child that still runs is passed to a
  // thread that reaps it.
  if (!Ended(*process))
    ReapInBackground(process->Pid);
  t.Handles.Remove(uint32_t(hObject));
  return TRUE;
}

const std::string& ProgramFolder() {
  static const std::string folder = [] {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    // readlink cuts a long path without an error, so a full buffer counts as a failure.
    if (n <= 0 || n == ssize_t(sizeof exe))
      return std::string();
    std::string path(exe, size_t(n));
    // "/opt/a/prog" gives "/opt/a"; for "/prog" the slash is at 0, and the minimum of 1 keeps "/".
    return path.substr(0, std::max<size_t>(path.find_last_of('/'), 1));
  }();
  return folder;
}
