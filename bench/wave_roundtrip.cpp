// One driver message round trip (CTL_IN_GET_PEAKS on a control handle,
// through winmm, the driver module and the card daemon) beside its floor: a
// bare Unix-socket round trip of the same frame sizes (36 bytes out, 20
// back) to an echo process started in the same run. And the meters' whole
// peak poll on a machine of four cards: eight input pairs.
//
//   bench_wave_roundtrip --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/winmm/mmsystem.h"
#include "sim/card/wavemsg.h"
#include "sim/testing/block16.h"
#include "sim/testing/ctrlformat.h"
#include "sim/testing/sandbox.h"

namespace {

// The card daemon's frames of one CTL_IN_GET_PEAKS: header and payload.
constexpr size_t RequestBytes = 8 + 28;
constexpr size_t ReplyBytes = 8 + 12;

std::vector<HWAVEIN> Inputs; // one control handle per input pair, metering on
TBlock16* Peaks = nullptr;
int EchoSocket = -1;

bool Transfer(int fd, char* data, size_t size, bool out) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = out ? write(fd, data + done, size - done) : read(fd, data + done, size - done);
    if (n <= 0)
      return false;
    done += size_t(n);
  }
  return true;
}

// The floor's other end: answers every request of RequestBytes with
// ReplyBytes, until the socket closes.
pid_t StartEcho(int& fd) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return -1;
  pid_t child = fork();
  if (child == 0) {
    close(pair[0]);
    char buffer[RequestBytes] = {};
    while (Transfer(pair[1], buffer, RequestBytes, false) &&
           Transfer(pair[1], buffer, ReplyBytes, true)) {
    }
    _exit(0);
  }
  close(pair[1]);
  fd = pair[0];
  return child;
}

void WaveMessageRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    if (waveInMessage(Inputs[0], CTL_IN_GET_PEAKS, Peaks->Address(), 0) != MMSYSERR_NOERROR) {
      state.SkipWithError("CTL_IN_GET_PEAKS failed");
      break;
    }
    benchmark::DoNotOptimize(Peaks->Word(0));
  }
}
BENCHMARK(WaveMessageRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BareSocketRoundTrip(benchmark::State& state) {
  char buffer[RequestBytes] = {};
  for (auto _ : state) {
    if (!Transfer(EchoSocket, buffer, RequestBytes, true) ||
        !Transfer(EchoSocket, buffer, ReplyBytes, false)) {
      state.SkipWithError("the echo process went away");
      break;
    }
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BareSocketRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void PeakPollFourCards(benchmark::State& state) {
  for (auto _ : state) {
    for (HWAVEIN input : Inputs) {
      if (waveInMessage(input, CTL_IN_GET_PEAKS, Peaks->Address(), 0) != MMSYSERR_NOERROR) {
        state.SkipWithError("CTL_IN_GET_PEAKS failed");
        return;
      }
      benchmark::DoNotOptimize(Peaks->Word(1));
    }
  }
}
BENCHMARK(PeakPollFourCards)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Forked before the driver's threads exist.
  pid_t echo = StartEcho(EchoSocket);
  if (echo < 0) {
    std::fprintf(stderr, "cannot start the echo process\n");
    return 1;
  }
  int code = 0;
  {
    TSandbox machine;
    machine.WriteMachine("cards = 4\n");
    TBlock16 peaks(8);
    Peaks = &peaks;
    if (machine.Install().ExitCode != 0 || machine.Start().ExitCode != 0) {
      std::fprintf(stderr, "the simulated card did not start\n");
      code = 1;
    }
    for (UINT device = 0; code == 0 && device < 8; ++device) {
      HWAVEIN h{};
      if (waveInOpen(&h, device, &ControlFormat.Format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR ||
          waveInMessage(h, CTL_IN_METER_ON, 0, 0) != MMSYSERR_NOERROR) {
        std::fprintf(stderr, "cannot open input pair %u in control mode\n", device);
        code = 1;
      }
      Inputs.push_back(h);
    }
    if (code == 0)
      benchmark::RunSpecifiedBenchmarks();
    for (HWAVEIN h : Inputs)
      waveInClose(h);
  }
  close(EchoSocket);
  waitpid(echo, nullptr, 0);
  benchmark::Shutdown();
  return code;
}
