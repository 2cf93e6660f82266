#include "manager/driver/drvcmd.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win/kernel.h"
#include "platform/win/shellexec.h"
#include "platform/win/wow32.h"

int32_t DriverConfigEnabled = 0;

// The driver answers within milliseconds; even a "setconfig" that
// reinitialises the card takes well under a second. Five seconds leave a
// loaded machine plenty of room, yet a driver that never sets its flag (a
// rundll.exe that could not load it, a hung driver) frees the user
// interface, which is blocked meanwhile, after a wait the user can bear.
uint32_t DriverConfigTimeout = 5000;

namespace {

const char* CommandName(int32_t code) {
  switch (code) {
  case CMD_GETSTATES:
    return "getstates";
  case CMD_RECONFIGURABLE:
    return "reconfigurable";
  case CMD_GETCONFIG:
    return "getconfig";
  case CMD_SETCONFIG:
    return "setconfig";
  case CMD_SETCONFIG_ONTHEFLY:
    return "setconfig_onthefly";
  default:
    return nullptr;
  }
}

// How a command's wait ended.
enum class TWait {
  Done,    // the driver set the flag
  Ended,   // rundll.exe ended without it: the command was not carried out
  TimedOut // the bound ran out while rundll.exe still runs
};

// Waits for the driver's flag, looking once a millisecond, until it is set,
// rundll.exe has ended (waiting on would only keep the user interface
// blocked) or the deadline has passed.
TWait WaitForFlag(const volatile int32_t* flag, HANDLE rundll,
                  std::chrono::steady_clock::time_point deadline) {
  while (*flag == 0) {
    // The flag is looked at once more after the end: the driver may have
    // set it just before rundll.exe ended.
    if (WaitForSingleObject(rundll, 0) == WAIT_OBJECT_0)
      return *flag != 0 ? TWait::Done : TWait::Ended;
    if (std::chrono::steady_clock::now() >= deadline)
      return TWait::TimedOut;
    Sleep(1);
  }
  return TWait::Done;
}

// The blocks of a command whose rundll.exe still ran when the time ran out:
// the driver may yet write them, so they stay until that rundll.exe has
// ended, and no later command is given them meanwhile.
struct TStillRunning {
  HANDLE Rundll;
  DWORD Buffer16;
  DWORD Flag16;
};
std::vector<TStillRunning> StillRunning;

void FreeBlocksOfEndedCommands() {
  std::erase_if(StillRunning, [](const TStillRunning& command) {
    if (WaitForSingleObject(command.Rundll, 0) != WAIT_OBJECT_0)
      return false;
    CloseHandle(command.Rundll);
    WOWGlobalUnlockFree16(command.Buffer16);
    WOWGlobalUnlockFree16(command.Flag16);
    return true;
  });
}

} // namespace

std::string DriverConfigParameters(const std::string& name, uint32_t buffer16, uint32_t flag16) {
  char text[256];
  std::snprintf(text, sizeof text, "tarvox.DRV,DriverConfig %s $%08X #%08X", name.c_str(),
                unsigned(buffer16), unsigned(flag16));
  return text;
}

HANDLE StartDriverConfig(const std::string& name, uint32_t buffer16, uint32_t flag16) {
  std::string params = DriverConfigParameters(name, buffer16, flag16);
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = "rundll.exe";
  info.lpParameters = params.c_str();
  info.lpDirectory = "";
  info.nShow = SW_SHOWDEFAULT;
  return ShellExecuteExA(&info) ? info.hProcess : HANDLE(0);
}

bool SendDriverConfigCommand(int32_t code, void* buffer, int32_t size) {
  return TDriverConfigCommand(code, buffer, size).Finish();
}

TDriverConfigCommand::TDriverConfigCommand(int32_t code, void* buffer, int32_t size)
    : FBuffer(buffer), FSize(size) {
  // Failed, until rundll.exe has been started.
  FFinished = true;
  if (DriverConfigEnabled == 0 || size <= 0)
    return;
  FreeBlocksOfEndedCommands();
  FFlag16 = WOWGlobalAllocLock16(GMEM_FIXED | GMEM_ZEROINIT, 4, nullptr);
  FFlag = FFlag16 ? static_cast<volatile int32_t*>(WOWGetVDMPointer(FFlag16, 4, TRUE)) : nullptr;
  if (!FFlag) {
    if (FFlag16)
      WOWGlobalUnlockFree16(FFlag16);
    return;
  }
  FBuffer16 = WOWGlobalAllocLock16(GMEM_FIXED | GMEM_ZEROINIT, DWORD(size), nullptr);
  FBlock = FBuffer16 ? WOWGetVDMPointer(FBuffer16, DWORD(size), TRUE) : nullptr;
  if (!FBlock) {
    if (FBuffer16)
      WOWGlobalUnlockFree16(FBuffer16);
    WOWGlobalUnlockFree16(FFlag16);
    return;
  }
  std::memcpy(FBlock, buffer, size_t(size));

  const char* name = CommandName(code);
  FRundll = name ? StartDriverConfig(name, FBuffer16, FFlag16) : HANDLE(0);
  FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DriverConfigTimeout);
  FFinished = false;
}

TDriverConfigCommand::~TDriverConfigCommand() {
  Finish();
}

bool TDriverConfigCommand::Finish() {
  if (FFinished)
    return FResult;
  FFinished = true;
  TWait wait = FRundll ? WaitForFlag(FFlag, FRundll, FDeadline) : TWait::Ended;
  if (wait == TWait::TimedOut) {
    // The caller keeps its bytes.
    StillRunning.push_back({FRundll, FBuffer16, FFlag16});
    return false;
  }
  if (FRundll)
    CloseHandle(FRundll);
  if (wait == TWait::Done)
    std::memcpy(FBuffer, FBlock, size_t(FSize));
  WOWGlobalUnlockFree16(FBuffer16);
  WOWGlobalUnlockFree16(FFlag16);
  FResult = wait == TWait::Done;
  return FResult;
}
