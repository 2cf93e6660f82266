#include "sim/card/keptwords.h"

#include "platform/registry/atomic_file.h"
#include "platform/win/machine.h"
#include "platform/win/wholefile.h"
#include "sim/card/protocol.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace CardProtocol;

namespace {

constexpr char Magic[4] = {'T', 'V', 'X', 'W'};
constexpr uint32_t Layout = 1;
constexpr size_t FileHeaderSize = 8;
constexpr size_t WordsPerCard = 10;
constexpr size_t ChecksumAt = FileHeaderSize + 4 * WordsPerCard * MaxCards;
static_assert(ChecksumAt + 4 == KeptWords::FileSize);

uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= uint8_t(c);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// A card's kept words in file order (TCardWords, const or not).
template <class TWords> auto Fields(TWords& card) {
  return std::array{&card.Inputs[0].Gain,     &card.Inputs[0].Mute,    &card.Inputs[1].Gain,
                    &card.Inputs[1].Mute,     &card.Outputs[0].Volume, &card.Outputs[0].Mute,
                    &card.Outputs[0].Monitor, &card.Outputs[1].Volume, &card.Outputs[1].Mute,
                    &card.Outputs[1].Monitor};
}

} // namespace

std::string CardWordsPath() {
  return Machine::RootDir() + "/card-words.bin";
}

namespace KeptWords {

std::string Encode(const TAllWords& words) {
  std::string text(FileSize, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(text.data());
  std::memcpy(bytes, Magic, sizeof Magic);
  PutUint32(bytes + 4, Layout);
  uint8_t* at = bytes + FileHeaderSize;
  for (const TCardWords& card : words)
    for (const uint32_t* field : Fields(card)) {
      PutUint32(at, *field);
      at += 4;
    }
  PutUint32(bytes + ChecksumAt, Crc32(std::string_view(text).substr(0, ChecksumAt)));
  return text;
}

bool Decode(std::string_view text, TAllWords& words, std::string& why) {
  if (text.size() != FileSize) {
    why = (text.size() > FileSize ? "more than " + std::to_string(FileSize)
                                  : std::to_string(text.size())) +
          " bytes, not " + std::to_string(FileSize);
    return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (std::memcmp(bytes, Magic, sizeof Magic) != 0 || GetUint32(bytes + 4) != Layout) {
    why = "not a file of kept words of this layout";
    return false;
  }
  if (GetUint32(bytes + ChecksumAt) != Crc32(text.substr(0, ChecksumAt))) {
    why = "its checksum does not match";
    return false;
  }
  TAllWords read = words;
  const uint8_t* at = bytes + FileHeaderSize;
  for (size_t card = 0; card < read.size(); ++card) {
    for (uint32_t* field : Fields(read[card])) {
      *field = GetUint32(at);
      at += 4;
    }
    for (size_t pair = 0; pair < 2; ++pair) {
      int16_t source = MonitorWord::FromWord(read[card].Outputs[pair].Monitor).Source;
      if (source < -1 || source > 1) {
        why = "card " + std::to_string(card + 1) + " monitors input pair " +
              std::to_string(source + 1) + ", which no card has";
        return false;
      }
    }
  }
  words = read;
  return true;
}

bool SameKept(const TCardWords& a, const TCardWords& b) {
  auto fa = Fields(a), fb = Fields(b);
  static_assert(fa.size() == WordsPerCard);
  for (size_t i = 0; i < WordsPerCard; ++i)
    if (*fa[i] != *fb[i])
      return false;
  return true;
}

void CopyKept(const TCardWords& from, TCardWords& to) {
  auto source = Fields(from);
  auto target = Fields(to);
  for (size_t i = 0; i < WordsPerCard; ++i)
    *target[i] = *source[i];
}

} // namespace KeptWords

TKeptWords::TKeptWords(std::string path) : Path(std::move(path)), Writer([this] { Run(); }) {}

TKeptWords::~TKeptWords() {
  {
    std::lock_guard lock(Mutex);
    Quit = true;
  }
  Wake.notify_one();
  Writer.join();
}

void TKeptWords::Run() {
  std::unique_lock lock(Mutex);
  while (true) {
    Wake.wait(lock, [&] { return Quit || Next; });
    if (!Next)
      return;
    std::string text = std::move(*Next);
    Next.reset();
    Busy = true;
    lock.unlock();
    std::string error;
    try {
      WriteFileAtomically(Path, text, 0600);
    } catch (const std::exception& e) {
      error = e.what();
    }
    lock.lock();
    Busy = false;
    if (!error.empty())
      Failure = error;
    Written.notify_all();
  }
}

TAllWords TKeptWords::Load() {
  LoadNotice.clear();
  Words = TAllWords{};
  std::string text, why;
  // Bounded, and never a FIFO or a device: what lies there is read at once
  // or refused.
  std::string problem = ReadWholeFile(Path, text, 4096);
  if (!problem.empty() && errno == ENOENT)
    return Words;
  if (problem.empty() && KeptWords::Decode(text, Words, why))
    return Words;
  Words = TAllWords{};
  if (!problem.empty())
    why = problem;
  std::string aside = Path + ".bad";
  LoadNotice = Path + " cannot be read (" + why + "): ";
  if (rename(Path.c_str(), aside.c_str()) == 0)
    LoadNotice += "set aside as " + aside;
  else
    LoadNotice += std::string("it cannot be set aside either (") + std::strerror(errno) + ")";
  LoadNotice += "; the cards start from the default words";
  return Words;
}

void TKeptWords::Note(const TAllWords& words, TClock::time_point now) {
  bool same = true;
  for (size_t card = 0; card < words.size() && same; ++card)
    same = KeptWords::SameKept(words[card], Words[card]);
  if (same)
    return;
  Words = words;
  if (!Waiting) {
    Waiting = true;
    DueAt = now + Delay;
  }
}

std::optional<TKeptWords::TClock::time_point> TKeptWords::Due() const {
  std::optional<TClock::time_point> due;
  if (Waiting)
    due = DueAt;
  if (InFlight)
    due = std::min(due.value_or(HandedAt + LookAgain), HandedAt + LookAgain);
  return due;
}

std::string TKeptWords::Write(TClock::time_point now, bool force) {
  std::string failure;
  {
    std::lock_guard lock(Mutex);
    failure.swap(Failure);
    if (!Busy && !Next)
      InFlight = false;
  }
  if (!failure.empty() && (!Waiting || DueAt > now + RetryDelay)) {
    // The words as they are then, once more.
    Waiting = true;
    DueAt = now + RetryDelay;
  }
  if (Waiting && (force || now >= DueAt)) {
    {
      std::lock_guard lock(Mutex);
      Next = KeptWords::Encode(Words);
    }
    Wake.notify_one();
    Waiting = false;
    InFlight = true;
    HandedAt = now;
    ++WriteCount;
  }
  return failure.empty() ? "" : "cannot keep the mixer words: " + failure;
}

bool TKeptWords::WaitWritten(std::chrono::milliseconds timeout) {
  std::unique_lock lock(Mutex);
  return Written.wait_for(lock, timeout, [&] { return !Busy && !Next; });
}
