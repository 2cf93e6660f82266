/*
 * Holds one fixed 16-bit block by two addresses: the 16:16 one frees it and makes its token, the
 * flat one reads and writes its words.
 */
#include "sim/testing/block16.h"

#include "platform/win/wow32.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

TBlock16::TBlock16(DWORD size) : Bytes(size) {
  Address16 = WOWGlobalAllocLock16(GMEM_FIXED | GMEM_ZEROINIT, size, nullptr);
  if (Address16 == 0)
    throw std::runtime_error("the 16-bit heap refused " + std::to_string(size) + " bytes");
  Flat = static_cast<uint8_t*>(WOWGetVDMPointer(Address16, size, TRUE));
  if (Flat == nullptr) {
    // The destructor does not run when the constructor throws, so the block is freed here.
    WOWGlobalUnlockFree16(Address16);
    throw std::runtime_error("no flat pointer for a new 16-bit block");
  }
}

TBlock16::~TBlock16() {
  WOWGlobalUnlockFree16(Address16);
}

// The index is not checked: it must stay below Size() / 4.
int32_t TBlock16::Word(size_t index) const {
  int32_t value;
  std::memcpy(&value, Flat + 4 * index, 4);
  return value;
}

void TBlock16::SetWord(size_t index, int32_t value) {
  std::memcpy(Flat + 4 * index, &value, 4);
}

std::string TBlock16::Token(char mark) const {
  char text[16];
  std::snprintf(text, sizeof text, "%c%08X", mark, Address16);
  return text;
}

int FreeBlocks16() {
  std::vector<DWORD> blocks;
  // All blocks are held until the heap answers 0; freed one by one, they would never exhaust it.
  while (DWORD block = WOWGlobalAllocLock16(GMEM_ZEROINIT, 16, nullptr))
    blocks.push_back(block);
  for (DWORD block : blocks)
    WOWGlobalUnlockFree16(block);
  return int(blocks.size());
}
