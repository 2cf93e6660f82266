// The floor for the mixers' metering: the same work done as simply as a
// Qt program does it. It opens the card's input devices in control mode
// through winmm and the driver module, as the manager does, starts the
// metering of every pair, and runs two timers: every 100 ms it asks each
// pair for its peaks (over the same socket, through the same 16-bit
// buffer) and raises the bars, every 40 ms each bar falls by one segment.
// Only the bars that changed are painted. It runs until it is killed.
//
// With --outputs it meters the output pairs too, as the output mixer does
// while the first output pair of each card plays the card's first input
// pair live: that pair's bars show the input, read on an input handle of
// its own, the other pair's the output.
//
//   bench_metering_floor [--outputs]     (on the machine TARVOX_ROOT names)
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

constexpr UINT CTL_OUT_METER_ON = 0x4007;
constexpr UINT CTL_OUT_METER_OFF = 0x4008;
constexpr UINT CTL_OUT_GET_PEAKS = 0x4009;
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

// A metered pair: an input or an output control handle.
struct TPair {
  bool Input;
  uint32_t Handle;

  MMRESULT Send(UINT inMessage, UINT outMessage, DWORD_PTR param) const {
    return Input ? waveInMessage(HWAVEIN(Handle), inMessage, param, 0)
                 : waveOutMessage(HWAVEOUT(Handle), outMessage, param, 0);
  }
};

class TBars : public QWidget {
public:
  explicit TBars(std::vector<TPair> pairs) : FPairs(std::move(pairs)), FLit(FPairs.size() * 2) {
    setWindowTitle("Metering floor");
    resize(int(FLit.size()) * (BarWidth + 4) + 4, Segments * SegmentHeight + 8);
    FBuffer = WOWGlobalAllocLock16(0x40, 8, nullptr);
    FPeaks = static_cast<int32_t*>(WOWGetVDMPointerFix(FBuffer, 8, TRUE));
    for (const TPair& pair : FPairs)
      pair.Send(CTL_IN_METER_ON, CTL_OUT_METER_ON, 0);
    connect(&FPoll, &QTimer::timeout, this, [this] { Poll(); });
    connect(&FTick, &QTimer::timeout, this, [this] { Tick(); });
    FPoll.start(100);
    FTick.start(40);
  }
  ~TBars() override {
    for (const TPair& pair : FPairs)
      pair.Send(CTL_IN_METER_OFF, CTL_OUT_METER_OFF, 0);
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
      if (FPairs[pair].Send(CTL_IN_GET_PEAKS, CTL_OUT_GET_PEAKS, FBuffer) != MMSYSERR_NOERROR)
        continue;
      for (size_t side = 0; side < 2; ++side)
        Set(2 * pair + side, std::max(FLit[2 * pair + side], SegmentOf(FPeaks[side]) + 1));
    }
  }
  void Tick() {
    for (size_t bar = 0; bar < FLit.size(); ++bar)
      Set(bar, std::max(0, FLit[bar] - 1));
  }

  std::vector<TPair> FPairs;
  std::vector<int> FLit;
  DWORD FBuffer = 0;
  int32_t* FPeaks = nullptr;
  QTimer FPoll;
  QTimer FTick;
};

// The card's stereo inputs (manufacturer 211, product 31) or outputs
// (product 32), one control handle each, in the order the system lists
// them: card by card, pair by pair.
std::vector<uint32_t> OpenPairs(bool input) {
  std::vector<uint32_t> pairs;
  UINT count = input ? waveInGetNumDevs() : waveOutGetNumDevs();
  for (UINT id = 0; id < count; ++id) {
    if (input) {
      WAVEINCAPSA caps{};
      HWAVEIN handle{};
      if (waveInGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR && caps.wMid == 211 &&
          caps.wPid == 31 && waveInOpen(&handle, id, &ControlFormat.Format, 0, 0, 0) == 0)
        pairs.push_back(handle);
    } else {
      WAVEOUTCAPSA caps{};
      HWAVEOUT handle{};
      if (waveOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR && caps.wMid == 211 &&
          caps.wPid == 32 && waveOutOpen(&handle, id, &ControlFormat.Format, 0, 0, 0) == 0)
        pairs.push_back(handle);
    }
  }
  return pairs;
}

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bool outputs = argc > 1 && std::strcmp(argv[1], "--outputs") == 0;
  std::vector<uint32_t> inputs = OpenPairs(true);
  if (inputs.empty()) {
    std::fprintf(stderr, "bench_metering_floor: no card inputs to meter\n");
    return 1;
  }
  std::vector<TPair> pairs;
  for (uint32_t handle : inputs)
    pairs.push_back({true, handle});
  std::vector<uint32_t> routed, played;
  if (outputs) {
    played = OpenPairs(false);
    // The first pair of each card plays the card's first input pair, metered
    // on a handle of its own; the second plays and meters itself.
    routed = OpenPairs(true);
    for (size_t i = 1; i < routed.size(); i += 2) {
      waveInClose(HWAVEIN(routed[i]));
      routed[i] = 0;
    }
    for (size_t i = 0; i < played.size(); ++i)
      if (i % 2 == 0 && i < routed.size())
        pairs.push_back({true, routed[i]});
      else
        pairs.push_back({false, played[i]});
  }
  int result;
  {
    TBars bars(pairs);
    bars.show();
    result = app.exec();
  }
  for (std::vector<uint32_t>* list : {&inputs, &routed})
    for (uint32_t handle : *list)
      if (handle)
        waveInClose(HWAVEIN(handle));
  for (uint32_t handle : played)
    waveOutClose(HWAVEOUT(handle));
  return result;
}
