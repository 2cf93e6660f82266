// Machine description files.
//
// One setting per line, "key = value". Blank lines are ignored, and '#'
// begins a comment that runs to the end of the line. Numbers are decimal,
// with an optional '-', or hexadecimal with "0x". Every key may appear once
// per section. Keys of the machine, before any section:
//
//   cards = 2                  number of cards, 0 to 4
//   states = 1 1 -25 0 0       the five signed 32-bit words "getstates" answers:
//                              the driver, then cards 1 to 4; without it, 1
//                              for the driver and for each card, then 0
//   reconfigurable = 1         the 32-bit word "reconfigurable" answers
//   config = cards.bin         the 864-byte configuration block the cards start
//                              with (four 216-byte records), a file path taken
//                              from the description's folder
//   engine = jack              what makes the sound: "model" (the default), the
//                              signal model, or "jack", a JACK client per card
//   jack.server = studio       the JACK server the cards join (default: the
//                              default server); a name of up to 63 printable
//                              characters without blanks or '/'
//   in.0 = card 1 pair 2       wave device 0 of the inputs the system lists
//   out.3 = mid 2 pid 7 name "Other Out"
//
// The devices: "in.N" and "out.N" (N from 0 to 31) give the system's wave-in
// and wave-out devices in order. Once one "in.N" is given, the inputs are
// exactly in.0, in.1, ... without a gap (likewise the outputs); without any,
// every pair of the cards in turn with the card's ids and names. A device is
// a list of fields:
//
//   card C pair P     the card's device of card C (1 to 4, at most "cards")
//                     and pair P (1: channels 1-2, 2: channels 3-4); it opens
//                     in control mode. Each pair at most once per side.
//   mid M, pid P      manufacturer and product; a card's device has 211 and
//                     31 (inputs) or 32 (outputs), any other device 0 and 0
//   name "TEXT"       the name, up to 31 characters without '"' or '#'; a
//                     card's device is named after its pair, as in
//                     "Tarvo4-M Record 1-2" or "Tarvo4-M Playback 7-8"; any
//                     other device must be given one
//
// Settings of one card follow a section line "[card N]", N = 1 to 4 (the
// first card is card 1, as in the "getstates" words):
//
//   word.28 = 2                word 28 (0 to 53) of the card's configuration
//                              record, a 32-bit value; applied on top of
//                              "config" or the default block
//   signal.1 = 12000           the signal level at input channel 1 (1 to 4)
//                              of the card, 0 to 32767 (default 16384)
//   playback.3 = 0             the level of the playback on output channel 3
//                              (1 to 4), 0 to 32767 (default 16384)
//   devnode = 0x2C01           the card's device node (default 0x1000 + N)
//
// Anything else (an unknown key or section, a number that does not parse or
// does not fit, a line without '=', a key given twice, also when written
// differently as in "in.0" and "in.00") is refused with
// "<file>:<line>: <what>"; what the message quotes of the file is cut short
// and shows unprintable bytes as \xNN. A UTF-8 byte-order mark at the
// start is passed over. The description and the config file must be
// regular files, the description at most 1 MiB.
// Whatever a key leaves out keeps the default machine's value: two cards, all
// in order (1 1 1 0 0), reconfigurable, the default configuration block,
// every card's pairs as its devices.

#include "sim/card/description.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "platform/win/text.h"
#include "platform/win/wholefile.h"

namespace {

using CardProtocol::CardConfigSize;
using CardProtocol::ConfigSize;

constexpr int64_t Int32Min = INT32_MIN;
constexpr int64_t Int32Max = INT32_MAX;
constexpr int64_t Uint32Max = UINT32_MAX;
constexpr int CardWords = int(CardConfigSize / 4);
constexpr size_t MaxJackServerName = 63;

// Blanks and tabs, and the CR of a CR LF line end.
std::string_view TrimLine(std::string_view s) {
  return TrimRight(TrimLeft(s), " \t\r");
}

void PutWord(TConfigBlock& block, int card, int word, uint32_t value) {
  CardProtocol::PutInt32(block.data() + card * CardConfigSize + word * 4, int32_t(value));
}

// The most a description file may hold: far more than any takes.
constexpr size_t MaxDescriptionSize = 1 << 20;
// The most of the file's text a message quotes.
constexpr size_t MaxQuoted = 40;

// A piece of the file's text for a message: cut short, and with control
// characters and bytes beyond ASCII written as \xNN, so that nothing in it
// is invisible.
std::string Quoted(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size() && i < MaxQuoted; ++i) {
    auto c = uint8_t(text[i]);
    if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  if (text.size() > MaxQuoted)
    out += "...";
  return out;
}

// The key with its number written as decimal ("in.00" and "in.0x0" are
// "in.0"), so that a key given twice is found however it is written; the
// key itself when it has no number or the number does not parse (the key's
// own check then says so).
std::string CanonicalKey(std::string_view key) {
  size_t dot = key.find('.');
  if (dot == std::string_view::npos)
    return std::string(key);
  std::string_view digits = key.substr(dot + 1);
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  uint64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    return std::string(key);
  return std::string(key.substr(0, dot + 1)) + std::to_string(number);
}

// The fields of a device line, split at blanks; a quoted name is one field.
std::vector<std::string_view> DeviceFields(std::string_view value, bool& unterminated) {
  std::vector<std::string_view> fields;
  unterminated = false;
  size_t pos = 0;
  while (pos < value.size()) {
    if (value[pos] == ' ' || value[pos] == '\t') {
      ++pos;
      continue;
    }
    size_t end;
    if (value[pos] == '"') {
      end = value.find('"', pos + 1);
      if (end == std::string_view::npos) {
        unterminated = true;
        return fields;
      }
      ++end;
    } else {
      end = value.find_first_of(" \t", pos);
      if (end == std::string_view::npos)
        end = value.size();
    }
    fields.push_back(value.substr(pos, end - pos));
    pos = end;
  }
  return fields;
}

class TParser {
public:
  TParser(const std::string& fileName, const std::string& baseDir)
      : FileName(fileName), BaseDir(baseDir) {}

  TMachineDescription Parse(std::string_view text);

private:
  // A device line, kept with its line until the list is complete.
  struct TDeviceLine {
    size_t LineNo;
    TWaveDevice Device;
  };

  EDescriptionError Fail(const std::string& what) const { return FailAt(LineNo, what); }
  EDescriptionError FailAt(size_t line, const std::string& what) const {
    return EDescriptionError(FileName + ":" + std::to_string(line) + ": " + what);
  }
  int64_t Number(std::string_view text, int64_t min, int64_t max) const;
  void Section(std::string_view name);
  void MachineKey(std::string_view key, std::string_view value);
  TWaveDevice Device(bool input, std::string_view value) const;
  void CardKey(std::string_view key, std::string_view value);
  // Checks a device list against the cards and makes it the result's.
  void TakeDevices(bool input);

  std::string FileName;
  std::string BaseDir;
  size_t LineNo = 0;
  int Card = -1; // the card of the current section, -1 before any section
  std::set<std::string> SeenKeys;
  std::set<int> SeenCards;
  bool SeenStates = false;
  std::map<int, TDeviceLine> DeviceLines[2]; // outputs, inputs
  TMachineDescription Result;
};

int64_t TParser::Number(std::string_view text, int64_t min, int64_t max) const {
  std::string_view digits = text;
  bool negative = !digits.empty() && digits.front() == '-';
  if (negative)
    digits.remove_prefix(1);
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  uint64_t magnitude = 0;
  auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (digits.empty() || error == std::errc::invalid_argument ||
      end != digits.data() + digits.size())
    throw Fail("'" + Quoted(text) + "' is not a number");
  bool fits = error != std::errc::result_out_of_range && magnitude <= uint64_t(INT64_MAX);
  int64_t value = !fits ? 0 : negative ? -int64_t(magnitude) : int64_t(magnitude);
  if (!fits || value < min || value > max)
    throw Fail(Quoted(text) + " is out of range (" + std::to_string(min) + " to " +
               std::to_string(max) + ")");
  return value;
}

void TParser::Section(std::string_view name) {
  std::string_view rest = TrimLine(name);
  if (rest.substr(0, 4) != "card" || rest.size() < 5 || (rest[4] != ' ' && rest[4] != '\t'))
    throw Fail("unknown section [" + Quoted(name) + "]");
  int card = int(Number(TrimLine(rest.substr(4)), 1, MaxCards));
  if (!SeenCards.insert(card).second)
    throw Fail("section [card " + std::to_string(card) + "] is given twice");
  Card = card - 1;
  SeenKeys.clear();
}

void TParser::MachineKey(std::string_view key, std::string_view value) {
  if (key == "cards") {
    int64_t cards = Number(value, 0, INT32_MAX);
    if (cards > MaxCards)
      throw Fail("at most " + std::to_string(MaxCards) + " cards, not " + std::to_string(cards));
    Result.Cards = int(cards);
  } else if (key == "states") {
    SeenStates = true;
    size_t count = 0;
    size_t pos = 0;
    while (pos < value.size()) {
      size_t end = value.find_first_of(" \t", pos);
      if (end == std::string_view::npos)
        end = value.size();
      if (end > pos) {
        if (count == Result.States.size())
          throw Fail("states takes five words, not more");
        Result.States[count++] = int32_t(Number(value.substr(pos, end - pos), Int32Min, Int32Max));
      }
      pos = end + 1;
    }
    if (count != Result.States.size())
      throw Fail("states takes five words, not " + std::to_string(count));
  } else if (key == "reconfigurable") {
    Result.Reconfigurable = uint32_t(Number(value, Int32Min, Uint32Max));
  } else if (key == "config") {
    std::string path(value);
    if (path.front() != '/')
      path = BaseDir + "/" + path;
    std::string data;
    if (std::string problem = ReadWholeFile(path, data, ConfigSize); !problem.empty())
      throw Fail(Quoted(path) + ": " + problem);
    if (data.size() != ConfigSize)
      throw Fail(Quoted(path) + " has " + std::to_string(data.size()) + " bytes, not " +
                 std::to_string(ConfigSize));
    std::memcpy(Result.Config.data(), data.data(), ConfigSize);
  } else if (key == "engine") {
    if (value == "model")
      Result.Engine = TCardEngine::Model;
    else if (value == "jack")
      Result.Engine = TCardEngine::Jack;
    else
      throw Fail("engine is model or jack, not '" + Quoted(value) + "'");
  } else if (key == "jack.server") {
    bool printable = std::all_of(value.begin(), value.end(),
                                 [](char c) { return c > ' ' && c < 0x7F && c != '/'; });
    if (!printable || value.size() > MaxJackServerName)
      throw Fail("a JACK server name has up to " + std::to_string(MaxJackServerName) +
                 " printable characters without blanks or '/', not '" + Quoted(value) + "'");
    Result.JackServer = std::string(value);
  } else if (key.substr(0, 3) == "in." || key.substr(0, 4) == "out.") {
    bool input = key[0] == 'i';
    int index =
        int(Number(key.substr(input ? 3 : 4), 0, int64_t(CardProtocol::MaxWaveDevices) - 1));
    DeviceLines[input][index] = TDeviceLine{LineNo, Device(input, value)};
  } else {
    throw Fail("unknown key '" + Quoted(key) + "'");
  }
}

TWaveDevice TParser::Device(bool input, std::string_view value) const {
  bool unterminated;
  std::vector<std::string_view> fields = DeviceFields(value, unterminated);
  if (unterminated)
    throw Fail("a name must end with '\"'");
  std::optional<int> card, pair, mid, pid;
  std::optional<std::string> name;
  for (size_t i = 0; i < fields.size(); i += 2) {
    std::string_view field = fields[i];
    if (i + 1 == fields.size())
      throw Fail("'" + Quoted(field) + "' wants a value");
    std::string_view text = fields[i + 1];
    if (field == "name") {
      if (text.front() != '"')
        throw Fail("a name is written in double quotes");
      name = std::string(text.substr(1, text.size() - 2));
      if (name->size() >= DeviceNameSize)
        throw Fail("the name \"" + Quoted(*name) + "\" is longer than " +
                   std::to_string(DeviceNameSize - 1) + " characters");
      continue;
    }
    std::optional<int>* slot = field == "card"   ? &card
                               : field == "pair" ? &pair
                               : field == "mid"  ? &mid
                               : field == "pid"  ? &pid
                                                 : nullptr;
    if (slot == nullptr)
      throw Fail("unknown device field '" + Quoted(field) + "'");
    if (slot->has_value())
      throw Fail("'" + Quoted(field) + "' is given twice");
    *slot = int(field == "card"   ? Number(text, 1, MaxCards)
                : field == "pair" ? Number(text, 1, PairsPerCard)
                                  : Number(text, 0, UINT16_MAX));
  }
  if (card.has_value() != pair.has_value())
    throw Fail("a card's device needs both card and pair");
  TWaveDevice device;
  if (card) {
    device = CardDevice(input, *card - 1, *pair - 1);
  } else if (!name) {
    throw Fail("a device that is not the card's needs a name");
  }
  if (mid)
    device.Mid = uint16_t(*mid);
  if (pid)
    device.Pid = uint16_t(*pid);
  if (name)
    device.Name = *name;
  return device;
}

void TParser::CardKey(std::string_view key, std::string_view value) {
  std::string section = "[card " + std::to_string(Card + 1) + "]";
  TCardSettings& settings = Result.CardSettings[size_t(Card)];
  if (key == "devnode") {
    settings.DevNode = int32_t(Number(value, Int32Min, Uint32Max));
  } else if (key.substr(0, 5) == "word.") {
    int word = int(Number(key.substr(5), 0, CardWords - 1));
    PutWord(Result.Config, Card, word, uint32_t(Number(value, Int32Min, Uint32Max)));
  } else if (key.substr(0, 7) == "signal." || key.substr(0, 9) == "playback.") {
    bool signal = key[0] == 's';
    int channel = int(Number(key.substr(signal ? 7 : 9), 1, ChannelsPerCard));
    int32_t level = int32_t(Number(value, 0, MaxLevel));
    (signal ? settings.Signal : settings.Playback)[size_t(channel - 1)] = level;
  } else {
    throw Fail("unknown key '" + Quoted(key) + "' in " + section);
  }
}

void TParser::TakeDevices(bool input) {
  const std::map<int, TDeviceLine>& lines = DeviceLines[input];
  if (lines.empty())
    return;
  const char* side = input ? "in." : "out.";
  std::vector<TWaveDevice> devices;
  std::set<std::pair<int, int>> pairs;
  for (const auto& [index, line] : lines) {
    if (index != int(devices.size()))
      throw FailAt(line.LineNo, side + std::to_string(devices.size()) +
                                    " is missing: the devices are numbered from " + side +
                                    "0 on without a gap");
    const TWaveDevice& device = line.Device;
    if (device.IsCards()) {
      if (device.Card >= Result.Cards)
        throw FailAt(line.LineNo, "card " + std::to_string(device.Card + 1) +
                                      " is not there: the machine has " +
                                      std::to_string(Result.Cards) + " cards");
      if (!pairs.insert({device.Card, device.Pair}).second)
        throw FailAt(line.LineNo, "card " + std::to_string(device.Card + 1) + " pair " +
                                      std::to_string(device.Pair + 1) + " is listed twice");
    }
    devices.push_back(device);
  }
  (input ? Result.InDevices : Result.OutDevices) = std::move(devices);
}

TMachineDescription TParser::Parse(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    text.remove_prefix(3);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++LineNo;
    line = TrimLine(line.substr(0, line.find('#')));
    if (line.empty())
      continue;
    if (line.front() == '[') {
      if (line.back() != ']')
        throw Fail("a section line must end with ']'");
      Section(line.substr(1, line.size() - 2));
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      throw Fail("expected 'key = value'");
    std::string_view key = TrimLine(line.substr(0, eq));
    std::string_view value = TrimLine(line.substr(eq + 1));
    if (key.empty() || value.empty())
      throw Fail("expected 'key = value'");
    if (!SeenKeys.insert(CanonicalKey(key)).second)
      throw Fail("'" + Quoted(key) + "' is given twice");
    if (Card < 0)
      MachineKey(key, value);
    else
      CardKey(key, value);
  }
  TakeDevices(true);
  TakeDevices(false);
  if (!SeenStates)
    for (size_t i = 1; i < Result.States.size(); ++i)
      Result.States[i] = int(i) <= Result.Cards ? 1 : 0;
  return Result;
}

} // namespace

TConfigBlock TMachineDescription::DefaultConfigBlock() {
  TConfigBlock block{};
  for (int card = 0; card < MaxCards; ++card) {
    const uint32_t on = 0xFFFFFFFFu;
    PutWord(block, card, 2, card == 0 ? on : 0); // master
    PutWord(block, card, 7, on);                 // conflict messages
    PutWord(block, card, 12, card < 2 ? on : 0); // sync member
    PutWord(block, card, 13, card < 2 ? on : 0); // sync member
    PutWord(block, card, 24, 0xFFFFFFFFu);       // no device pair
    PutWord(block, card, 28, 1);                 // kerning
    PutWord(block, card, 29, 4);                 // preload
    for (int port = 0; port < 4; ++port) {
      int first = 30 + 6 * port;
      if (port < 2) {
        PutWord(block, card, first, on); // stream optimisation on the outputs
      } else {
        PutWord(block, card, first + 1, on); // filters on
        // SysData, the high half of the port's last word: Active Sensing.
        PutWord(block, card, first + 5, uint32_t(1u << 13) << 16);
      }
    }
  }
  return block;
}

std::array<TCardSettings, MaxCards> TMachineDescription::DefaultCardSettings() {
  std::array<TCardSettings, MaxCards> settings{};
  for (int card = 0; card < MaxCards; ++card)
    settings[size_t(card)].DevNode = 0x1000 + card + 1;
  return settings;
}

std::vector<TWaveDevice> TMachineDescription::Devices(bool input) const {
  const std::optional<std::vector<TWaveDevice>>& listed = input ? InDevices : OutDevices;
  return listed ? *listed : DefaultWaveDevices(input, Cards);
}

TMachineDescription LoadMachineDescription(const std::string& path) {
  std::string text;
  if (std::string problem = ReadWholeFile(path, text, MaxDescriptionSize); !problem.empty())
    throw EDescriptionError(path + ": " + problem);
  size_t slash = path.find_last_of('/');
  std::string baseDir = slash == std::string::npos ? "." : path.substr(0, slash);
  if (baseDir.empty())
    baseDir = "/";
  return ParseMachineDescription(text, path, baseDir);
}

TMachineDescription ParseMachineDescription(std::string_view text, const std::string& fileName,
                                            const std::string& baseDir) {
  return TParser(fileName, baseDir).Parse(text);
}
