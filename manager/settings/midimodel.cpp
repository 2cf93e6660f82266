/*
 * Maps positions and channels to single bits of one port's 16-bit words and edits them in place in
 * the card's record. The constructor checks the port once and binds a reference to it, so the
 * methods need no port test of their own.
 */
#include "manager/settings/midimodel.h"

#include "platform/graphics/sysutils.h"

namespace {

bool IsBit(int bit) {
  return bit >= 0 && bit < 16;
}

// The bit must be 0 to 15, which the callers test with IsBit. Clearing bit 3 of 0xA55A leaves
// 0xA552.
void StoreBit(uint16_t& mask, int bit, bool on) {
  mask = on ? uint16_t(mask | (1u << bit)) : uint16_t(mask & ~(1u << bit));
}

TMidiPortFilter& PortOf(TCardConfig& card, int port) {
  if (port < 0 || port >= TMidiFilterModel::Ports)
    throw ERangeError("A card has MIDI ports 0 to 3");
  return card.MidiPort[port];
}

} // namespace

TMidiFilterModel::TMidiFilterModel(TCardConfig& card, int port)
    : FPort(PortOf(card, port)), FPortIndex(port) {}

bool TMidiFilterModel::StreamOptimised() const {
  return IsOutput() && FlagOn(FPort.OptStream);
}

void TMidiFilterModel::SetStreamOptimised(bool on) {
  if (IsOutput())
    FPort.OptStream = FlagWord(on);
}

bool TMidiFilterModel::FiltersOn() const {
  return FlagOn(FPort.FiltersOn);
}

void TMidiFilterModel::SetFiltersOn(bool on) {
  FPort.FiltersOn = FlagWord(on);
}

bool TMidiFilterModel::Filtered(int command, int channel) const {
  // The range tests come before the table lookup and the shift. Command 3 with channel 2 reads bit
  // 2 of Commands[5].
  return IsCommand(command) && IsBit(channel) &&
         (FPort.Commands[CommandSlot[size_t(command)]] >> channel) & 1;
}

void TMidiFilterModel::SetFiltered(int command, int channel, bool on) {
  if (IsCommand(command) && IsBit(channel))
    StoreBit(FPort.Commands[CommandSlot[size_t(command)]], channel, on);
}

bool TMidiFilterModel::SystemFiltered(int bit) const {
  return IsBit(bit) && (FPort.SysData >> bit) & 1;
}

void TMidiFilterModel::SetSystemFiltered(int bit, bool on) {
  if (IsBit(bit))
    StoreBit(FPort.SysData, bit, on);
}
