#include "sim/card/rules.h"

#include "sim/card/protocol.h"

namespace {

// A port's filters in its card's record: six words from word 30 on; the
// flag FiltersOn in the second, then seven 16-bit command masks and the
// system mask.
constexpr size_t FirstPortWord = 30;
constexpr size_t PortWords = 6;

uint16_t Get16(const uint8_t* at) {
  return uint16_t(at[0] | at[1] << 8);
}

} // namespace

TMidiFilter MidiPortFilter(const TConfigBlock& block, int card, int port) {
  const uint8_t* at = block.data() + size_t(card) * CardProtocol::CardConfigSize +
                      4 * (FirstPortWord + PortWords * size_t(port));
  TMidiFilter filter;
  filter.On = CardProtocol::GetUint32(at + 4) != 0;
  for (size_t slot = 0; slot < filter.Commands.size(); ++slot)
    filter.Commands[slot] = Get16(at + 8 + 2 * slot);
  filter.System = Get16(at + 22);
  return filter;
}
