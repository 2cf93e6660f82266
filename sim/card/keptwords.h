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
// Each write replaces the file atomically, with mode 0600.
#pragma once

#include "sim/card/description.h"
#include "sim/card/words.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

} // namespace KeptWords

class TKeptWords {
public:
  using TClock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds Delay{200};
  // After a write that failed, the next try.
  static constexpr std::chrono::seconds RetryDelay{5};

  explicit TKeptWords(std::string path);

  // The words kept in the file, the defaults where there is none. A file
  // that cannot be read is moved aside to "<file>.bad"; Notice() then says
  // so.
  TAllWords Load();
  // What the load has to say for the log, or empty.
  const std::string& Notice() const { return LoadNotice; }

  // The words as they are now; a change is written once it is due.
  void Note(const TAllWords& words, TClock::time_point now = TClock::now());
  // When the next write is due, if a change waits for one.
  std::optional<TClock::time_point> Due() const;
  // Writes what waits when it is due (or at once with force); empty, or
  // why the write failed (it is tried again later).
  std::string Write(TClock::time_point now = TClock::now(), bool force = false);
  // How many writes were made.
  size_t Writes() const { return WriteCount; }

private:
  std::string Path;
  std::string LoadNotice;
  TAllWords Words{};
  bool Waiting = false;
  TClock::time_point DueAt;
  size_t WriteCount = 0;
};
