// The driver's configuration record: one 216-byte record per card, four of
// them in the 864-byte block that "getconfig" and "setconfig" carry, and
// the 144-byte tail that "setconfig_onthefly" carries. Every word the
// manager does not interpret is kept as it came and goes back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

// The filters of one MIDI port.
struct TMidiPortFilter {
  int32_t OptStream;    // flag: MIDI stream optimisation (output ports)
  int32_t FiltersOn;    // flag: the filters of this port are active
  uint16_t Commands[7]; // per channel-voice command (8n .. En): bit c = channel c + 1 filtered
  uint16_t SysData;     // filtered system messages, one bit each
};
static_assert(sizeof(TMidiPortFilter) == 24);
static_assert(offsetof(TMidiPortFilter, FiltersOn) == 4);
static_assert(offsetof(TMidiPortFilter, Commands) == 8);
static_assert(offsetof(TMidiPortFilter, SysData) == 22);

// One card's record: 54 little-endian 32-bit words.
struct TCardConfig {
  int32_t RemovalRequest; // word 0; only card 0's: -1 asks the driver to let a card go
  int32_t Word1;
  int32_t Master; // word 2, flag
  int32_t Words3To6[4];
  int32_t ConflictMessages; // word 7, flag
  int32_t Word8;
  int32_t SyncPlay;    // word 9, flag
  int32_t SyncRec;     // word 10, flag
  int32_t SyncGroup;   // word 11, flag
  int32_t SyncMember1; // word 12, flag
  int32_t SyncMember2; // word 13, flag
  int32_t Words14To18[5];
  int32_t WriteIsPlayCursor; // word 19, flag
  int32_t Latency;           // word 20: 1 .. 100 ms, 0 = automatic
  int32_t RestrictedRate;    // word 21: 22050, 44100, 48000 Hz, 0 = none
  int32_t RestrictedRes;     // word 22: 1 = 8 bit, 2 = 16 bit, 0 = none
  int32_t RestrictedDev;     // word 23, flag
  int32_t DevicePair;        // word 24: 0, 1, -1 = none
  int32_t Words25To27[3];
  int32_t Kerning;             // word 28: 0 .. 3
  int32_t Preload;             // word 29: 2 .. 50
  TMidiPortFilter MidiPort[4]; // words 30 .. 53: Out 1, Out 2, In 1, In 2
};
static_assert(sizeof(TCardConfig) == 216);
static_assert(offsetof(TCardConfig, Master) == 4 * 2);
static_assert(offsetof(TCardConfig, ConflictMessages) == 4 * 7);
static_assert(offsetof(TCardConfig, SyncPlay) == 4 * 9);
static_assert(offsetof(TCardConfig, SyncMember1) == 4 * 12);
static_assert(offsetof(TCardConfig, SyncMember2) == 4 * 13);
static_assert(offsetof(TCardConfig, WriteIsPlayCursor) == 4 * 19);
static_assert(offsetof(TCardConfig, Latency) == 4 * 20);
static_assert(offsetof(TCardConfig, DevicePair) == 4 * 24);
static_assert(offsetof(TCardConfig, Kerning) == 4 * 28);
static_assert(offsetof(TCardConfig, Preload) == 4 * 29);
static_assert(offsetof(TCardConfig, MidiPort) == 4 * 30);

// The records of all four cards, present or not.
struct TConfigBlock {
  TCardConfig Card[4];
};
static_assert(sizeof(TConfigBlock) == 864);

// What "setconfig_onthefly" carries: the record from word 18 on, of which
// the driver takes Kerning and Preload. It names no card.
struct OnTheFlyBuffer {
  int32_t Words0To9[10]; // record words 18 .. 27
  int32_t Kerning;       // record word 28
  int32_t Preload;       // record word 29
  int32_t Words12To35[24];
};
static_assert(sizeof(OnTheFlyBuffer) == 144);
static_assert(offsetof(OnTheFlyBuffer, Kerning) == 4 * 10);
static_assert(offsetof(OnTheFlyBuffer, Preload) == 4 * 11);
static_assert(offsetof(TCardConfig, Words14To18) + 4 * 4 + sizeof(OnTheFlyBuffer) ==
              sizeof(TCardConfig));

// The driver's flags: written as -1 (on) or 0 (off); any non-zero word
// reads as on.
constexpr bool FlagOn(int32_t word) {
  return word != 0;
}
constexpr int32_t FlagWord(bool on) {
  return on ? -1 : 0;
}

// The clock synchronisation of a card, held in words 2, 12 and 13.
enum class TSyncMode { Master, Slave, Autonomous };
// Master when word 2 is on, else Slave when word 12 or 13 is on, else
// Autonomous.
TSyncMode SyncMode(const TCardConfig& card);
// Writes all three words: Master -1, -1, -1; Slave 0, -1, -1; Autonomous
// 0, 0, 0.
void SetSyncMode(TCardConfig& card, TSyncMode mode);

// The tail of the record that "setconfig_onthefly" carries.
OnTheFlyBuffer OnTheFlyFrom(const TCardConfig& card);

// The four commands of the exchange, through the command channel; each
// block goes to the driver and comes back with what the driver wrote. False
// when the command did not run.
bool GetConfig(TConfigBlock& block);
bool SetConfig(TConfigBlock& block);
// answer: non-zero when the driver takes new settings now.
bool Reconfigurable(int32_t& answer);
bool SetConfigOnTheFly(OnTheFlyBuffer& buffer);
