// How fast the output mixer follows another program: the delay from
// starting "tarvoxsim volume" to the output mixer's fader standing at the
// new volume, 100 times, on four cards, with the manager's windows in this
// process on the headless desktop. Beside it, how long tarvoxsim itself
// runs (start, connect, set, exit), which is part of the delay.
//
//   bench_volume_follow
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/winmm/drvmsgs.h"
#include "manager/mixer/Aout.h"
#include "manager/shell/Mixctrl.h"
#include "manager/testing/session.h"

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void Report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  double median = (ms[ms.size() / 2] + ms[(ms.size() - 1) / 2]) / 2;
  std::printf("  %-44s median %7.2f ms   worst %7.2f ms\n", what, median, ms.back());
}

} // namespace

int main() {
  constexpr int Rounds = 100;
  TManagerSession session("cards = 4\n");
  if (!session.Start() || !session.OpenControlWindow()) {
    std::fprintf(stderr, "bench_volume_follow: the manager did not start\n");
    return 1;
  }
  session.Click(MixControlWnd->chkAnalogOutputs);
  if (!frmAnalogOut || !frmAnalogOut->Ready()) {
    std::fprintf(stderr, "bench_volume_follow: the output mixer did not open\n");
    return 1;
  }
  TSlider* fader = nullptr;
  for (int i = 0; i < frmAnalogOut->ComponentCount() && !fader; ++i)
    if (auto* f = dynamic_cast<TSlider*>(frmAnalogOut->Components(i)); f && f->Number == 0)
      fader = f;

  std::vector<double> follow, sim;
  for (int round = 0; round < Rounds + 5; ++round) {
    // Alternating volumes, never the one the fader shows.
    int volume = 20 + round % 100;
    if (volume == fader->Position())
      ++volume;
    char word[16];
    std::snprintf(word, sizeof word, "0x%08X", unsigned(VolumeWord(volume, volume)));
    TClock::time_point start = TClock::now(), simEnd{};
    std::thread other([&] {
      session.Box().Run("tarvoxsim", {"volume", "1", "1", word});
      simEnd = TClock::now();
    });
    bool moved = session.WaitFor([&] { return fader->Position() == volume; });
    TClock::time_point end = TClock::now();
    other.join();
    if (!moved) {
      std::fprintf(stderr, "bench_volume_follow: the fader did not follow\n");
      return 1;
    }
    // The first rounds warm up.
    if (round >= 5) {
      follow.push_back(Ms(end - start));
      sim.push_back(Ms(simEnd - start));
    }
  }
  std::printf("output mixer following another program, 4 cards, %d changes\n", Rounds);
  Report("tarvoxsim volume started -> fader moved", follow);
  Report("tarvoxsim volume started -> it has ended", sim);
  return 0;
}
