#include "platform/win/shellexec.h"

#include "platform/win/machine.h"
#include "platform/win/process.h"
#include "platform/win/text.h"
#include "platform/win/trace.h"

#include <cerrno>
#include <dirent.h>
#include <exception>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr HINSTANCE Started = HINSTANCE(42);

// The path of the program called name in folder dir: an entry spelt as the
// name or, failing that, one equal to it without regard to case, in both
// cases with or without ".exe". Empty when the folder has none.
std::string FindInFolder(const std::string& dir, std::string_view name) {
  if (dir.empty())
    return {};
  std::string spelt(name);
  bool hasExe = name.size() > 4 && SameText(name.substr(name.size() - 4), ".exe");
  std::string other = hasExe ? spelt.substr(0, spelt.size() - 4) : spelt + ".exe";
  struct stat st;
  for (const std::string& candidate : {spelt, other}) {
    std::string path = dir + "/" + candidate;
    if (stat(path.c_str(), &st) == 0)
      return path;
  }
  DIR* d = opendir(dir.c_str());
  if (d == nullptr)
    return {};
  std::string found;
  while (const dirent* e = readdir(d)) {
    if ((SameText(e->d_name, spelt) || SameText(e->d_name, other)) &&
        (found.empty() || found > e->d_name))
      found = e->d_name;
  }
  closedir(d);
  return found.empty() ? found : dir + "/" + found;
}

// Where to look for a program that is named without a folder: the system
// directory first, then the folder of the running program.
std::string FindProgram(std::string_view name) {
  std::string systemDir;
  try {
    systemDir = Machine::SystemDir();
  } catch (const std::exception&) {
    // A machine without a root has no system directory to look in.
  }
  std::string path = FindInFolder(systemDir, name);
  return path.empty() ? FindInFolder(ProgramFolder(), name) : path;
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int SpawnError(int error, const std::string& program) {
  switch (error) {
  case ENOENT:
    return FolderExists(program.substr(0, program.find_last_of('/') + 1)) ? SE_ERR_FNF : SE_ERR_PNF;
  case ENOTDIR:
    return SE_ERR_PNF;
  case EACCES:
  case EPERM:
    return SE_ERR_ACCESSDENIED;
  case ENOMEM:
  case EAGAIN:
    return SE_ERR_OOM;
  default:
    return ERROR_BAD_FORMAT;
  }
}

// Starts the program; the result code as ShellExecuteA gives it, and the
// child's pid when it was started.
HINSTANCE Start(LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                pid_t& pid) {
  if (lpOperation != nullptr && !SameText(lpOperation, "open"))
    return HINSTANCE(SE_ERR_NOASSOC);
  std::string_view file = lpFile == nullptr ? "" : lpFile;
  if (file.empty())
    return HINSTANCE(SE_ERR_FNF);
  std::string program;
  if (file.front() == '/')
    program = file;
  else if (file.find_first_of("/\\") == std::string_view::npos)
    program = FindProgram(file);
  if (program.empty())
    return HINSTANCE(SE_ERR_FNF);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (lpDirectory != nullptr && *lpDirectory != '\0') {
    std::string dir = Machine::ResolvePath(lpDirectory);
    if (!FolderExists(dir)) {
      posix_spawn_file_actions_destroy(&actions);
      return HINSTANCE(SE_ERR_PNF);
    }
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  }
  // The child starts with no signal blocked, whatever this thread blocks.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

  std::string_view params = lpParameters == nullptr ? "" : lpParameters;
  char* argv[] = {program.data(), params.empty() ? nullptr : const_cast<char*>(lpParameters),
                  nullptr};
  int error = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0)
    return HINSTANCE(SpawnError(error, program));
  Trace::Event("process-started", {Trace::Text("program", program), Trace::Text("params", params)});
  return Started;
}

} // namespace

HINSTANCE ShellExecuteA(HWND /*hwnd*/, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                        LPCSTR lpDirectory, int /*nShowCmd*/) {
  pid_t pid = 0;
  HINSTANCE result = Start(lpOperation, lpFile, lpParameters, lpDirectory, pid);
  if (result == Started)
    ReapInBackground(pid);
  return result;
}

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* lpExecInfo) {
  if (lpExecInfo == nullptr || lpExecInfo->cbSize != sizeof(SHELLEXECUTEINFOA))
    return FALSE;
  lpExecInfo->hProcess = HANDLE(0);
  pid_t pid = 0;
  lpExecInfo->hInstApp = Start(lpExecInfo->lpVerb, lpExecInfo->lpFile, lpExecInfo->lpParameters,
                               lpExecInfo->lpDirectory, pid);
  if (lpExecInfo->hInstApp != Started)
    return FALSE;
  if (lpExecInfo->fMask & SEE_MASK_NOCLOSEPROCESS)
    lpExecInfo->hProcess = AdoptProcess(pid);
  else
    ReapInBackground(pid);
  return TRUE;
}
