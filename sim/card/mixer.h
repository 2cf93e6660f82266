// One card as the signal model plays it: its words, the signal levels at
// its channels, and the levels its meters read. The levels follow the card's
// rules (sim/card/rules.h) with constant signals: the level at each input
// channel, and of the playback on each output channel, is set from outside.
// A pair's meter reads its levels while metering is on, and 0 while it is
// off.
#pragma once

#include "sim/card/description.h"
#include "sim/card/words.h"

#include <array>
#include <cstdint>

class TCardMixer : public TCardWords {
public:
  explicit TCardMixer(const TCardSettings& settings);

  int32_t DevNode;
  std::array<int32_t, 4> Signal;
  std::array<int32_t, 4> Playback;

  // Whether the output pair carries its monitored input now.
  bool Routed(int pair) const;
  TLevels InputLevels(int pair) const;
  TLevels OutputLevels(int pair) const;
  // What the pair's meter reads.
  TLevels InputPeaks(int pair) const;
  TLevels OutputPeaks(int pair) const;
};
