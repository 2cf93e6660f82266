// The mixers' metering: 16 peak meters (four cards) each receiving a level
// and a fall-back tick, as a mixer window hands them out. Besides the time,
// each case reports per call how many segments switched and how many the
// form then repaints.
//
// Instructions per call, with callgrind counting only inside FeedMeters
// (divide by the number of calls that callgrind_annotate --tree=caller shows):
//   valgrind --tool=callgrind --toggle-collect='FeedMeters*' ./bench_meters
//       --benchmark_filter=BM_LevelAndTick/music$
#include <benchmark/benchmark.h>
#include <vector>

#include "bench/meter_window.h"
#include "manager/controls/audioctl32.h"
#include "manager/controls/usermsgs.h"
#include "platform/vcl/forms.h"

namespace {

constexpr int Meters = TMeterWindow::MeterCount;
constexpr int Steps = 40;

// The segments the update region covers: what painting it redraws.
int SegmentsToRepaint(const TMeterWindow& window) {
  int count = 0;
  for (TLevelMeter* meter : window.LevelMeters) {
    TPoint origin = meter->OriginIn(window.Form);
    for (int i = 0; i < meter->LumiCount(); ++i) {
      TRect r = meter->Lumi(i)->BoundsRect().Offset(origin.X, origin.Y);
      for (const TRect& u : window.Form->UpdateRegion())
        count += u.Intersects(r);
    }
  }
  return count;
}

int LitSegments(const TMeterWindow& window) {
  int lit = 0;
  for (TLevelMeter* meter : window.LevelMeters)
    for (int i = 0; i < meter->LumiCount(); ++i)
      lit += meter->Lumi(i)->On();
  return lit;
}

// One level and one tick for every meter.
__attribute__((noinline)) void FeedMeters(TLevelMeter* const* meters, const int* levels) {
  for (int i = 0; i < Meters; ++i) {
    meters[i]->SetLevel(levels[i]);
    meters[i]->Perform(UM_METER_TICK, 0, 0);
  }
}

// The levels of each step for each meter.
using TLevels = std::vector<std::vector<int>>;

TLevels Falling() {
  return TLevels(Steps, std::vector<int>(Meters, 0));
}

TLevels Steady() {
  return TLevels(Steps, std::vector<int>(Meters, 10362));
}

// Music: levels jumping about from step to step, different per meter.
TLevels Music() {
  TLevels levels(Steps, std::vector<int>(Meters));
  unsigned seed = 12345;
  for (auto& step : levels)
    for (int& level : step) {
      seed = seed * 1103515245u + 12345u;
      level = int((seed >> 8) % 32768);
    }
  return levels;
}

void Fill(TMeterWindow& window) {
  for (TLevelMeter* meter : window.LevelMeters)
    meter->SetLevel(32767);
}

// With refill the columns are lit full again, untimed, each time the
// levels start over.
void Run(benchmark::State& state, const TLevels& levels, bool paint, bool refill) {
  TMeterWindow window;
  TBitmapCanvas whole(window.Form->Width(), window.Form->Height());
  window.Form->PaintWindow(whole);
  TBitmapCanvas canvas(window.Form->ClientWidth(), window.Form->ClientHeight());
  // The meters as they are after a while of these levels.
  for (const auto& step : levels)
    FeedMeters(window.LevelMeters.data(), step.data());
  if (refill)
    Fill(window);
  window.Form->PaintUpdate(canvas);

  // One pass to count, outside the timing: each switch of a segment, by
  // the level or by the tick, and what the form repaints afterwards.
  long levelSwitches = 0, tickSwitches = 0, repainted = 0;
  auto switches = [](TLevelMeter* meter, auto&& change) {
    std::vector<bool> before;
    for (int i = 0; i < meter->LumiCount(); ++i)
      before.push_back(meter->Lumi(i)->On());
    change();
    long n = 0;
    for (int i = 0; i < meter->LumiCount(); ++i)
      n += meter->Lumi(i)->On() != before[size_t(i)];
    return n;
  };
  for (const auto& step : levels) {
    for (int i = 0; i < Meters; ++i) {
      TLevelMeter* meter = window.LevelMeters[size_t(i)];
      levelSwitches += switches(meter, [&] { meter->SetLevel(step[size_t(i)]); });
      tickSwitches += switches(meter, [&] { meter->Perform(UM_METER_TICK, 0, 0); });
    }
    repainted += SegmentsToRepaint(window);
    window.Form->PaintUpdate(canvas);
  }

  if (refill)
    Fill(window);
  window.Form->PaintUpdate(canvas);
  size_t step = 0;
  for (auto _ : state) {
    FeedMeters(window.LevelMeters.data(), levels[step].data());
    if (paint)
      window.Form->PaintUpdate(canvas);
    else
      benchmark::DoNotOptimize(window.Form->UpdateRegion().data());
    step = (step + 1) % levels.size();
    if ((refill && step == 0) || window.Form->UpdateRegion().size() > 8) {
      state.PauseTiming();
      if (refill && step == 0)
        Fill(window);
      window.Form->PaintUpdate(canvas);
      state.ResumeTiming();
    }
  }
  double calls = double(levels.size());
  state.counters["level_switches"] = double(levelSwitches) / calls;
  state.counters["tick_switches"] = double(tickSwitches) / calls;
  state.counters["repainted"] = double(repainted) / calls;
  state.counters["lit"] = LitSegments(window);
}

void BM_LevelAndTick(benchmark::State& state, TLevels (*levels)(), bool paint, bool refill) {
  Run(state, levels(), paint, refill);
}

// Silence after a full column: the levels never rise, the column falls.
BENCHMARK_CAPTURE(BM_LevelAndTick, falling, Falling, false, true);
// A held tone: the same level at every poll.
BENCHMARK_CAPTURE(BM_LevelAndTick, steady, Steady, false, false);
BENCHMARK_CAPTURE(BM_LevelAndTick, music, Music, false, false);
// The same with the form's repaint of what changed.
BENCHMARK_CAPTURE(BM_LevelAndTick, music_painted, Music, true, false);

} // namespace

BENCHMARK_MAIN();
