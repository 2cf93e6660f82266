// The floor for the input mixer's metering: the same work done as simply
// as a Qt program does it. It opens the card's input devices in control
// mode through winmm and the driver module, as the manager does, starts
// the metering of every pair, and runs two timers: every 100 ms it asks
// each pair for its peaks (over the same socket, through the same 16-bit
// buffer) and raises the bars, every 40 ms each bar falls by one segment.
// Only the bars that changed are painted. It runs until it is killed.
//
//   bench_metering_floor      (on the machine TARVOX_ROOT names)
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win/wow32.h"
#include "platform/winmm/mmsystem.h"

namespace {

constexpr UINT CTL_IN_METER_ON = 0x4038;
constexpr UINT CTL_IN_METER_OFF = 0x4039;
constexpr UINT CTL_IN_GET_PEAKS = 0x403A;
constexpr int Segments = 40;
constexpr int SegmentHeight = 4;
constexpr int BarWidth = 18;

// The control-mode format: stereo 16-bit PCM and the bytes "CTRL".
#pragma pack(push, 1)
struct TControlFormat {
  WAVEFORMATEX Format;
  char Tag[4];
};
#pragma pack(pop)
const TControlFormat ControlFormat{{1, 2, 44100, 176400, 4, 16, 4}, {'C', 'T', 'R', 'L'}};

// The segment a level lights, on the meters' logarithmic scale.
int SegmentOf(int level) {
  if (level <= 0)
    return 0;
  double m = 511.0 * std::log10(1.0 + 25.0 * level / 32767.0) / std::log10(26.0);
  return std::min(Segments - 1, int(std::lround(m / 511.0 * (Segments - 1))));
}

class TBars : public QWidget {
public:
  explicit TBars(std::vector<HWAVEIN> pairs) : FPairs(std::move(pairs)), FLit(FPairs.size() * 2) {
    setWindowTitle("Metering floor");
    resize(int(FLit.size()) * (BarWidth + 4) + 4, Segments * SegmentHeight + 8);
    FBuffer = WOWGlobalAllocLock16(0x40, 8, nullptr);
    FPeaks = static_cast<int32_t*>(WOWGetVDMPointerFix(FBuffer, 8, TRUE));
    for (HWAVEIN pair : FPairs)
      waveInMessage(pair, CTL_IN_METER_ON, 0, 0);
    connect(&FPoll, &QTimer::timeout, this, [this] { Poll(); });
    connect(&FTick, &QTimer::timeout, this, [this] { Tick(); });
    FPoll.start(100);
    FTick.start(40);
  }
  ~TBars() override {
    for (HWAVEIN pair : FPairs)
      waveInMessage(pair, CTL_IN_METER_OFF, 0, 0);
    WOWGetVDMPointerUnfix(FBuffer);
    WOWGlobalUnlockFree16(FBuffer);
  }

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    for (size_t bar = 0; bar < FLit.size(); ++bar) {
      QRect r = BarRect(bar);
      if (!event->rect().intersects(r))
        continue;
      for (int s = 0; s < Segments; ++s) {
        QColor lit = s >= Segments - 1    ? Qt::red
                     : s >= Segments - 13 ? QColor(255, 128, 0)
                                          : Qt::green;
        painter.fillRect(r.x(), r.bottom() - (s + 1) * SegmentHeight + 1, BarWidth,
                         SegmentHeight - 1, s < FLit[bar] ? lit : Qt::gray);
      }
    }
  }

private:
  QRect BarRect(size_t bar) const {
    return QRect(4 + int(bar) * (BarWidth + 4), 4, BarWidth, Segments * SegmentHeight);
  }
  void Set(size_t bar, int lit) {
    if (lit == FLit[bar])
      return;
    FLit[bar] = lit;
    update(BarRect(bar));
  }
  void Poll() {
    for (size_t pair = 0; pair < FPairs.size(); ++pair) {
      if (waveInMessage(FPairs[pair], CTL_IN_GET_PEAKS, FBuffer, 0) != MMSYSERR_NOERROR)
        continue;
      for (size_t side = 0; side < 2; ++side)
        Set(2 * pair + side, std::max(FLit[2 * pair + side], SegmentOf(FPeaks[side]) + 1));
    }
  }
  void Tick() {
    for (size_t bar = 0; bar < FLit.size(); ++bar)
      Set(bar, std::max(0, FLit[bar] - 1));
  }

  std::vector<HWAVEIN> FPairs;
  std::vector<int> FLit;
  DWORD FBuffer = 0;
  int32_t* FPeaks = nullptr;
  QTimer FPoll;
  QTimer FTick;
};

// The card's stereo inputs (manufacturer 211, product 31), one control
// handle each.
std::vector<HWAVEIN> OpenPairs() {
  std::vector<HWAVEIN> pairs;
  for (UINT id = 0; id < waveInGetNumDevs(); ++id) {
    WAVEINCAPSA caps{};
    if (waveInGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR || caps.wMid != 211 ||
        caps.wPid != 31)
      continue;
    HWAVEIN handle{};
    if (waveInOpen(&handle, id, &ControlFormat.Format, 0, 0, 0) == MMSYSERR_NOERROR)
      pairs.push_back(handle);
  }
  return pairs;
}

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::vector<HWAVEIN> pairs = OpenPairs();
  if (pairs.empty()) {
    std::fprintf(stderr, "bench_metering_floor: no card inputs to meter\n");
    return 1;
  }
  int result;
  {
    TBars bars(pairs);
    bars.show();
    result = app.exec();
  }
  for (HWAVEIN pair : pairs)
    waveInClose(pair);
  return result;
}
