// A block of the machine's 16-bit global memory for a test, as the manager
// allocates the buffers of a driver command; freed when it goes.
#pragma once

#include "platform/win/wintypes.h"

#include <cstdint>
#include <string>

class TBlock16 {
public:
  // Allocates size bytes, zero-filled; throws std::runtime_error when the
  // heap refuses.
  explicit TBlock16(DWORD size);
  ~TBlock16();
  TBlock16(const TBlock16&) = delete;
  TBlock16& operator=(const TBlock16&) = delete;

  // The 16:16 address.
  DWORD Address() const { return Address16; }
  uint8_t* Data() const { return Flat; }
  DWORD Size() const { return Bytes; }
  // The 32-bit word at byte offset 4 * index.
  int32_t Word(size_t index) const;
  void SetWord(size_t index, int32_t value);
  // "$XXXXXXXX" or "#XXXXXXXX": the address as a driver command's token.
  std::string Token(char mark) const;

private:
  DWORD Address16 = 0;
  DWORD Bytes = 0;
  uint8_t* Flat = nullptr;
};

// How many blocks the machine's 16-bit heap can still give: it takes them
// all and gives them back.
int FreeBlocks16();
