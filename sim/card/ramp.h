// Changes without clicks: a factor that reaches each new value over a short
// ramp of equal steps instead of jumping to it from one sample to the next,
// and the scaling of a buffer by it; a crossfade from one source to another
// the same way. Once a ramp is over the factor is the new value exactly,
// and a crossfade plays its one source alone, so that in steady state every
// sample is what the plain product gives.
#pragma once

#include "sim/card/rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

// How many samples a ramp takes at a sample rate: 5 ms, and at least 64
// samples (which is at most 10 ms from 6400 Hz on).
constexpr uint32_t RampLength(uint32_t sampleRate) {
  return std::max<uint32_t>(64, sampleRate / 200);
}

class TRamp {
public:
  // The factor is value from now on, without a ramp.
  void Reset(float value) {
    Current = Target = value;
    Left = 0;
  }
  // Moves to target over length samples from where the factor is now; the
  // same target again changes nothing.
  void Aim(float target, uint32_t length) {
    if (target == Target)
      return;
    Start = Current;
    Target = target;
    Length = Left = std::max<uint32_t>(length, 1);
    Step = (Target - Start) / float(Length);
  }
  bool Moving() const { return Left > 0; }
  float Value() const { return Current; }
  // The factor for the next sample: a step further, and the target itself
  // at the ramp's end.
  float Next() {
    if (Left > 0)
      Current = --Left > 0 ? Start + Step * float(Length - Left) : Target;
    return Current;
  }

private:
  float Start = 0, Current = 0, Target = 0, Step = 0;
  uint32_t Length = 1, Left = 0;
};

// Scales a buffer into another by the ramp's factor, clipped at full scale,
// and gives the highest magnitude written.
inline float ScaleRamped(const float* from, float* to, uint32_t frames, TRamp& ramp) {
  float highest = 0;
  uint32_t i = 0;
  for (; i < frames && ramp.Moving(); ++i) {
    to[i] = ClipSample(from[i] * ramp.Next());
    highest = std::max(highest, std::fabs(to[i]));
  }
  float gain = ramp.Value();
  for (; i < frames; ++i) {
    to[i] = ClipSample(from[i] * gain);
    highest = std::max(highest, std::fabs(to[i]));
  }
  return highest;
}

// Which of a few sources an output plays: switching to another fades the
// one out and the other in over a ramp, each source by a weight of its own
// (a switch during a fade goes on from the weights as they are).
class TCrossfade {
public:
  static constexpr size_t Sources = 3;

  void Reset(size_t source) {
    for (size_t s = 0; s < Sources; ++s)
      Weights[s].Reset(s == source ? 1.0f : 0.0f);
    Chosen = source;
  }
  void Aim(size_t source, uint32_t length) {
    if (source == Chosen)
      return;
    for (size_t s = 0; s < Sources; ++s)
      Weights[s].Aim(s == source ? 1.0f : 0.0f, length);
    Chosen = source;
  }
  bool Moving() const {
    return std::any_of(Weights.begin(), Weights.end(), [](const TRamp& w) { return w.Moving(); });
  }
  size_t Source() const { return Chosen; }
  // The weighted sum of the sources' sample i for the next sample.
  float Mix(const std::array<const float*, Sources>& from, uint32_t i) {
    float sum = 0;
    for (size_t s = 0; s < Sources; ++s)
      sum += Weights[s].Next() * from[s][i];
    return sum;
  }

private:
  std::array<TRamp, Sources> Weights;
  size_t Chosen = 0;
};

// Plays the sources as the crossfade mixes them into a buffer, scaled by
// the ramp's factor and clipped at full scale, and gives the highest
// magnitude written. Outside a fade the chosen source alone is scaled.
inline float MixRamped(const std::array<const float*, TCrossfade::Sources>& from, float* to,
                       uint32_t frames, TCrossfade& fade, TRamp& gain) {
  float highest = 0;
  uint32_t i = 0;
  for (; i < frames && fade.Moving(); ++i) {
    float mixed = fade.Mix(from, i);
    to[i] = ClipSample(mixed * gain.Next());
    highest = std::max(highest, std::fabs(to[i]));
  }
  if (i < frames)
    highest = std::max(highest, ScaleRamped(from[fade.Source()] + i, to + i, frames - i, gain));
  return highest;
}
