// The command channel to the card's driver: each configuration command
// starts rundll.exe on the driver's DriverConfig entry with a transfer
// buffer and a completion flag in 16-bit global memory, and waits until the
// driver has set the flag.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/win/wintypes.h"

// The command codes and their buffer sizes.
constexpr int32_t CMD_GETSTATES = 0x4001;
constexpr int32_t CMD_RECONFIGURABLE = 0x4002;
constexpr int32_t CMD_GETCONFIG = 0x4003;
constexpr int32_t CMD_SETCONFIG = 0x4004;
constexpr int32_t CMD_SETCONFIG_ONTHEFLY = 0x4005;

constexpr int32_t GETSTATES_SIZE = 20;
constexpr int32_t RECONFIGURABLE_SIZE = 4;
constexpr int32_t CONFIG_SIZE = 864;
constexpr int32_t ONTHEFLY_SIZE = 144;

// While 0, every command fails at once. The start-up sets it to 1.
extern int32_t DriverConfigEnabled;

// How long a command waits for the driver's flag, in milliseconds.
extern uint32_t DriverConfigTimeout;

// Runs one command; the buffer goes to the driver and comes back with its
// answer. True when rundll.exe was started and the driver set the flag;
// false at once when rundll.exe ended without the flag (no driver module,
// or a driver that could not carry the command out), else when the time
// ran out. A failed command leaves the caller's bytes as they were. The
// command's 16-bit blocks are freed once rundll.exe has ended: at once,
// or for a command whose time ran out while it ran, at a later command
// after it has.
bool SendDriverConfigCommand(int32_t code, void* buffer, int32_t size);

// One command in two steps, so that the caller can go on with other work
// while the driver carries it out (the start-up brings up the desktop
// while the driver answers "getstates"): made, it starts rundll.exe with
// the caller's bytes; Finish waits for the driver's flag and gives the
// answer back. The buffer must stay until then, and no other command runs
// meanwhile. The time bound counts from rundll.exe's start.
// SendDriverConfigCommand is both steps at once.
class TDriverConfigCommand {
public:
  TDriverConfigCommand(int32_t code, void* buffer, int32_t size);
  // Finishes a command its caller did not.
  ~TDriverConfigCommand();
  TDriverConfigCommand(const TDriverConfigCommand&) = delete;
  TDriverConfigCommand& operator=(const TDriverConfigCommand&) = delete;

  // Waits for the driver; the result as SendDriverConfigCommand gives it,
  // again at every later call.
  bool Finish();

private:
  void* FBuffer;
  int32_t FSize;
  DWORD FFlag16 = 0;
  DWORD FBuffer16 = 0;
  const volatile int32_t* FFlag = nullptr;
  void* FBlock = nullptr;
  HANDLE FRundll = HANDLE(0);
  std::chrono::steady_clock::time_point FDeadline;
  bool FFinished = false;
  bool FResult = false;
};

// The parameter text for rundll.exe, e.g.
// "tarvox.DRV,DriverConfig getconfig $1F270000 #1F1F0000".
std::string DriverConfigParameters(const std::string& name, uint32_t buffer16, uint32_t flag16);

// Starts rundll.exe for the command; its process, which the caller closes
// with CloseHandle, or 0 when it could not be started.
HANDLE StartDriverConfig(const std::string& name, uint32_t buffer16, uint32_t flag16);
