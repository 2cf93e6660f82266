#include "sim/card/ramp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The largest difference of neighbouring samples, the previous buffer's
// last one included.
float LargestStep(float before, const std::vector<float>& samples) {
  float largest = 0;
  for (float s : samples) {
    largest = std::max(largest, std::fabs(s - before));
    before = s;
  }
  return largest;
}

TEST(Ramp, LastsFiveMillisecondsAndAtLeast64Samples) {
  EXPECT_EQ(RampLength(48000), 240u);
  EXPECT_EQ(RampLength(44100), 220u);
  EXPECT_EQ(RampLength(192000), 960u);
  EXPECT_EQ(RampLength(8000), 64u);
  for (uint32_t rate : {6400u, 11025u, 22050u, 96000u, 384000u}) {
    EXPECT_GE(RampLength(rate), 64u);
    EXPECT_LE(RampLength(rate), rate / 100) << rate << " Hz: at most 10 ms";
  }
}

// On a constant input a new factor is reached in equal steps over the
// ramp, across buffers of any size, and is then exactly the new factor; a
// change during a ramp goes on from where it is.
TEST(Ramp, ReachesEachFactorInSmallStepsThenExactly) {
  const float in = 0.8f;
  for (uint32_t frames : {16u, 64u, 1000u}) {
    TRamp ramp;
    ramp.Reset(1.0f);
    std::vector<float> from(frames, in), to(frames);
    ScaleRamped(from.data(), to.data(), frames, ramp);
    EXPECT_EQ(to.back(), in) << "steady";
    float before = to.back();
    ramp.Aim(0.0f, 240); // a mute: the whole level
    std::vector<float> all;
    for (int cycle = 0; cycle < int(480 / frames) + 2; ++cycle) {
      ScaleRamped(from.data(), to.data(), frames, ramp);
      all.insert(all.end(), to.begin(), to.end());
    }
    EXPECT_LE(LargestStep(before, all), in / 240 + 1e-6f) << frames;
    EXPECT_NEAR(all[238], in / 240, 1e-7f) << frames;
    EXPECT_EQ(all[239], 0.0f) << frames << ": there after 240 samples";
    EXPECT_EQ(all.back(), 0.0f);
    EXPECT_FALSE(ramp.Moving());
  }
  TRamp ramp;
  ramp.Reset(0.0f);
  ramp.Aim(1.0f, 100);
  for (int i = 0; i < 50; ++i)
    ramp.Next();
  EXPECT_FLOAT_EQ(ramp.Value(), 0.5f);
  ramp.Aim(0.25f, 100);
  EXPECT_FLOAT_EQ(ramp.Next(), 0.5f - 0.25f / 100);
  ramp.Aim(0.25f, 100);
  EXPECT_TRUE(ramp.Moving()) << "the same target again goes on as it was";
}

// A switch of source fades one out and the other in; in steady state the
// output is the chosen source times the gain, clipped, as without fades.
TEST(Ramp, ACrossfadeSwitchesSourcesWithoutAJump) {
  const uint32_t frames = 64;
  std::vector<float> play(frames, 0.25f), recA(frames, 0.5f), recB(frames, -0.5f), to(frames);
  std::array<const float*, TCrossfade::Sources> from = {play.data(), recA.data(), recB.data()};
  TCrossfade fade;
  fade.Reset(0);
  TRamp gain;
  gain.Reset(2.0f);
  float highest = MixRamped(from, to.data(), frames, fade, gain);
  EXPECT_EQ(to[0], 0.5f);
  EXPECT_EQ(highest, 0.5f);
  gain.Reset(4.0f);
  MixRamped(from, to.data(), frames, fade, gain);
  EXPECT_EQ(to[0], 1.0f) << "clipped";

  gain.Reset(1.0f);
  MixRamped(from, to.data(), frames, fade, gain);
  float before = to.back();
  fade.Aim(1, 128);
  std::vector<float> all;
  for (int cycle = 0; cycle < 3; ++cycle) {
    MixRamped(from, to.data(), frames, fade, gain);
    all.insert(all.end(), to.begin(), to.end());
  }
  EXPECT_LE(LargestStep(before, all), 0.25f / 128 + 1e-6f);
  EXPECT_EQ(all.back(), 0.5f);
  // Halfway to input pair 1, on to input pair 2: from where it is.
  fade.Aim(2, 128);
  MixRamped(from, to.data(), frames, fade, gain);
  fade.Aim(0, 128);
  before = to.back();
  all.clear();
  for (int cycle = 0; cycle < 3; ++cycle) {
    MixRamped(from, to.data(), frames, fade, gain);
    all.insert(all.end(), to.begin(), to.end());
  }
  EXPECT_LE(LargestStep(before, all), 1.0f / 128 + 1e-6f);
  EXPECT_EQ(all.back(), 0.25f);
  EXPECT_FALSE(fade.Moving());
}

} // namespace
