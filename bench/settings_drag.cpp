// The settings dialog's GigaSampler latency bar dragged over its whole
// range, 48 positions, each sending "setconfig_onthefly" to the card and
// waiting for it, the window repainted after each step; beside it the 48
// round trips of the command channel alone, in the same run. One
// iteration is the whole drag, or all 48 round trips.
//
//   bench_settings_drag --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

#include "manager/driver/drvcmd.h"
#include "manager/settings/frmCfg.h"
#include "platform/display/qt/qtcanvas.h"
#include "platform/user/msgloop.h"
#include "sim/testing/sandbox.h"

namespace {

constexpr int Steps = 48; // Preload 2 to 50

TdlgCfg* Dialog = nullptr;
// Where the thumb's centre lies for each position, in the form's client
// area.
std::vector<TPoint> Centres;

void Post(UINT msg, WPARAM keys, TPoint at) {
  PostMessageA(Dialog->Handle(), msg, keys, PointParam(at.X, at.Y));
  while (MessageLoop::HandleOne(false)) {
  }
}

void PreloadDrag(benchmark::State& state) {
  QImage image(Dialog->ClientWidth(), Dialog->ClientHeight(), QImage::Format_RGB32);
  QPainter painter(&image);
  TQtCanvas canvas(painter, {0, 0, image.width(), image.height()});
  Dialog->PaintUpdate(canvas);
  for (auto _ : state) {
    state.PauseTiming();
    Dialog->Updating = true;
    Dialog->tckPreload->SetPosition(2);
    Dialog->Updating = false;
    Dialog->PaintUpdate(canvas);
    state.ResumeTiming();
    Post(WM_LBUTTONDOWN, MK_LBUTTON, Centres[0]);
    for (int step = 1; step <= Steps; ++step) {
      Post(WM_MOUSEMOVE, MK_LBUTTON, Centres[size_t(step)]);
      Dialog->PaintUpdate(canvas);
    }
    Post(WM_LBUTTONUP, 0, Centres.back());
    if (Dialog->tckPreload->Position() != 50) {
      state.SkipWithError("the drag did not reach the end");
      break;
    }
  }
}
BENCHMARK(PreloadDrag)->UseRealTime()->Unit(benchmark::kMillisecond);

void BareRoundTrips(benchmark::State& state) {
  OnTheFlyBuffer buffer{};
  buffer.Kerning = 0;
  for (auto _ : state) {
    for (int step = 1; step <= Steps; ++step) {
      buffer.Preload = 2 + step;
      if (!SendDriverConfigCommand(CMD_SETCONFIG_ONTHEFLY, &buffer, ONTHEFLY_SIZE)) {
        state.SkipWithError("setconfig_onthefly did not run");
        return;
      }
    }
  }
}
BENCHMARK(BareRoundTrips)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TSandbox machine;
  if (machine.Install().ExitCode != 0 || machine.Start().ExitCode != 0) {
    std::fprintf(stderr, "the simulated card did not start\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication qt(qtArgc, qtArgv);
  TApplication application(nullptr);
  application.Initialize();
  DriverConfigEnabled = 1;

  TConfigBlock block{};
  block.Card[0].Kerning = 0;
  block.Card[0].Preload = 2;
  Dialog = TForm::Create<TdlgCfg>(nullptr, block, 0, 1);
  Dialog->Show();
  Dialog->Updating = true;
  for (int p = 2; p <= 50; ++p) {
    Dialog->tckPreload->SetPosition(p);
    TRect thumb = Dialog->tckPreload->ThumbRect();
    TPoint o = Dialog->tckPreload->OriginIn(Dialog);
    Centres.push_back({o.X + (thumb.Left + thumb.Right) / 2, o.Y + thumb.Top + 4});
  }
  Dialog->Updating = false;

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Dialog->Free();
  return 0;
}
