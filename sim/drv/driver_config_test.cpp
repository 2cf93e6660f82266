/*
 * Runs the driver's configuration entry through rundll in a sandbox, with and without a card
 * daemon, and looks at what it leaves in the 16:16 blocks passed to it. A test installs the
 * sandbox, starts the daemon if the case needs one, and then sends commands whose text carries the
 * block addresses. The flag is the main witness: it must be 1 after a command that was carried out
 * and stay 0 after one that was not. Buffers are filled with known bytes beforehand, so that a
 * stray write shows.
 */
#include "platform/win/wow32.h"
#include "sim/testing/block16.h"
#include "sim/testing/sandbox.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// One configuration command through rundll, as the manager starts it.
TRunResult Command(const TSandbox& box, const std::string& name, const TBlock16& buffer,
                   const TBlock16& flag) {
  // Module, entry and parameter text go as a single argument; the entry gets what follows its
  // name.
  return box.Run("rundll", {"tarvox.DRV,DriverConfig " + name + " " + buffer.Token('$') + " " +
                            flag.Token('#')});
}

std::vector<uint8_t> Bytes(const TBlock16& block) {
  return {block.Data(), block.Data() + block.Size()};
}

// Neighbouring bytes differ by 31 modulo 256, so moved or missing bytes show: seed 9 gives 9, 40,
// 71. The pattern repeats only after 256 bytes.
void Fill(TBlock16& block, uint8_t seed) {
  for (DWORD i = 0; i < block.Size(); ++i)
    block.Data()[i] = uint8_t(seed + i * 31);
}

TEST(DriverConfig, AnswersGetstatesAndReconfigurableAsDescribed) {
  struct TCase {
    const char* Machine;
    std::array<int32_t, 5> States;
    int32_t Reconfigurable;
  };
  const TCase cases[] = {
      {"", {1, 1, 1, 0, 0}, 1},
      {"states = 1 1 -25 0 0\nreconfigurable = 0\n", {1, 1, -25, 0, 0}, 0},
      {"cards = 0\nstates = -27 -3 0 0 0\nreconfigurable = 0x80000001\n",
       {-27, -3, 0, 0, 0},
       int32_t(0x80000001)},
      {"cards = 4\nstates = 1 1 1 1 1\n", {1, 1, 1, 1, 1}, 1},
  };
  for (const TCase& c : cases) {
    TSandbox box;
    ASSERT_EQ(box.Install().ExitCode, 0);
    if (*c.Machine != '\0')
      box.WriteMachine(c.Machine);
    ASSERT_EQ(box.Start().ExitCode, 0) << c.Machine;

    TBlock16 flag(4);
    // Five words of 4 bytes, one for each state.
    TBlock16 states(20);
    TRunResult run = Command(box, "getstates", states, flag);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(flag.Word(0), 1);
    for (size_t i = 0; i < 5; ++i)
      EXPECT_EQ(states.Word(i), c.States[i]) << c.Machine << " word " << i;

    TBlock16 flag2(4);
    TBlock16 reconfigurable(4);
    // A value that no case expects, so a buffer left alone cannot pass for an answer.
    reconfigurable.SetWord(0, 0x5555);
    Command(box, "reconfigurable", reconfigurable, flag2);
    EXPECT_EQ(flag2.Word(0), 1);
    EXPECT_EQ(reconfigurable.Word(0), c.Reconfigurable) << c.Machine;
  }
}

// Without its daemon the driver answers what it can answer itself; the
// commands that would read or change the card are not carried out, and do
// not look done: their flag stays clear.
TEST(DriverConfig, WithoutItsDaemonTheDriverReportsItsDeviceNotLoaded) {
  TSandbox box;
  ASSERT_EQ(box.Install().ExitCode, 0);
  TBlock16 states(20);
  // Filled first, so that the zeros expected in words 1 to 4 must have been written by the driver.
  Fill(states, 9);
  TBlock16 reconfigurable(4);
  // Starts at 1 for the same reason: the 0 checked below has to come from the driver.
  reconfigurable.SetWord(0, 1);
  TBlock16 config(864);
  Fill(config, 3);
  TBlock16 onTheFly(144);
  Fill(onTheFly, 5);
  std::vector<uint8_t> configBefore = Bytes(config);
  std::vector<uint8_t> onTheFlyBefore = Bytes(onTheFly);

  struct TCase {
    const char* Name;
    TBlock16& Buffer;
    bool Done;
  };
  // One block serves both getconfig and setconfig; neither may change it, so a single comparison
  // after the loop covers both.
  for (TCase c : {TCase{"getstates", states, true}, TCase{"reconfigurable", reconfigurable, true},
                  TCase{"getconfig", config, false}, TCase{"setconfig", config, false},
                  TCase{"setconfig_onthefly", onTheFly, false}}) {
    TBlock16 flag(4);
    TRunResult run = Command(box, c.Name, c.Buffer, flag);
    EXPECT_EQ(run.ExitCode, 0) << c.Name;
    EXPECT_EQ(flag.Word(0), c.Done ? 1 : 0) << c.Name;
    if (!c.Done) {
      EXPECT_NE(run.Err.find("no card daemon"), std::string::npos) << c.Name << ": " << run.Err;
    }
  }
  EXPECT_EQ(states.Word(0), -17);
  for (size_t i = 1; i < 5; ++i)
    EXPECT_EQ(states.Word(i), 0);
  EXPECT_EQ(reconfigurable.Word(0), 0);
  EXPECT_EQ(Bytes(config), configBefore);
  EXPECT_EQ(Bytes(onTheFly), onTheFlyBefore);
}

TEST(DriverConfig, RefusesAddressesThatDoNotHoldTheCommandsBuffer) {
  TSandbox box;
  ASSERT_EQ(box.Install().ExitCode, 0);
  ASSERT_EQ(box.Start().ExitCode, 0);
  TBlock16 flag(4);
  TBlock16 small(16); // 4 bytes short of "getstates"
  Fill(small, 1);
  TBlock16 config(864);
  Fill(config, 2);
  TBlock16 tinyFlag(2);
  DWORD freed;
  {
    // The block ends with this scope, and its address then stands for one that names nothing.
    TBlock16 gone(20);
    freed = gone.Address();
  }
  char token[16];
  // Takes the mark as well, so that a case can put the wrong one before a valid address.
  auto tokenOf = [&](char mark, DWORD address) {
    std::snprintf(token, sizeof token, "%c%08X", mark, address);
    return std::string(token);
  };
  struct TCase {
    std::string Text;
    const char* Error;
  };
  // Each case breaks one thing and leaves the rest valid. At config.Address() + 1, for example,
  // only 863 of the 864 bytes are left.
  const TCase cases[] = {
      {"getstates " + tokenOf('$', freed) + " " + flag.Token('#'), "names no block of 20 bytes"},
      {"getstates $00000000 " + flag.Token('#'), "names no block of 20 bytes"},
      {"getstates " + small.Token('$') + " " + flag.Token('#'), "names no block of 20 bytes"},
      {"getconfig " + tokenOf('$', config.Address() + 1) + " " + flag.Token('#'),
       "names no block of 864 bytes"},
      {"setconfig_onthefly " + small.Token('$') + " " + flag.Token('#'),
       "names no block of 144 bytes"},
      {"getconfig " + config.Token('$') + " " + tinyFlag.Token('#'), "names no block of 4 bytes"},
      {"getconfig " + config.Token('$') + " " + tokenOf('#', freed), "names no block of 4 bytes"},
      {"getconfig " + config.Token('$') + " " + tokenOf('$', flag.Address()), "bad flag address"},
      {"eject " + config.Token('$') + " " + flag.Token('#'), "unknown command 'eject'"},
  };
  std::vector<uint8_t> smallBefore = Bytes(small);
  std::vector<uint8_t> configBefore = Bytes(config);
  for (const TCase& c : cases) {
    TRunResult run = box.Run("rundll", {"tarvox.DRV,DriverConfig " + c.Text});
    EXPECT_NE(run.Err.find(c.Error), std::string::npos) << c.Text << ": " << run.Err;
    EXPECT_EQ(flag.Word(0), 0) << c.Text;
    // Compared as bytes, because the block is shorter than a 4-byte word.
    EXPECT_EQ(Bytes(tinyFlag), std::vector<uint8_t>(2, 0)) << c.Text;
    EXPECT_EQ(Bytes(small), smallBefore) << c.Text;
    EXPECT_EQ(Bytes(config), configBefore) << c.Text;
  }
}

TEST(DriverConfig, TheConfigurationOutlivesTheDaemon) {
  TSandbox box;
  ASSERT_EQ(box.Install().ExitCode, 0);
  ASSERT_EQ(box.Start().ExitCode, 0);
  TBlock16 sent(864);
  Fill(sent, 77);
  TBlock16 flag(4);
  ASSERT_EQ(Command(box, "setconfig", sent, flag).ExitCode, 0);
  ASSERT_EQ(flag.Word(0), 1);

  TBlock16 onTheFly(144);
  onTheFly.SetWord(10, 2);  // Kerning
  onTheFly.SetWord(11, 12); // Preload
  TBlock16 flag2(4);
  ASSERT_EQ(Command(box, "setconfig_onthefly", onTheFly, flag2).ExitCode, 0);
  ASSERT_EQ(flag2.Word(0), 1);
  std::vector<uint8_t> expected = Bytes(sent);
  // Words 10 and 11 of the on-the-fly block must land in words 28 and 29 of the configuration: 8
  // bytes from offset 40 to offset 112. Everything else must stay as setconfig sent it.
  std::memcpy(expected.data() + 4 * 28, onTheFly.Data() + 4 * 10, 8);

  // The restart makes sure that the configuration is read from what was stored and not from the
  // old daemon's memory.
  ASSERT_EQ(box.Stop().ExitCode, 0);
  ASSERT_EQ(box.Start().ExitCode, 0);
  TBlock16 fetched(864);
  TBlock16 flag3(4);
  ASSERT_EQ(Command(box, "getconfig", fetched, flag3).ExitCode, 0);
  EXPECT_EQ(flag3.Word(0), 1);
  EXPECT_EQ(Bytes(fetched), expected);
}

TEST(DriverConfig, ACardThatCannotKeepTheConfigurationLeavesTheFlagClear) {
  TSandbox box;
  ASSERT_EQ(box.Install().ExitCode, 0);
  ASSERT_EQ(box.Start().ExitCode, 0);
  // The state file cannot be replaced while a folder stands in its place.
  std::filesystem::create_directory(box.Path("card-config.bin"));
  // Keeps the folder from being empty, so it cannot be removed like an empty one. Both are made
  // after the start, so that it is the saving that meets them.
  std::filesystem::create_directory(box.Path("card-config.bin/keep"));
  TBlock16 sent(864);
  Fill(sent, 1);
  TBlock16 flag(4);
  TRunResult run = Command(box, "setconfig", sent, flag);
  // The refusal reaches the driver as an exception, which it reports on stderr before it ever gets
  // to the flag.
  EXPECT_NE(run.Err.find("the card refused setconfig"), std::string::npos) << run.Err;
  EXPECT_EQ(flag.Word(0), 0);

  TBlock16 fetched(864);
  TBlock16 flag2(4);
  Command(box, "getconfig", fetched, flag2);
  EXPECT_EQ(flag2.Word(0), 1);
  // The daemon still answers after the refusal, and must not hand out the settings it could not
  // keep.
  EXPECT_NE(Bytes(fetched), Bytes(sent));
}

} // namespace
