// A click's way to the card while other programs flood the output mixer
// with changes: the delay from the mouse button going down on the mute
// button of output 1 to the card holding the new mute word, 20 times per
// flood, with the manager's windows in this process on the headless
// desktop and four cards open. Each flood runs in programs of their own
// (this one, started again with "flood"), which change the volumes of every
// output pair and the mutes and monitor words of all the others, at a given
// rate or as fast as the card takes them; beside each, the growth of this
// process's memory. A last flood records on inputs 3-4, which outputs 3-4
// monitor while they record, as fast as the card takes it, and ends with
// the recording stopped: then whether the window shows what the card does.
//
//   bench_notify_flood
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sim/testing/card_peer.h"
#include "manager/mixer/Aout.h"
#include "manager/shell/Mixctrl.h"
#include "manager/testing/session.h"
#include "platform/winmm/drvmsgs.h"
#include "platform/winmm/mmddk.h"

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The flooding program: changes at rate a second (0: as fast as the card
// takes them) for the seconds given, or record events that start and stop
// the recording of inputs 3-4 (record), ending stopped; prints how many it
// made and in how long.
int Flood(int rate, double seconds, bool record) {
  TCardPeer card;
  TClock::time_point start = TClock::now();
  TClock::time_point end =
      start + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(seconds));
  long sent = 0;
  auto change = [&] {
    if (record) {
      card.RecordEvent(1, sent % 2 ? 0x00 : 0x04);
      ++sent;
      return;
    }
    // Volume on every pair; mute and monitor on all but the clicked pair.
    int step = int(sent % 22);
    bool flip = (sent / 22) % 2 != 0;
    if (step < 8)
      card.OutputMessage(step, WODM_SETVOLUME, flip ? 0x40004000 : 0x60006000);
    else if (step < 15)
      card.OutputMessage(step - 7, CTL_OUT_SET_MUTE, flip ? 0xFFFF : 0);
    else
      card.OutputMessage(step - 14, CTL_OUT_SET_MONITOR, flip ? 0xFFFF0001 : 0xFFFF0000);
    ++sent;
  };
  while (TClock::now() < end) {
    if (rate == 0) {
      change();
      continue;
    }
    // Paced: what is due by now.
    long due = long(Ms(TClock::now() - start) * rate / 1000);
    while (sent < due)
      change();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (record && sent % 2 != 0) {
    card.RecordEvent(1, 0x00);
    ++sent;
  }
  std::printf("%ld %.3f\n", sent, Ms(TClock::now() - start) / 1000);
  return 0;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stol(line.substr(6));
  return -1;
}

// Watches the mute word of card 1's outputs 1-2 from a connection of its
// own, and the memory of this process, while the clicks are measured.
class TWatcher {
public:
  TWatcher() : Thread([this] { Run(); }) {}
  ~TWatcher() {
    Stop = true;
    Thread.join();
  }
  TWatcher(const TWatcher&) = delete;
  TWatcher& operator=(const TWatcher&) = delete;

  uint32_t Mute() const { return Word; }
  TClock::time_point Changed() const {
    return TClock::time_point(TClock::duration(ChangedAt.load()));
  }
  long PeakKiB() const { return Peak; }

private:
  void Run() {
    TCardPeer card;
    Word = card.OutputMessage(0, CTL_OUT_GET_MUTE, 0);
    TClock::time_point sampled{};
    while (!Stop) {
      uint32_t now = card.OutputMessage(0, CTL_OUT_GET_MUTE, 0);
      if (now != Word) {
        ChangedAt = TClock::now().time_since_epoch().count();
        Word = now;
      }
      if (TClock::now() - sampled > std::chrono::milliseconds(50)) {
        Peak = std::max(Peak.load(), ResidentKiB());
        sampled = TClock::now();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
  }

  std::atomic<bool> Stop{false};
  std::atomic<uint32_t> Word{0};
  std::atomic<TClock::rep> ChangedAt{0};
  std::atomic<long> Peak{0};
  std::thread Thread;
};

struct TRound {
  std::vector<double> Clicks; // ms; one that did not arrive counts as the limit
  int Lost = 0;
  long Sent = 0;
  double FloodSeconds = 0;
  long StartKiB = 0, PeakKiB = 0, EndKiB = 0;
};

constexpr int Clicks = 20;
constexpr auto ClickLimit = std::chrono::seconds(10);

// Clicks the mute button of output 1 again and again while the flood runs.
// programs: how many flood at once (none: the click alone); rate: each
// program's changes a second, 0 as fast as the card takes them.
TRound Measure(TManagerSession& session, TSpeedButton* mute, int programs, int rate,
               bool record = false) {
  TRound round;
  // What an earlier flood left is handled first.
  session.WaitFor([] { return false; }, std::chrono::milliseconds(500));
  round.StartKiB = ResidentKiB();
  char self[PATH_MAX] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) < 0)
    return round;
  std::vector<std::unique_ptr<TBackground>> floods;
  for (int i = 0; i < programs; ++i)
    floods.push_back(session.Box().Spawn(
        self, {"flood", std::to_string(rate), "8", record ? "record" : "changes"}));
  TWatcher watcher;
  TForm* form = GetParentForm(mute);
  TPoint at = mute->OriginIn(form);
  LPARAM point = PointParam(at.X + mute->Width() / 2, at.Y + mute->Height() / 2);
  session.WaitFor([] { return false; }, std::chrono::seconds(1));
  for (int i = 0; i < Clicks; ++i) {
    uint32_t before = watcher.Mute();
    TClock::time_point start = TClock::now();
    // The button as the display reports it.
    form->Input(WM_MOUSEMOVE, 0, point);
    form->Input(WM_LBUTTONDOWN, MK_LBUTTON, point);
    form->Input(WM_LBUTTONUP, 0, point);
    if (session.WaitFor([&] { return watcher.Mute() != before; }, ClickLimit)) {
      round.Clicks.push_back(Ms(watcher.Changed() - start));
    } else {
      round.Clicks.push_back(Ms(ClickLimit));
      ++round.Lost;
    }
    session.WaitFor([] { return false; }, std::chrono::milliseconds(200));
  }
  round.PeakKiB = watcher.PeakKiB();
  for (auto& flood : floods) {
    TRunResult result = flood->Wait(std::chrono::seconds(120));
    long sent = 0;
    double seconds = 0;
    std::sscanf(result.Out.c_str(), "%ld %lf", &sent, &seconds);
    round.Sent += sent;
    round.FloodSeconds = std::max(round.FloodSeconds, seconds);
  }
  round.EndKiB = ResidentKiB();
  return round;
}

void Report(const char* what, const TRound& round) {
  if (round.Clicks.empty())
    return;
  std::vector<double> ms = round.Clicks;
  std::sort(ms.begin(), ms.end());
  double median = (ms[ms.size() / 2] + ms[(ms.size() - 1) / 2]) / 2;
  std::printf("  %-34s", what);
  if (round.FloodSeconds > 0)
    std::printf(" %7.0f changes/s", double(round.Sent) / round.FloodSeconds);
  else
    std::printf(" %17s", "");
  std::printf("   click median %8.2f ms  worst %8.2f ms", median, ms.back());
  if (round.Lost > 0)
    std::printf(" (%d not within %lld s)", round.Lost, (long long)ClickLimit.count());
  std::printf("   memory %+6ld KiB (peak %+ld)\n", round.EndKiB - round.StartKiB,
              round.PeakKiB - round.StartKiB);
}

// After the record events: what the window shows of outputs 3-4 and what
// the card does, once the window has handled what came.
void ReportRecording(TManagerSession& session) {
  TPanel* panel = frmAnalogOut->FindRoutePanel(0, 1);
  TSpeedButton* source = nullptr;
  for (int i = 0; panel && i < panel->ControlCount() && !source; ++i)
    if (auto* b = dynamic_cast<TSpeedButton*>(panel->Controls(i)); b && b->Caption() == "IN 3-4")
      source = b;
  session.WaitFor([] { return false; }, std::chrono::seconds(2));
  TCardDump card = session.Dump();
  bool live = source && source->Font()->Color() == 0x0000A8;
  std::printf("  after the record events: the window shows outputs 3-4 %s, the card %s them and "
              "meters %s\n",
              live ? "live (dark red)" : "armed (red)",
              card.Output(0, 1).Routed ? "routes inputs 3-4 to" : "routes nothing to",
              card.Input(0, 1).Metering ? "inputs 3-4" : "outputs 3-4");
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "flood")
    return Flood(std::atoi(argv[2]), std::atof(argv[3]), std::string(argv[4]) == "record");
  TManagerSession session("cards = 4\n");
  if (!session.Start() || !session.OpenControlWindow()) {
    std::fprintf(stderr, "bench_notify_flood: the manager did not start\n");
    return 1;
  }
  session.Click(MixControlWnd->chkAnalogOutputs);
  if (!frmAnalogOut || !frmAnalogOut->Ready()) {
    std::fprintf(stderr, "bench_notify_flood: the output mixer did not open\n");
    return 1;
  }
  TSpeedButton* mute = nullptr;
  for (int i = 0; i < frmAnalogOut->ComponentCount() && !mute; ++i)
    if (auto* b = dynamic_cast<TSpeedButton*>(frmAnalogOut->Components(i));
        b && b->Hint() == "Stummschaltung Kanal 1 An/Aus")
      mute = b;
  std::printf("a click on the output mixer's mute button reaching the card, 4 cards, %d clicks\n",
              Clicks);
  Report("no flood", Measure(session, mute, 0, 0));
  Report("one program, 10,000 a second", Measure(session, mute, 1, 10000));
  Report("one program, 20,000 a second", Measure(session, mute, 1, 20000));
  Report("two programs, 15,000 a second", Measure(session, mute, 2, 15000));
  Report("two programs, flat out", Measure(session, mute, 2, 0));
  // Outputs 3-4 play inputs 3-4 while they record, as another program sets it.
  TCardPeer().OutputMessage(1, CTL_OUT_SET_MONITOR, 0x00010001);
  session.WaitFor([] { return frmAnalogOut->MonitorWordOf(1) == 0x00010001; });
  Report("one program, record events flat out", Measure(session, mute, 1, 0, true));
  ReportRecording(session);
  return 0;
}
