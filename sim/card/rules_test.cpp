#include "sim/card/rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The filters sit in each card's record at the place the settings dialog
// writes them: the note-on mask of port 0 at byte 130, the flag of port 3 at
// byte 196 and its system mask at byte 214.
TEST(CardRules, PortFiltersAreReadFromTheirCardsRecord) {
  TConfigBlock block{};
  const size_t card = 2 * 216;
  block[card + 130] = 0x04;                 // port 0, note on, channel 3
  block[card + 196] = 0xFF;                 // port 3 filters on
  block[card + 192 + 8 + 2 * 6 + 1] = 0x80; // port 3, pitch wheel, channel 16
  block[card + 214] = 0x01;                 // port 3, System Exclusive
  block[card + 215] = 0x20;                 // port 3, Active Sensing
  TMidiFilter port0 = MidiPortFilter(block, 2, 0);
  EXPECT_FALSE(port0.On);
  EXPECT_EQ(port0.Commands[1], 0x0004);
  TMidiFilter port3 = MidiPortFilter(block, 2, 3);
  EXPECT_TRUE(port3.On);
  EXPECT_EQ(port3.Commands[6], 0x8000);
  EXPECT_EQ(port3.System, 0x2001);
  EXPECT_FALSE(MidiPortFilter(block, 1, 3).On) << "another card's record";
}

TEST(CardRules, MidiFiltersDropWhatTheirBitsName) {
  TMidiFilter filter;
  filter.On = true;
  filter.Commands[1] = 1 << 2;                        // note on, channel 3
  filter.Commands[3] = 1 << 0;                        // control change, channel 1
  filter.Commands[6] = 1 << 15;                       // pitch wheel, channel 16
  filter.System = 1 << 0 | 1 << 7 | 1 << 9 | 1 << 14; // SysEx, clock, start, reset
  struct TCase {
    std::vector<uint8_t> Message;
    bool Passes;
  };
  const TCase cases[] = {
      {{0x92, 60, 100}, false}, // note on, channel 3
      {{0x93, 60, 100}, true},  // channel 4
      {{0x82, 60, 0}, true},    // note off, channel 3
      {{0xB0, 7, 100}, false},
      {{0xC0, 5}, true},
      {{0xEF, 0, 64}, false},
      {{0xE0, 0, 64}, true},
      {{0xF0, 0x7E, 0x7F, 0xF7}, false},
      {{0xF7}, false}, // the end of an exclusive message belongs to it
      {{0xF8}, false},
      {{0xFA}, false},
      {{0xFB}, true}, // continue, bit 10 not set
      {{0xFF}, false},
      {{0xF2, 0, 0}, true},
      {{0x40, 0x40}, true}, // no status byte
      {{}, true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(MidiPasses(filter, c.Message.data(), c.Message.size()), c.Passes)
        << std::hex << (c.Message.empty() ? -1 : int(c.Message[0]));
    TMidiFilter off = filter;
    off.On = false;
    EXPECT_TRUE(MidiPasses(off, c.Message.data(), c.Message.size())) << "filters off";
  }
  // The undefined system statuses have no bit, whatever the mask holds.
  filter.System = 0xFFFF;
  for (uint8_t status : {0xF4, 0xF5, 0xF9, 0xFD})
    EXPECT_TRUE(MidiPasses(filter, &status, 1)) << std::hex << int(status);
}

TEST(CardRules, SamplesAreScaledAndClippedAsLevelsAre) {
  TInputPair in;
  in.Gain = 0xA4004000; // left 64, right 164
  in.Mute = 0;
  EXPECT_EQ(SampleGain(InputFactor(in, 0)), 0.5f);
  EXPECT_EQ(ClipSample(0.9f * SampleGain(InputFactor(in, 1))), 1.0f);
  EXPECT_EQ(ClipSample(-0.9f * SampleGain(InputFactor(in, 1))), -1.0f);
  EXPECT_EQ(ScaleLevel(30000, InputFactor(in, 1)), MaxLevel);
  in.Mute = 0xFFFF0000;
  EXPECT_EQ(SampleGain(InputFactor(in, 1)), 0.0f);
  TOutputPair out;
  out.Volume = 0x7F00FE00;
  EXPECT_EQ(SampleGain(OutputFactor(out, 0)), 1.0f);
  EXPECT_EQ(SampleGain(OutputFactor(out, 1)), 0.5f);
  EXPECT_EQ(SampleLevel(0.0f), 0);
  EXPECT_EQ(SampleLevel(0.5f), 16384);
  EXPECT_EQ(SampleLevel(1.5f), MaxLevel);
}

} // namespace
