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

#include "manager/controls/audioctl32.h"
#include "manager/shell/usermsgs.h"
#include "platform/vcl/forms.h"

namespace {

constexpr int Meters = 16;
constexpr int Steps = 40;

// A window with the meter sections of four cards, as the input mixer lays
// them out.
struct TMeterWindow {
  TForm* Form;
  std::vector<TLevelMeter*> Meters;

  TMeterWindow() {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 4 * 162 + 27, 491);
    for (int i = 0; i < ::Meters; ++i) {
      auto* meter = new TLevelMeter(Form);
      meter->SetBounds(6 + 162 * (i / 4) + 80 * (i % 4 / 2) + 22 * (i % 2), 6, 18, 163);
      meter->SetLumiHeight(5);
      meter->SetNumLumisRed(1);
      meter->SetNumLumisOrange(12);
      meter->SetTimerInterval(40);
      meter->LevelMaxHold = 3000;
      meter->SetParent(Form);
      Meters.push_back(meter);
    }
    Form->Show();
    TBitmapCanvas canvas(Form->Width(), Form->Height());
    Form->PaintWindow(canvas);
  }
  ~TMeterWindow() { Form->Free(); }

  // The segments the update region covers: what painting it redraws.
  int SegmentsToRepaint() const {
    int count = 0;
    for (TLevelMeter* meter : Meters) {
      TPoint origin = meter->OriginIn(Form);
      for (int i = 0; i < meter->LumiCount(); ++i) {
        TRect r = meter->Lumi(i)->BoundsRect().Offset(origin.X, origin.Y);
        for (const TRect& u : Form->UpdateRegion())
          count += u.Intersects(r);
      }
    }
    return count;
  }
  int LitSegments() const {
    int lit = 0;
    for (TLevelMeter* meter : Meters)
      for (int i = 0; i < meter->LumiCount(); ++i)
        lit += meter->Lumi(i)->On();
    return lit;
  }
};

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
  for (TLevelMeter* meter : window.Meters)
    meter->SetLevel(32767);
}

// With refill the columns are lit full again, untimed, each time the
// levels start over.
void Run(benchmark::State& state, const TLevels& levels, bool paint, bool refill) {
  TMeterWindow window;
  TBitmapCanvas canvas(window.Form->ClientWidth(), window.Form->ClientHeight());
  // The meters as they are after a while of these levels.
  for (const auto& step : levels)
    FeedMeters(window.Meters.data(), step.data());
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
      TLevelMeter* meter = window.Meters[size_t(i)];
      levelSwitches += switches(meter, [&] { meter->SetLevel(step[size_t(i)]); });
      tickSwitches += switches(meter, [&] { meter->Perform(UM_METER_TICK, 0, 0); });
    }
    repainted += window.SegmentsToRepaint();
    window.Form->PaintUpdate(canvas);
  }

  if (refill)
    Fill(window);
  window.Form->PaintUpdate(canvas);
  size_t step = 0;
  for (auto _ : state) {
    FeedMeters(window.Meters.data(), levels[step].data());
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
  state.counters["lit"] = window.LitSegments();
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
