#include "manager/mixer/mixdriver.h"

#include <cstring>

#include "platform/win/wow32.h"

namespace {

constexpr WORD GMEM_FIXED_ZEROINIT = 0x40;

} // namespace

TShared16::TShared16(uint32_t size) : FSize(size) {
  FAddress = WOWGlobalAllocLock16(GMEM_FIXED_ZEROINIT, size, nullptr);
  if (FAddress)
    FFlat = WOWGetVDMPointerFix(FAddress, size, TRUE);
}

TShared16::~TShared16() {
  if (FFlat)
    WOWGetVDMPointerUnfix(FAddress);
  if (FAddress)
    WOWGlobalUnlockFree16(FAddress);
}

uint32_t TShared16::Word() const {
  uint32_t word = 0;
  if (FFlat && FSize >= 4)
    std::memcpy(&word, FFlat, 4);
  return word;
}

void TShared16::SetWords(uint16_t low, uint16_t high) {
  if (FFlat && FSize >= 4) {
    uint32_t word = uint32_t(low) | uint32_t(high) << 16;
    std::memcpy(FFlat, &word, 4);
  }
}

int32_t TShared16::Int(int index) const {
  int32_t value = 0;
  if (FFlat && uint32_t(index + 1) * 4 <= FSize)
    std::memcpy(&value, static_cast<const char*>(FFlat) + 4 * index, 4);
  return value;
}
