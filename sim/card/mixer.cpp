/*
 * Every call works the levels out afresh from the current words and signals, so a changed gain,
 * mute or routing shows at the next read; the peaks are the same levels, let through only while
 * the pair's metering is on.
 */
#include "sim/card/mixer.h"

#include "sim/card/rules.h"

TCardMixer::TCardMixer(const TCardSettings& settings)
    : DevNode(settings.DevNode), Signal(settings.Signal), Playback(settings.Playback) {}

bool TCardMixer::Routed(int pair) const {
  return RoutedSource(Outputs[size_t(pair)].Monitor, Inputs) >= 0;
}

TLevels TCardMixer::InputLevels(int pair) const {
  TLevels levels{};
  for (int side = 0; side < 2; ++side)
    levels[size_t(side)] =
        ScaleLevel(Signal[size_t(2 * pair + side)], InputFactor(Inputs[size_t(pair)], side));
  return levels;
}

// A routed input replaces the playback, and arrives with its own gain and mute applied: 3000 at
// gain 64 enters as 1500 before the output's volume scales it.
TLevels TCardMixer::OutputLevels(int pair) const {
  int source = RoutedSource(Outputs[size_t(pair)].Monitor, Inputs);
  TLevels from = source >= 0 ? InputLevels(source)
                             : TLevels{Playback[size_t(2 * pair)], Playback[size_t(2 * pair + 1)]};
  TLevels levels{};
  for (int side = 0; side < 2; ++side)
    levels[size_t(side)] =
        ScaleLevel(from[size_t(side)], OutputFactor(Outputs[size_t(pair)], side));
  return levels;
}

TLevels TCardMixer::InputPeaks(int pair) const {
  return Inputs[size_t(pair)].Metering ? InputLevels(pair) : TLevels{};
}

TLevels TCardMixer::OutputPeaks(int pair) const {
  return Outputs[size_t(pair)].Metering ? OutputLevels(pair) : TLevels{};
}
