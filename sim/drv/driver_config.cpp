// The driver module's configuration entry, called through rundll with the
// parameter text of one configuration command (see command_text.h). It
// checks the two 16:16 addresses, asks the card daemon, fills the buffer for
// the commands that read, and only then sets the completion flag. Anything
// wrong is reported on stderr and leaves buffer and flag as they were; so
// does a command that needs the card while no daemon runs.

#include "platform/win/wintypes.h"
#include "platform/win/wow32.h"
#include "sim/card/client.h"
#include "sim/card/protocol.h"
#include "sim/drv/command_text.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace CardProtocol;

namespace {

// "getstates" of a driver whose card daemon is not running: its virtual
// device is not loaded.
constexpr int32_t StatusVxdNotLoaded = -17;

void Fail(const std::string& text) {
  std::fprintf(stderr, "tarvox.DRV: %s\n", text.c_str());
}

// The answer of a driver without its card daemon, for the commands it can
// answer alone: its state, and that it takes no settings. False for the
// others, which cannot be carried out.
bool OfflineAnswer(const TDriverCommand& command, std::vector<uint8_t>& answer) {
  answer.assign(command.Size(), 0);
  if (command.Info->Command == CmdGetStates) {
    PutInt32(answer.data(), StatusVxdNotLoaded);
    return true;
  }
  return command.Info->Command == CmdReconfigurable;
}

void Run(const char* cmdLine) {
  TDriverCommand command;
  std::string error;
  if (cmdLine == nullptr || !ParseDriverCommand(cmdLine, command, error)) {
    Fail(cmdLine == nullptr ? "no command" : error);
    return;
  }
  auto* buffer = static_cast<uint8_t*>(WOWGetVDMPointer(command.Buffer, command.Size(), TRUE));
  void* flag = WOWGetVDMPointer(command.Flag, 4, TRUE);
  char address[16];
  if (buffer == nullptr) {
    std::snprintf(address, sizeof address, "%08X", command.Buffer);
    Fail(std::string(command.Info->Name) + ": $" + address + " names no block of " +
         std::to_string(command.Size()) + " bytes");
    return;
  }
  if (flag == nullptr) {
    std::snprintf(address, sizeof address, "%08X", command.Flag);
    Fail(std::string(command.Info->Name) + ": #" + address + " names no block of 4 bytes");
    return;
  }

  std::vector<uint8_t> answer;
  bool fill = false;
  try {
    TCardClient card;
    std::vector<uint8_t> request;
    if (!command.FillsBuffer())
      request.assign(buffer, buffer + command.Size());
    answer = card.Call(command.Info->Command, request);
    fill = command.FillsBuffer();
  } catch (const ECardUnavailable&) {
    if (!OfflineAnswer(command, answer)) {
      Fail(std::string(command.Info->Name) + ": no card daemon runs; nothing done");
      return;
    }
    fill = true;
  }
  if (fill)
    std::memcpy(buffer, answer.data(), answer.size());
  // The caller may read the buffer as soon as it sees the flag.
  std::atomic_thread_fence(std::memory_order_release);
  const int32_t done = 1;
  std::memcpy(flag, &done, sizeof done);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
DriverConfig(HWND hwnd, HINSTANCE hinst, const char* cmdLine, int nCmdShow) {
  (void)hwnd;
  (void)hinst;
  (void)nCmdShow;
  try {
    Run(cmdLine);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}
