// The driver's messages on control handles as the card answers them: what
// the dwParam1 of each carries.
#pragma once

#include "platform/winmm/drvmsgs.h"

#include <cstdint>

// What dwParam1 of a message carries.
enum class TWaveParam {
  None,       // nothing (sent as 0)
  Value,      // a 32-bit word
  Read,       // the 16:16 address of a buffer of Size bytes that receives the answer
  Register,   // the 16:16 address of a notification record (Size bytes), read at once
  Unregister, // the address a record was registered with
};

struct TWaveMessageInfo {
  UINT Code;
  bool Input; // sent on an input handle, else on an output handle
  TWaveParam Param;
  uint32_t Size;
  const char* Name;
};

// The message of that number, or nullptr.
const TWaveMessageInfo* FindWaveMessage(UINT code);
