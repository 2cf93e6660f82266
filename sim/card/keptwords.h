// The mixer words the cards keep across restarts: per card and stereo pair
// the gain and mute word of the inputs and the volume, mute and monitor
// word of the outputs. What else a card holds (its metering, its record
// states) lives as long as the daemon runs.
//
// They are kept in "<root>/card-words.bin", beside the configuration
// block, 172 bytes, all numbers little-endian:
//
//   offset 0    4 bytes    "TVXW"
//   offset 4    uint32     the layout, 1
//   offset 8    4 × 40     cards 1 to 4, ten words each: input pairs 1 and 2
//                          (gain, mute), then output pairs 1 and 2 (volume,
//                          mute, monitor)
//   offset 168  uint32     CRC-32 (IEEE) of the 168 bytes before it
//
// The file has all four cards, whatever the machine has; a card the
// machine does not have keeps what the file held for it.
//
// A change is not written at once: the first change that is not yet
// written sets a write TKeptWords::Delay later, and the write takes the
// words as they are then. So a flood of changes becomes a few writes a
// second, and the last change is on disk within the delay (plus the write).
// Each write replaces the file atomically, with mode 0600, on a thread of
// its own, so that a disk that is slow to take it holds up no answer of
// the card; a write that waits for one under way is replaced by a newer
// one.
#pragma once

#include "sim/card/description.h"
#include "sim/card/words.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

using TAllWords = std::array<TCardWords, MaxCards>;

// "<root>/card-words.bin".
std::string CardWordsPath();

namespace KeptWords {

constexpr size_t FileSize = 172;

std::string Encode(const TAllWords& words);
// The words the text holds, into words (the kept ones; the rest stays);
// false, with why, when it is not such a file.
bool Decode(std::string_view text, TAllWords& words, std::string& why);
// Whether the two agree in every kept word.
bool SameKept(const TCardWords& a, const TCardWords& b);
// The kept words of from into to; the rest of to stays.
void CopyKept(const TCardWords& from, TCardWords& to);

} // namespace KeptWords

class TKeptWords {
public:
  using TClock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds Delay{200};
  // After a write that failed, the next try.
  static constexpr std::chrono::seconds RetryDelay{5};

  explicit TKeptWords(std::string path);
  // Writes what was handed over and not written yet first.
  ~TKeptWords();
  TKeptWords(const TKeptWords&) = delete;
  TKeptWords& operator=(const TKeptWords&) = delete;

  // The words kept in the file, the defaults where there is none. A file
  // that cannot be read is moved aside to "<file>.bad"; Notice() then says
  // so.
  TAllWords Load();
  // What the load has to say for the log, or empty.
  const std::string& Notice() const { return LoadNotice; }

  // The words as they are now; a change is written once it is due.
  void Note(const TAllWords& words, TClock::time_point now = TClock::now());
  // When Write is to be called next: a change's write is due, or the write
  // under way is to be looked at.
  std::optional<TClock::time_point> Due() const;
  // Hands what waits to the writer when it is due (or at once with force).
  // Gives why the last write failed, if it did since the last call; that
  // one is tried again RetryDelay later.
  std::string Write(TClock::time_point now = TClock::now(), bool force = false);
  // Waits until all that was handed over is written, at most the timeout;
  // false when it is not.
  bool WaitWritten(std::chrono::milliseconds timeout);
  // How many writes were handed to the writer.
  size_t Writes() const { return WriteCount; }

private:
  static constexpr std::chrono::milliseconds LookAgain{50};

  // The writer's thread.
  void Run();

  std::string Path;
  std::string LoadNotice;
  TAllWords Words{};
  bool Waiting = false;
  TClock::time_point DueAt;
  // A write was handed over and its end not seen yet.
  bool InFlight = false;
  TClock::time_point HandedAt;
  size_t WriteCount = 0;

  // Between the daemon's thread and the writer's.
  std::mutex Mutex;
  std::condition_variable Wake, Written;
  std::optional<std::string> Next; // the text to write next
  bool Busy = false;
  bool Quit = false;
  std::string Failure;
  std::thread Writer;
};
