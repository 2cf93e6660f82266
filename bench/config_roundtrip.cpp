// One "getconfig" round trip through the command channel (rundll started,
// the driver asked, the flag seen, 864 bytes back) beside its floor: a
// helper that only writes the flag in the shared heap, started with
// ShellExecuteA and waited for with the same 1 ms polling.
//
//   bench_config_roundtrip --benchmark_repetitions=20 --benchmark_report_aggregates_only=true
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

#include "bench/card_main.h"
#include "manager/driver/drvcmd.h"
#include "platform/win/kernel.h"
#include "platform/win/shellexec.h"
#include "platform/win/wow32.h"

namespace {

void GetconfigRoundTrip(benchmark::State& state) {
  DriverConfigEnabled = 1;
  std::array<unsigned char, 864> block{};
  for (auto _ : state) {
    if (!SendDriverConfigCommand(CMD_GETCONFIG, block.data(), 864)) {
      state.SkipWithError("getconfig did not run");
      break;
    }
    benchmark::DoNotOptimize(block);
  }
}
BENCHMARK(GetconfigRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

void FlagOnlyFloor(benchmark::State& state) {
  DWORD flag16 = WOWGlobalAllocLock16(GMEM_ZEROINIT, 4, nullptr);
  auto* flag = static_cast<volatile int32_t*>(WOWGetVDMPointer(flag16, 4, TRUE));
  char param[16];
  std::snprintf(param, sizeof param, "$%08X", unsigned(flag16));
  for (auto _ : state) {
    *flag = 0;
    if (uint32_t(ShellExecuteA(HWND(0), nullptr, "wow16poke.exe", param, "", SW_SHOWDEFAULT)) <=
        32) {
      state.SkipWithError("wow16poke did not start");
      break;
    }
    while (*flag == 0)
      Sleep(1);
  }
  WOWGlobalUnlockFree16(flag16);
}
BENCHMARK(FlagOnlyFloor)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
