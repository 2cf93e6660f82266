#include "sim/card/keptwords.h"

#include "platform/registry/atomic_file.h"
#include "platform/win/machine.h"
#include "sim/card/protocol.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

// The whole file; false with why when it cannot be read.
bool ReadWhole(const std::string& path, std::string& text, std::string& why, bool& missing) {
  missing = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    why = std::strerror(errno);
    return false;
  }
  // One byte more than the file should have, to tell a longer one.
  char data[KeptWords::FileSize + 1];
  size_t got = 0;
  ssize_t n;
  while (got < sizeof data && (n = read(fd, data + got, sizeof data - got)) != 0) {
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      why = std::strerror(errno);
      close(fd);
      return false;
    }
    got += size_t(n);
  }
  close(fd);
  text.assign(data, got);
  return true;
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

} // namespace KeptWords

TKeptWords::TKeptWords(std::string path) : Path(std::move(path)) {}

TAllWords TKeptWords::Load() {
  LoadNotice.clear();
  Words = TAllWords{};
  std::string text, why;
  bool missing = false;
  if (ReadWhole(Path, text, why, missing) && KeptWords::Decode(text, Words, why))
    return Words;
  Words = TAllWords{};
  if (missing)
    return Words;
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
  if (!Waiting)
    return std::nullopt;
  return DueAt;
}

std::string TKeptWords::Write(TClock::time_point now, bool force) {
  if (!Waiting || (!force && now < DueAt))
    return "";
  try {
    WriteFileAtomically(Path, KeptWords::Encode(Words), 0600);
  } catch (const std::exception& e) {
    DueAt = now + RetryDelay;
    return std::string("cannot keep the mixer words: ") + e.what();
  }
  Waiting = false;
  ++WriteCount;
  return "";
}
