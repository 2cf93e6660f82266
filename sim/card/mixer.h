// One card's mixer as the driver keeps it: the values of its stereo pairs,
// the signals at its channels, and the levels its meters read.
//
// Signal model, per channel (left = low half of a word, right = high half):
//   input level   = signal × gain half / 0x8000 (gain 128, 0x8000, is unity),
//                   clipped at 32767; 0 while the channel is muted
//   output level  = source × volume half / 0xFE00 (volume 127 is unity),
//                   clipped at 32767; 0 while the channel is muted
//   source        = the monitored input's level on the same side while the
//                   routing is in effect, else the playback signal
// Routing is in effect while the monitor word names an input pair (0 or 1)
// and either has no flag set, or has OnRec set while that input records, or
// OnPunch set while it punches in. A pair's meter reads its levels while
// metering is on, and 0 while it is off.
#pragma once

#include "sim/card/description.h"
#include "sim/card/wavemsg.h"

#include <array>
#include <cstdint>

struct TInputPair {
  uint32_t Gain = 0x80008000u; // 128 on both sides
  uint32_t Mute = 0;
  bool Metering = false;
  bool Recording = false;
  bool Punching = false;
};

struct TOutputPair {
  uint32_t Volume = 0xFE00FE00u; // 127 on both sides
  uint32_t Mute = 0;
  uint32_t Monitor = NoMonitoring;
  bool Metering = false;
};

using TLevels = std::array<int32_t, 2>; // left, right

class TCardMixer {
public:
  explicit TCardMixer(const TCardSettings& settings);

  int32_t DevNode;
  std::array<int32_t, 4> Signal;
  std::array<int32_t, 4> Playback;
  std::array<TInputPair, 2> Inputs;
  std::array<TOutputPair, 2> Outputs;

  // Whether the output pair carries its monitored input now.
  bool Routed(int pair) const;
  TLevels InputLevels(int pair) const;
  TLevels OutputLevels(int pair) const;
  // What the pair's meter reads.
  TLevels InputPeaks(int pair) const;
  TLevels OutputPeaks(int pair) const;
};
