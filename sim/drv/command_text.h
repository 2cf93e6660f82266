// The parameter text the driver module's DriverConfig entry receives:
//
//   <command> $<buffer> #<flag>
//
// the command's name ("getstates", "reconfigurable", "getconfig",
// "setconfig", "setconfig_onthefly"), then the 16:16 addresses of its buffer
// and of its 4-byte completion flag, each as exactly 8 hexadecimal digits.
#pragma once

#include "sim/card/protocol.h"

#include <cstdint>
#include <string>
#include <string_view>

struct TDriverCommand {
  const CardProtocol::TCommandInfo* Info = nullptr;
  uint32_t Buffer = 0; // 16:16 address
  uint32_t Flag = 0;   // 16:16 address
  // The buffer's size, and whether the driver fills it (else it reads it).
  uint32_t Size() const { return Info->RequestSize + Info->ReplySize; }
  bool FillsBuffer() const { return Info->ReplySize > 0; }
};

// Parses the text; false with a reason in error when it is not one.
bool ParseDriverCommand(std::string_view text, TDriverCommand& command, std::string& error);
