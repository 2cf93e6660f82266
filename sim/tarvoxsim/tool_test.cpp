/*
 * Runs the tarvoxsim program in a sandbox and checks its exit codes and exact output. The tests go
 * from command lines refused before a daemon is needed, through valid ones with no daemon, to
 * changes made on a running card and read back through dump. Each test has a sandbox of its own,
 * so a daemon started in one does not serve another. Expected values in the dump are decimal,
 * while the command lines mostly give them in hexadecimal.
 */
#include "sim/testing/json_check.h"
#include "sim/testing/sandbox.h"

#include <gtest/gtest.h>

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CardTool, ABadCommandLineGetsItsReasonAndTheUsage) {
  // No daemon is started here, so exit code 2 also shows that the operands are checked before the
  // card is needed.
  TSandbox box;
  struct TCase {
    std::vector<std::string> Args;
    const char* Reason;
  };
  const TCase cases[] = {
      {{"volume", "1", "1"}, "volume takes CARD PAIR WORD"},
      {{"volume", "5", "1", "0"}, "CARD must be a number from 1 to 4, not '5'"},
      {{"gain", "1", "0", "0"}, "PAIR must be a number from 1 to 2, not '0'"},
      {{"monitor", "1", "1", "0x1FFFFFFFF"}, "WORD must be a number from 0 to 4294967295"},
      {{"mute", "both", "1", "1", "0"}, "mute takes 'in' or 'out' first, not 'both'"},
      {{"signal", "1", "5", "100"}, "CHANNEL must be a number from 1 to 4, not '5'"},
      {{"playback", "1", "1", "32768"}, "LEVEL must be a number from 0 to 32767, not '32768'"},
      {{"event", "1", "1", "x"}, "BITS must be a number"},
      {{"remove"}, "remove takes CARD"},
      {{"dump", "all"}, "dump takes nothing more"},
  };
  for (const TCase& c : cases) {
    TRunResult result = box.Run("tarvoxsim", c.Args);
    EXPECT_EQ(result.ExitCode, 2) << c.Args[0];
    // Searching backwards from position 0 can match only at the start, so the message must begin
    // with the reason. That is why some reasons in the table may stop before the rejected text.
    EXPECT_EQ(result.Err.rfind(std::string("tarvoxsim: ") + c.Reason, 0), 0u) << result.Err;
    EXPECT_TRUE(Contains(result.Err, "usage: tarvoxsim")) << result.Err;
  }
}

TEST(CardTool, WithoutADaemonEveryToolSaysSo) {
  TSandbox box;
  // The first element spells out its type because the loop cannot deduce one from nested braces
  // alone.
  for (std::vector<std::string> args : {std::vector<std::string>{"volume", "1", "1", "0"},
                                        {"signal", "1", "1", "5"},
                                        {"event", "1", "1", "4"},
                                        {"remove", "1"},
                                        {"dump"}}) {
    TRunResult result = box.Run("tarvoxsim", args);
    EXPECT_EQ(result.ExitCode, 3) << args[0];
    EXPECT_EQ(result.Err, "tarvoxsim: no card daemon runs on " + box.Root() + "\n");
  }
}

TEST(CardTool, ChangesTheRunningCardAndDumpsIt) {
  TSandbox box;
  box.WriteMachine("cards = 2\n[card 2]\ndevnode = 0x2C01\n");
  ASSERT_EQ(box.Start().ExitCode, 0);
  // The changes add up in one daemon, and a single dump is then checked for all of them. They
  // touch different words or channels, so none hides the result of another.
  const std::vector<std::vector<std::string>> changes = {
      {"gain", "2", "1", "0x40004000"},    {"volume", "2", "2", "0x80008000"},
      {"mute", "in", "1", "2", "0xFFFF"},  {"mute", "out", "1", "1", "0xFFFF0000"},
      {"monitor", "2", "1", "0x00010000"}, {"signal", "2", "3", "20000"},
      {"playback", "2", "4", "100"},       {"event", "2", "2", "0x04"},
  };
  for (const auto& args : changes) {
    TRunResult result = box.Run("tarvoxsim", args);
    EXPECT_EQ(result.ExitCode, 0) << args[0] << ": " << result.Err;
  }
  TRunResult dump = box.Run("tarvoxsim", {"dump"});
  ASSERT_EQ(dump.ExitCode, 0) << dump.Err;
  // The dump numbers channels across cards, four to a card: pair 1 of card 2 is "5-6", and its
  // channel 4 is the second of "7-8", where playback shows 100. The words come back in decimal, so
  // gain 0x40004000 is 1073758208 and devnode 0x2C01 is 11265. The level 20000 set on channel 3 is
  // expected twice: in the levels beside the recording state, and in those of output pair 1, whose
  // monitor word was set to 65536.
  for (const char* part : {
           "{\"card\": 2, \"devnode\": 11265,",
           "{\"pair\": 1, \"channels\": \"5-6\", \"signal\": [16384, 16384], \"gain\": 1073758208,",
           "{\"pair\": 2, \"channels\": \"3-4\", \"signal\": [16384, 16384], \"gain\": 2147516416, "
           "\"mute\": 65535,",
           "{\"pair\": 1, \"channels\": \"1-2\", \"playback\": [16384, 16384], \"volume\": "
           "4261477888, \"mute\": 4294901760,",
           "\"recording\": true, \"punching\": false, \"levels\": [20000, 16384]",
           "{\"pair\": 1, \"channels\": \"5-6\", \"playback\": [16384, 16384], \"volume\": "
           "4261477888, \"mute\": 0, \"monitor\": 65536, \"routed\": true, \"metering\": false, "
           "\"levels\": [20000, 16384]",
           "{\"pair\": 2, \"channels\": \"7-8\", \"playback\": [16384, 100], \"volume\": "
           "2147516416,",
       })
    EXPECT_TRUE(Contains(dump.Out, part)) << part << "\n" << dump.Out;

  // What the card refuses, it refuses with a reason.
  TRunResult monitor = box.Run("tarvoxsim", {"monitor", "1", "1", "0x00070000"});
  EXPECT_EQ(monitor.ExitCode, 1);
  EXPECT_EQ(monitor.Err, "tarvoxsim: the card refused CTL_OUT_SET_MONITOR with 0x00070000 "
                         "(error 11)\n");
  // Card 3 is within the 1 to 4 that the command line allows, but this machine has two cards, so
  // the refusal comes from the card and not from the operand check. It arrives as an ECardError,
  // unlike the driver error above, yet both end in exit code 1.
  TRunResult card = box.Run("tarvoxsim", {"volume", "3", "1", "0"});
  EXPECT_EQ(card.ExitCode, 1);
  EXPECT_EQ(card.Err, "tarvoxsim: the card refused pair message: no such card, pair or channel\n");

  // Removal comes last, so that the checks before it still have both cards.
  TRunResult remove = box.Run("tarvoxsim", {"remove", "1"});
  EXPECT_EQ(remove.ExitCode, 0) << remove.Err;
  EXPECT_EQ(remove.Out, "no process is attached to the card\n");
}

// Device names are text the machine gives; whatever their bytes, the dump
// is valid JSON, and a byte that is not UTF-8 shows as U+FFFD.
TEST(CardTool, DumpIsJsonWhateverTheDeviceNames) {
  TSandbox box;
  // The first name holds 0xFF, which UTF-8 never uses, and 0xC3, a lead byte followed by a space
  // instead of a continuation, hence two replacements. In the second, ED A0 80 would encode a
  // surrogate, which UTF-8 forbids, and each of its three bytes is replaced. The literal is split
  // before the e because a hexadecimal escape would otherwise take that letter as another digit.
  box.WriteMachine("in.0 = mid 1 pid 2 name \"Bad \xFF\xC3 end\"\n"
                   "in.1 = mid 1 pid 2 name \"Gr\xC3\xB6\xC3\x9F"
                   "e \\ \x01 \xED\xA0\x80\"\n"
                   "in.2 = card 1 pair 1\n");
  ASSERT_EQ(box.Start().ExitCode, 0);
  TRunResult dump = box.Run("tarvoxsim", {"dump"});
  ASSERT_EQ(dump.ExitCode, 0) << dump.Err;
  EXPECT_EQ(JsonProblem(dump.Out), "") << dump.Out;
  EXPECT_TRUE(Contains(dump.Out, "\"name\": \"Bad \\ufffd\\ufffd end\"")) << dump.Out;
  // Valid letters beyond ASCII are expected as raw UTF-8, while the backslash, the control byte
  // and the replacements are expected as JSON escapes.
  EXPECT_TRUE(Contains(dump.Out, "\"name\": \"Gr\xC3\xB6\xC3\x9F"
                                 "e \\\\ \\u0001 "
                                 "\\ufffd\\ufffd\\ufffd\""))
      << dump.Out;
}

} // namespace
