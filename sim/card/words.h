// The words a card keeps per stereo pair, as the driver sets and reads
// them, and the record states of its inputs.
#pragma once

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

// One card's words.
struct TCardWords {
  std::array<TInputPair, 2> Inputs;
  std::array<TOutputPair, 2> Outputs;
};

using TLevels = std::array<int32_t, 2>; // left, right
