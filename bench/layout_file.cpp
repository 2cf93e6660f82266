// What the layout file's size costs the manager: opening the output mixer
// (its layout loaded), closing it (saved), and the end of the session with
// the control window and both mixers open (three layouts saved), with the
// manager's windows in this process on the headless desktop and two cards.
// First with the small file the manager writes itself, then with one just
// under the 64 KB a profile file may hold (the manager's sections after a
// thousand others), then with one of 50 MB, which is refused unread and
// unwritten. Each figure is the median and the worst of its rounds.
//
//   bench_layout_file [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "manager/mixer/Aout.h"
#include "manager/shell/Mixctrl.h"
#include "manager/shell/startup.h"
#include "manager/shell/tbmainf.h"
#include "manager/testing/session.h"
#include "platform/profile/profileapi.h"

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void Report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  double median = (ms[ms.size() / 2] + ms[(ms.size() - 1) / 2]) / 2;
  std::printf("    %-36s median %8.2f ms   worst %8.2f ms\n", what, median, ms.back());
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// After the session's end: the control window shown again, as in a new
// session, with the mixers its layout opens closed again.
bool Restart(TManagerSession& session) {
  session.Settle();
  QuitRequested = false;
  if (!session.OpenControlWindow())
    return false;
  for (TExtCheckBox* box : {MixControlWnd->chkAnalogInputs, MixControlWnd->chkAnalogOutputs})
    if (box->Checked())
      session.Click(box);
  return session.WaitFor([] { return !frmAnalogInp && !frmAnalogOut; });
}

// Times open, close and the session's end with the file as it is, round
// after round; false when the manager did not do what it should.
bool Measure(TManagerSession& session, const char* name, int rounds) {
  std::vector<double> open, close, exit;
  for (int round = 0; round < rounds; ++round) {
    TClock::time_point start = TClock::now();
    session.Click(MixControlWnd->chkAnalogOutputs);
    if (!frmAnalogOut || !frmAnalogOut->Visible())
      return false;
    open.push_back(Ms(TClock::now() - start));

    TWeakRef<TForm> mixer(frmAnalogOut);
    start = TClock::now();
    session.Click(MixControlWnd->chkAnalogOutputs);
    if (!session.WaitFor([&] { return !mixer; }))
      return false;
    close.push_back(Ms(TClock::now() - start));

    session.Click(MixControlWnd->chkAnalogInputs);
    session.Click(MixControlWnd->chkAnalogOutputs);
    if (!frmAnalogInp || !frmAnalogOut)
      return false;
    start = TClock::now();
    SendMessageA(frmMain->Handle(), WM_ENDSESSION, TRUE, 0);
    exit.push_back(Ms(TClock::now() - start));
    if (!Restart(session))
      return false;
  }
  std::printf("  %s\n", name);
  Report("open the output mixer", open);
  Report("close it", close);
  Report("end of session, both mixers open", exit);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  TManagerSession session;
  if (!session.Start() || !session.OpenControlWindow()) {
    std::fprintf(stderr, "bench_layout_file: the manager did not start\n");
    return 1;
  }
  std::printf("the layout file's size, 2 cards, %d rounds each\n", rounds);

  // The manager's own file, with the sections of all three windows.
  session.Click(MixControlWnd->chkAnalogInputs);
  session.Click(MixControlWnd->chkAnalogOutputs);
  SendMessageA(frmMain->Handle(), WM_ENDSESSION, TRUE, 0);
  if (!Restart(session)) {
    std::fprintf(stderr, "bench_layout_file: the manager did not start again\n");
    return 1;
  }
  std::string own = session.LayoutFile();
  bool done =
      Measure(session, ("small file, " + std::to_string(own.size()) + " bytes").c_str(), rounds);

  std::string large;
  for (int i = 0; large.size() + own.size() + 64 < MaxProfileFileSize; ++i)
    large += "[Other " + std::to_string(i) + "]\r\nkey=value\r\n";
  session.WriteLayoutFile(large + own);
  done = done &&
         Measure(session,
                 ("large file, " + std::to_string(large.size() + own.size()) + " bytes").c_str(),
                 rounds);

  // Written a piece at a time, so that the peak below is the manager's.
  long peakBefore = PeakKilobytes();
  {
    std::ofstream file(session.Box().Path("WINDOWS/tarvoxmix.ini"), std::ios::binary);
    file << own;
    std::string piece(1 << 16, ';');
    for (int i = 0; i < 50 * 16; ++i)
      file << piece;
  }
  done = done && Measure(session, "file of 50 MB, refused", rounds);
  if (!done) {
    std::fprintf(stderr, "bench_layout_file: a window did not open or close\n");
    return 1;
  }
  std::printf("  peak memory %ld KB before the 50 MB file, %ld KB after\n", peakBefore,
              PeakKilobytes());
  return 0;
}
