// The Qt desktop's painting of a mixer's meter section (16 peak meters):
// the whole window, as when it is shown or uncovered, beside one round of
// metering (each meter a new level and a tick) followed by painting the
// update region only, as the desktop does between. Both draw through the
// QPainter canvas into an image, with Qt's offscreen platform.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/meter_window.h"
#include "manager/controls/audioctl32.h"
#include "manager/controls/usermsgs.h"
#include "platform/display/qt/qtcanvas.h"
#include "platform/vcl/forms.h"

namespace {

void EnsureApplication() {
  if (QGuiApplication::instance())
    return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "bench_qt_paint";
  static char* argv[] = {name, nullptr};
  static auto* app = new QGuiApplication(argc, argv);
  (void)app;
}

void BM_PaintWholeWindow(benchmark::State& state) {
  EnsureApplication();
  TMeterWindow window;
  for (TLevelMeter* meter : window.LevelMeters)
    meter->SetLevel(16422);
  QImage image(window.Form->Width(), window.Form->Height(), QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    TQtCanvas canvas(painter, {0, 0, image.width(), image.height()});
    window.Form->PaintWindow(canvas);
  }
}
BENCHMARK(BM_PaintWholeWindow)->Unit(benchmark::kMicrosecond);

void BM_MeterRoundAndUpdate(benchmark::State& state) {
  EnsureApplication();
  TMeterWindow window;
  QImage image(window.Form->Width(), window.Form->Height(), QImage::Format_RGB32);
  {
    QPainter painter(&image);
    TQtCanvas canvas(painter, {0, 0, image.width(), image.height()});
    window.Form->PaintWindow(canvas);
  }
  // Levels that rise and fall as music does.
  const int levels[] = {3277, 10362, 23197, 16422, 1036, 29204, 10362, 328};
  size_t step = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < window.LevelMeters.size(); ++i) {
      window.LevelMeters[i]->SetLevel(levels[(step + i) % std::size(levels)]);
      window.LevelMeters[i]->Perform(UM_METER_TICK, 0, 0);
    }
    ++step;
    QPainter painter(&image);
    TQtCanvas canvas(painter, {0, 0, image.width(), image.height()});
    window.Form->PaintUpdate(canvas);
  }
}
BENCHMARK(BM_MeterRoundAndUpdate)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
