#include "sim/card/mixer.h"

#include <gtest/gtest.h>

namespace {

TCardMixer Mixer() {
  TCardSettings settings;
  settings.Signal = {1000, 2000, 3000, 4000};
  settings.Playback = {500, 600, 700, 800};
  return TCardMixer(settings);
}

TEST(CardMixer, InputLevelsFollowGainAndMute) {
  TCardMixer m = Mixer();
  EXPECT_EQ(m.InputLevels(0), (TLevels{1000, 2000})) << "gain 128 is unity";
  EXPECT_EQ(m.InputLevels(1), (TLevels{3000, 4000}));
  m.Inputs[1].Gain = 0x40001F00; // left 31, right 64
  EXPECT_EQ(m.InputLevels(1), (TLevels{3000 * 31 / 128, 2000}));
  m.Inputs[1].Mute = 0x00010000; // any non-zero half mutes
  EXPECT_EQ(m.InputLevels(1), (TLevels{3000 * 31 / 128, 0}));
  m.Signal[0] = 30000;
  m.Inputs[0].Gain = 0xA400A400; // 164
  EXPECT_EQ(m.InputLevels(0), (TLevels{MaxLevel, 2000 * 164 / 128})) << "clipped";
}

TEST(CardMixer, MetersReadNothingWhileOff) {
  TCardMixer m = Mixer();
  EXPECT_EQ(m.InputPeaks(0), (TLevels{0, 0}));
  EXPECT_EQ(m.OutputPeaks(1), (TLevels{0, 0}));
  m.Inputs[0].Metering = true;
  m.Outputs[1].Metering = true;
  EXPECT_EQ(m.InputPeaks(0), m.InputLevels(0));
  EXPECT_EQ(m.OutputPeaks(1), (TLevels{700, 800}));
  EXPECT_EQ(m.InputPeaks(1), (TLevels{0, 0}));
}

TEST(CardMixer, OutputCarriesTheMonitoredInputWhileTheRoutingIsInEffect) {
  struct TCase {
    uint32_t Monitor;
    bool Recording, Punching;
    bool Routed;
  };
  const TCase cases[] = {
      {0xFFFF0000, false, false, false}, // no source
      {0xFFFF0001, true, false, false},  // OnRec without a source
      {0x00010000, false, false, true},  // inputs 3-4, always
      {0x00000001, false, false, false}, // inputs 1-2 on record, not recording
      {0x00000001, true, false, true},
      {0x00000001, false, true, false}, // punching is not recording
      {0x00000100, false, true, true},  // OnPunch while punching in
      {0x00000100, true, false, false},
      {0x00000101, false, true, true},   // either flag will do
      {0x00020000, false, false, false}, // no such input pair
  };
  for (const TCase& c : cases) {
    TCardMixer m = Mixer();
    m.Outputs[0].Monitor = c.Monitor;
    int source = int16_t(c.Monitor >> 16) == 1 ? 1 : 0;
    m.Inputs[size_t(source)].Recording = c.Recording;
    m.Inputs[size_t(source)].Punching = c.Punching;
    m.Inputs[size_t(source)].Gain = 0x80004000; // the input's own gain shows on the output
    EXPECT_EQ(m.Routed(0), c.Routed) << std::hex << c.Monitor;
    TLevels expected = c.Routed ? m.InputLevels(source) : TLevels{500, 600};
    EXPECT_EQ(m.OutputLevels(0), expected) << std::hex << c.Monitor;
    EXPECT_EQ(m.OutputLevels(1), (TLevels{700, 800})) << "the other pair stays";
  }
}

TEST(CardMixer, OutputLevelsFollowVolumeAndMute) {
  TCardMixer m = Mixer();
  m.Outputs[0].Volume = 0x0800FE00; // 127 and 4
  EXPECT_EQ(m.OutputLevels(0), (TLevels{500, 600 * 4 / 127}));
  m.Outputs[0].Mute = 0x0000FFFF;
  EXPECT_EQ(m.OutputLevels(0), (TLevels{0, 600 * 4 / 127}));
  // Monitored, the input is muted or scaled by the output's settings in turn.
  m.Outputs[0].Mute = 0;
  m.Outputs[0].Monitor = 0x00010000;
  m.Inputs[1].Mute = 0xFFFF0000;
  EXPECT_EQ(m.OutputLevels(0), (TLevels{3000, 0}));
}

} // namespace
