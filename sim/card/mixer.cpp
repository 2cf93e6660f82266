#include "sim/card/mixer.h"

#include <algorithm>

namespace {

constexpr int64_t UnityGain = 0x8000;
constexpr int64_t UnityVolume = 0xFE00;

uint32_t Half(uint32_t word, int side) {
  return side == 0 ? word & 0xFFFF : word >> 16;
}

int32_t Scale(int32_t level, uint32_t factor, int64_t unity) {
  return int32_t(std::min<int64_t>(MaxLevel, int64_t(level) * factor / unity));
}

} // namespace

TCardMixer::TCardMixer(const TCardSettings& settings)
    : DevNode(settings.DevNode), Signal(settings.Signal), Playback(settings.Playback) {}

bool TCardMixer::Routed(int pair) const {
  TMonitorWord word = TMonitorWord::Decode(Outputs[size_t(pair)].Monitor);
  if (word.Source != 0 && word.Source != 1)
    return false;
  const TInputPair& source = Inputs[size_t(word.Source)];
  if (!word.OnRec && !word.OnPunch)
    return true;
  return (word.OnRec && source.Recording) || (word.OnPunch && source.Punching);
}

TLevels TCardMixer::InputLevels(int pair) const {
  const TInputPair& in = Inputs[size_t(pair)];
  TLevels levels{};
  for (int side = 0; side < 2; ++side)
    levels[size_t(side)] = Half(in.Mute, side) != 0 ? 0
                                                    : Scale(Signal[size_t(2 * pair + side)],
                                                            Half(in.Gain, side), UnityGain);
  return levels;
}

TLevels TCardMixer::OutputLevels(int pair) const {
  const TOutputPair& out = Outputs[size_t(pair)];
  TLevels source = Routed(pair)
                       ? InputLevels(TMonitorWord::Decode(out.Monitor).Source)
                       : TLevels{Playback[size_t(2 * pair)], Playback[size_t(2 * pair + 1)]};
  TLevels levels{};
  for (int side = 0; side < 2; ++side)
    levels[size_t(side)] = Half(out.Mute, side) != 0
                               ? 0
                               : Scale(source[size_t(side)], Half(out.Volume, side), UnityVolume);
  return levels;
}

TLevels TCardMixer::InputPeaks(int pair) const {
  return Inputs[size_t(pair)].Metering ? InputLevels(pair) : TLevels{};
}

TLevels TCardMixer::OutputPeaks(int pair) const {
  return Outputs[size_t(pair)].Metering ? OutputLevels(pair) : TLevels{};
}
