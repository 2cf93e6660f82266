/*
 * Keeps the sandbox on main's stack and lends it to the benchmarks through a global pointer, valid
 * until main returns.
 */
#include "bench/card_main.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

TSandbox* Machine = nullptr;

} // namespace

TSandbox& BenchMachine() {
  return *Machine;
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TSandbox machine;
  Machine = &machine;
  // Start is tried only once Install has exited with 0.
  if (machine.Install().ExitCode != 0 || machine.Start().ExitCode != 0) {
    std::fprintf(stderr, "the simulated card did not start\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
