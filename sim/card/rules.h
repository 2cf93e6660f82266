// The card's rules: what its words do to the signals and the MIDI that pass
// through it. The signal model and the JACK engine both apply these, so that
// the two cannot disagree.
//
// Per side of a stereo pair (left = low half of a word, right = high half):
//   input  = signal × gain half / 0x8000 (gain 128 is unity), 0 while muted
//   output = source × volume half / 0xFE00 (volume 127 is unity), 0 while
//            muted; the source is the monitored input pair's signal on the
//            same side while the routing is in effect, else the playback
// Both are clipped at full scale. The routing is in effect while the monitor
// word names an input pair (0 or 1) and either has no flag set, or has OnRec
// set while that input records, or OnPunch set while it punches in.
#pragma once

#include "sim/card/description.h"
#include "sim/card/words.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint32_t WordHalf(uint32_t word, int side) {
  return side == 0 ? word & 0xFFFF : word >> 16;
}

// What one side multiplies its signal by: Times / Per.
struct TFactor {
  uint32_t Times;
  uint32_t Per;
};

constexpr uint32_t UnityGain = 0x8000;
constexpr uint32_t UnityVolume = 0xFE00;

constexpr TFactor InputFactor(const TInputPair& in, int side) {
  return {WordHalf(in.Mute, side) != 0 ? 0 : WordHalf(in.Gain, side), UnityGain};
}

constexpr TFactor OutputFactor(const TOutputPair& out, int side) {
  return {WordHalf(out.Mute, side) != 0 ? 0 : WordHalf(out.Volume, side), UnityVolume};
}

// A level of 0 to MaxLevel scaled, clipped at MaxLevel.
constexpr int32_t ScaleLevel(int32_t level, TFactor factor) {
  return int32_t(std::min<int64_t>(MaxLevel, int64_t(level) * factor.Times / factor.Per));
}

// The factor as a sample's gain.
constexpr float SampleGain(TFactor factor) {
  return float(factor.Times) / float(factor.Per);
}

// A sample clipped at full scale.
constexpr float ClipSample(float sample) {
  return std::clamp(sample, -1.0f, 1.0f);
}

// A sample's magnitude on the meters' scale, 0 to MaxLevel.
constexpr int32_t SampleLevel(float magnitude) {
  return magnitude >= 1.0f ? MaxLevel : int32_t(magnitude * float(MaxLevel) + 0.5f);
}

// The input pair (0 or 1) whose signal the output pair with this monitor
// word plays now, or -1 when it plays its playback.
constexpr int RoutedSource(uint32_t monitor, const std::array<TInputPair, 2>& inputs) {
  MonitorWord word = MonitorWord::FromWord(monitor);
  if (word.Source != 0 && word.Source != 1)
    return -1;
  const TInputPair& source = inputs[size_t(word.Source)];
  bool inEffect = (!word.OnRec && !word.OnPunch) || (word.OnRec && source.Recording) ||
                  (word.OnPunch && source.Punching);
  return inEffect ? word.Source : -1;
}

// The MIDI filters of one of a card's ports, as its configuration record
// holds them: while On, a channel message whose bit is set in the mask of its
// command (slots in status order, note off to pitch wheel; bit c = channel
// c + 1) is dropped, and so is a system message whose bit is set in System.
struct TMidiFilter {
  bool On = false;
  std::array<uint16_t, 7> Commands{};
  uint16_t System = 0;
};

constexpr int MidiPorts = 4;

// Port 0 to 3 of a card's record in the block.
TMidiFilter MidiPortFilter(const TConfigBlock& block, int card, int port);

// The bit of System that a system message's status byte (0xF0 to 0xFF)
// has, or -1 for the undefined ones; the end of a System Exclusive counts
// as System Exclusive.
constexpr int SystemBit(uint8_t status) {
  constexpr int8_t bits[16] = {0, 1, 2, 3, -1, -1, 6, 0, 7, -1, 9, 10, 11, -1, 13, 14};
  return status >= 0xF0 ? bits[status - 0xF0] : -1;
}

// Whether a whole MIDI message passes the filter. A message without a status
// byte passes, as nothing tells what it is.
constexpr bool MidiPasses(const TMidiFilter& filter, const uint8_t* message, size_t size) {
  if (!filter.On || size == 0 || message[0] < 0x80)
    return true;
  uint8_t status = message[0];
  if (status < 0xF0)
    return ((filter.Commands[size_t((status >> 4) - 8)] >> (status & 0x0F)) & 1) == 0;
  int bit = SystemBit(status);
  return bit < 0 || ((filter.System >> bit) & 1) == 0;
}
