// The card keeping its mixer words while another program floods it with
// changes (a new gain word each time, as fast as the card takes them): how
// often the card writes card-words.bin meanwhile, and how long one of its
// answers takes, beside the answer with no flood and with a flood of sets
// that change nothing (the same load on the daemon, nothing to write).
//
//   bench_words_flood --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Counters: changes_per_s (the flood), writes_per_s (the file replaced),
// longest_us (the slowest answer of the run).
#include "bench/card_main.h"
#include "sim/card/client.h"
#include "sim/card/protocol.h"
#include "sim/card/wavemsg.h"
#include "sim/card/wavewire.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

void PairMessage(TCardClient& card, int pair, bool input, uint32_t message, uint32_t value) {
  card.Call(CardProtocol::CmdPairMessage, TPairRequest{0, pair, input, message, value}.Encode());
}

// Counts the card's writes of its kept words: each one renames its new
// file onto the old. Read as they come, since events alike that wait
// unread are merged into one.
class TWriteCounter {
public:
  explicit TWriteCounter(const std::string& folder) : Fd(inotify_init1(IN_CLOEXEC)) {
    inotify_add_watch(Fd, folder.c_str(), IN_MOVED_TO);
    Reader = std::thread([this] {
      alignas(inotify_event) char buffer[4096];
      while (!Done.load()) {
        pollfd p{Fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
          continue;
        ssize_t n = read(Fd, buffer, sizeof buffer);
        for (char* at = buffer; n > 0 && at < buffer + n;) {
          auto* event = reinterpret_cast<inotify_event*>(at);
          if (event->len > 0 && std::strcmp(event->name, "card-words.bin") == 0)
            ++Writes;
          at += sizeof(inotify_event) + event->len;
        }
      }
    });
  }
  ~TWriteCounter() {
    Done.store(true);
    Reader.join();
    close(Fd);
  }
  TWriteCounter(const TWriteCounter&) = delete;
  TWriteCounter& operator=(const TWriteCounter&) = delete;

  int Count() const { return Writes.load(); }

private:
  int Fd;
  std::atomic<int> Writes{0};
  std::atomic<bool> Done{false};
  std::thread Reader;
};

void Answer(benchmark::State& state) {
  // 0: no flood, 1: a flood of changes, 2: a flood that changes nothing.
  int64_t flood = state.range(0);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> changes{0};
  std::thread flooder;
  if (flood != 0)
    flooder = std::thread([&] {
      TCardClient card;
      for (uint32_t n = 0; !stop.load(); ++n) {
        uint32_t word = flood == 1 ? 0x40004000u + (n & 0xFF) : 0x40004000u;
        PairMessage(card, 0, true, CTL_IN_SET_GAIN, word);
        ++changes;
      }
    });
  TWriteCounter writes(BenchMachine().Root());
  TCardClient card;
  double longest = 0;
  TClock::time_point start = TClock::now();
  for (auto _ : state) {
    TClock::time_point before = TClock::now();
    PairMessage(card, 1, false, CTL_OUT_GET_MUTE, 0);
    longest = std::max(longest,
                       std::chrono::duration<double, std::micro>(TClock::now() - before).count());
  }
  double seconds = std::chrono::duration<double>(TClock::now() - start).count();
  stop.store(true);
  if (flooder.joinable())
    flooder.join();
  state.counters["changes_per_s"] = double(changes.load()) / seconds;
  state.counters["writes_per_s"] = writes.Count() / seconds;
  state.counters["longest_us"] = longest;
}
BENCHMARK(Answer)->ArgName("flood")->Arg(0)->Arg(1)->Arg(2)->MinTime(3)->UseRealTime()->Unit(
    benchmark::kMicrosecond);

} // namespace
