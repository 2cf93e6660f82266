/*
 * Turns one parsed command line into one request to the card daemon and reports what comes back.
 * RunCardTool hands the words to Run, which picks a branch by args[0], checks the operand count
 * with Expect, converts the operands and only then makes a TCardClient, so a bad command line is
 * reported whether or not a daemon runs. Cards, pairs and channels count from 1 on the command
 * line and from 0 in the requests. Card failures arrive as exceptions that RunCardTool turns into
 * exit codes, while a driver error inside a good reply is returned by PairMessage as ToolRefused.
 */
#include "sim/tarvoxsim/tool.h"

#include "platform/win/machine.h"
#include "sim/card/client.h"
#include "sim/card/description.h"
#include "sim/card/wavemsg.h"
#include "sim/card/wavewire.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

using namespace CardProtocol;

namespace {

// The answers of a removal may take as long as the daemon waits for them.
constexpr int RemoveTimeoutMs = 40000;

// IsCardTool goes by this list alone, and Run treats a name it has no branch for as dump, so a
// name added here needs a branch there too.
constexpr const char* Tools[] = {"gain",     "volume", "mute",   "monitor", "signal",
                                 "playback", "event",  "remove", "dump"};

// A decimal number, or a hexadecimal one with 0x, from min to max.
int64_t Number(const std::string& text, const char* what, int64_t min, int64_t max) {
  std::string_view digits = text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  // Parsing into 64 bits lets the range check see what lies past 32 bits: 0x1FFFFFFFF becomes
  // 8589934591 and is refused as a WORD instead of being cut to 0xFFFFFFFF.
  int64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The number must use up the whole text, so '12a' fails, and so does a bare '0x', which is too
  // short for the prefix branch and stops at the x.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      value < min || value > max)
    throw EToolUsage(std::string(what) + " must be a number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not '" + text + "'");
  return value;
}

int Card(const std::string& text) {
  return int(Number(text, "CARD", 1, MaxCards)) - 1;
}
int Pair(const std::string& text) {
  return int(Number(text, "PAIR", 1, PairsPerCard)) - 1;
}
uint32_t Word(const std::string& text, const char* what) {
  return uint32_t(Number(text, what, 0, UINT32_MAX));
}

void Expect(const std::vector<std::string>& args, std::string_view operands) {
  // The operands are separated by single spaces, so "CARD PAIR WORD" with its two spaces wants
  // three of them, and args must hold four words because the first is the tool's name.
  size_t wanted =
      operands.empty() ? 0 : 1 + size_t(std::count(operands.begin(), operands.end(), ' '));
  if (args.size() != wanted + 1)
    throw EToolUsage(
        args[0] + (operands.empty() ? " takes nothing more" : " takes " + std::string(operands)));
}

// Sends one driver message to a pair; ToolRefused when its result is an
// error.
int PairMessage(TCardClient& card, int cardIndex, int pair, bool input, UINT message,
                uint32_t value) {
  TPairRequest request{cardIndex, pair, input, message, value};
  TWaveReply reply;
  if (!TWaveReply::Decode(card.Call(CmdPairMessage, request.Encode()), reply))
    throw ECardError("the card's answer is malformed");
  // A well-formed reply can still carry a driver error. The word is shown with eight digits, so
  // 0x70000 appears as 0x00070000.
  if (reply.Result != MMSYSERR_NOERROR) {
    char word[16];
    std::snprintf(word, sizeof word, "0x%08X", value);
    std::fprintf(stderr, "tarvoxsim: the card refused %s with %s (error %u)\n",
                 FindWaveMessage(message)->Name, word, reply.Result);
    return ToolRefused;
  }
  return 0;
}

int Remove(TCardClient& card, int cardIndex) {
  std::vector<uint8_t> request(RemoveRequestSize);
  PutUint32(request.data(), uint32_t(cardIndex));
  TRemovalReply reply;
  if (!TRemovalReply::Decode(card.Call(CmdRemoveCard, request), reply))
    throw ECardError("the card's answer is malformed");
  if (reply.Answers.empty())
    std::printf("no process is attached to the card\n");
  // The exit code stays 0 whatever the processes answered, even when one did not answer; the lines
  // printed here are the only sign of it.
  for (const TRemovalAnswer& a : reply.Answers) {
    if (a.Kind == TRemovalAnswer::Answered)
      std::printf("pid %u window 0x%04X answered %lld\n", a.Pid, a.Window,
                  static_cast<long long>(a.Answer));
    else if (a.Kind == TRemovalAnswer::NoWindow)
      std::printf("pid %u has no top-level window\n", a.Pid);
    else
      std::printf("pid %u did not answer\n", a.Pid);
  }
  return 0;
}

int Run(const std::vector<std::string>& args) {
  const std::string& tool = args[0];
  if (tool == "gain" || tool == "volume" || tool == "monitor") {
    Expect(args, "CARD PAIR WORD");
    // Of these three, gain alone addresses the input side of the pair, hence the comparison passed
    // to PairMessage as its input flag.
    UINT message = tool == "gain"     ? CTL_IN_SET_GAIN
                   : tool == "volume" ? WODM_SETVOLUME
                                      : CTL_OUT_SET_MONITOR;
    int card = Card(args[1]), pair = Pair(args[2]);
    uint32_t word = Word(args[3], "WORD");
    TCardClient client;
    return PairMessage(client, card, pair, tool == "gain", message, word);
  }
  if (tool == "mute") {
    Expect(args, "in|out CARD PAIR WORD");
    if (args[1] != "in" && args[1] != "out")
      throw EToolUsage("mute takes 'in' or 'out' first, not '" + args[1] + "'");
    bool input = args[1] == "in";
    int card = Card(args[2]), pair = Pair(args[3]);
    uint32_t word = Word(args[4], "WORD");
    TCardClient client;
    return PairMessage(client, card, pair, input, input ? CTL_IN_SET_MUTE : CTL_OUT_SET_MUTE, word);
  }
  if (tool == "signal" || tool == "playback") {
    Expect(args, "CARD CHANNEL LEVEL");
    // Braces evaluate from left to right, so the first bad operand is the one reported.
    TSignalRequest request{Card(args[1]), int(Number(args[2], "CHANNEL", 1, ChannelsPerCard)) - 1,
                           tool == "playback", int32_t(Number(args[3], "LEVEL", 0, MaxLevel))};
    TCardClient client;
    client.Call(CmdSetSignal, request.Encode());
    return 0;
  }
  if (tool == "event") {
    Expect(args, "CARD PAIR BITS");
    TRecordEvent event{Card(args[1]), Pair(args[2]), Word(args[3], "BITS")};
    TCardClient client;
    client.Call(CmdRecordEvent, event.Encode());
    return 0;
  }
  if (tool == "remove") {
    Expect(args, "CARD");
    int card = Card(args[1]);
    TCardClient client(RemoveTimeoutMs);
    return Remove(client, card);
  }
  // What is left is dump. Its reply is written by length, exactly as received, with no line end
  // added.
  Expect(args, "");
  TCardClient client;
  std::vector<uint8_t> json = client.Call(CmdDump, {});
  std::fwrite(json.data(), 1, json.size(), stdout);
  return 0;
}

} // namespace

bool IsCardTool(const std::string& command) {
  for (const char* tool : Tools)
    if (command == tool)
      return true;
  return false;
}

int RunCardTool(const std::vector<std::string>& args) {
  try {
    return Run(args);
  } catch (const ECardUnavailable&) {
    std::fprintf(stderr, "tarvoxsim: no card daemon runs on %s\n", Machine::RootDir().c_str());
    return ToolNoDaemon;
  } catch (const ECardError& e) {
    std::fprintf(stderr, "tarvoxsim: %s\n", e.what());
    return ToolRefused;
  }
}
