#include "manager/driver/drvcmd.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/win/machine.h"
#include "platform/win/test_machine.h"
#include "platform/win/wow32.h"
#include "sim/testing/block16.h"

namespace fs = std::filesystem;

namespace {

TEST(DriverConfigParametersTest, TokensAreEightUpperCaseHexDigits) {
  EXPECT_EQ(DriverConfigParameters("getconfig", 0x1F270000, 0x1F1F0000),
            "tarvox.DRV,DriverConfig getconfig $1F270000 #1F1F0000");
  EXPECT_EQ(DriverConfigParameters("getstates", 0x00970000, 0x009F000A),
            "tarvox.DRV,DriverConfig getstates $00970000 #009F000A");
  EXPECT_EQ(DriverConfigParameters("setconfig_onthefly", 0xFFFFFFFF, 0).size(), 62u);
}

// Each test gets a fresh machine whose system directory holds the test
// driver; rundll is found beside the test program.
class CommandChannelTest : public TFreshMachine {
protected:
  void SetUp() override {
    TFreshMachine::SetUp();
    fs::create_directories(Machine::SystemDir());
    fs::copy_file(TESTDRV_PATH, Machine::SystemDir() + "/tarvox.DRV");
    setenv("TESTDRV_MODE", "invert", 1);
    DriverConfigEnabled = 1;
    DriverConfigTimeout = 5000;
    std::iota(Buffer.begin(), Buffer.end(), 0);
    Original = Buffer;
  }
  void TearDown() override {
    unsetenv("TESTDRV_MODE");
    DriverConfigEnabled = 0;
    TFreshMachine::TearDown();
  }
  std::array<unsigned char, 864> Buffer;
  std::array<unsigned char, 864> Original;
};

TEST_F(CommandChannelTest, EveryCommandSendsTheCallersBytesAndGetsTheAnswerBack) {
  const std::pair<int32_t, int32_t> commands[] = {{CMD_GETSTATES, 20},
                                                  {CMD_RECONFIGURABLE, 4},
                                                  {CMD_GETCONFIG, 864},
                                                  {CMD_SETCONFIG, 864},
                                                  {CMD_SETCONFIG_ONTHEFLY, 144}};
  for (auto [code, size] : commands) {
    std::iota(Buffer.begin(), Buffer.end(), 0);
    ASSERT_TRUE(SendDriverConfigCommand(code, Buffer.data(), size)) << code;
    // The test driver turned over exactly the bytes it was handed.
    for (int32_t i = 0; i < size; ++i)
      ASSERT_EQ(Buffer[size_t(i)], static_cast<unsigned char>(~Original[size_t(i)])) << code;
    if (size_t(size) < Buffer.size()) {
      EXPECT_EQ(Buffer[size_t(size)], Original[size_t(size)]) << code;
    }
  }
}

// A command begun leaves its caller free until the caller finishes it: the
// caller's bytes come back with the answer only then, and finishing again
// gives the same result without touching them.
TEST_F(CommandChannelTest, ABegunCommandAnswersWhenItIsFinished) {
  TDriverConfigCommand command(CMD_GETCONFIG, Buffer.data(), 864);
  EXPECT_EQ(Buffer, Original);
  ASSERT_TRUE(command.Finish());
  for (size_t i = 0; i < Buffer.size(); ++i)
    ASSERT_EQ(Buffer[i], static_cast<unsigned char>(~Original[i])) << i;
  Buffer = Original;
  EXPECT_TRUE(command.Finish());
  EXPECT_EQ(Buffer, Original);
}

TEST_F(CommandChannelTest, FailuresLeaveTheCallersBufferAsItWas) {
  // Unknown codes, the channel switched off.
  for (int32_t code : {0x4000, 0x4006, 0, -1})
    EXPECT_FALSE(SendDriverConfigCommand(code, Buffer.data(), 20)) << code;
  DriverConfigEnabled = 0;
  EXPECT_FALSE(SendDriverConfigCommand(CMD_GETSTATES, Buffer.data(), 20));
  EXPECT_EQ(Buffer, Original);
}

TEST_F(CommandChannelTest, ExhaustedHeapFailsWithoutStartingTheDriver) {
  std::vector<DWORD> blocks;
  while (DWORD block = WOWGlobalAllocLock16(GMEM_ZEROINIT, 16, nullptr))
    blocks.push_back(block);
  EXPECT_FALSE(SendDriverConfigCommand(CMD_GETCONFIG, Buffer.data(), 864));
  // One block left: the flag fits, the buffer does not.
  WOWGlobalUnlockFree16(blocks.back());
  blocks.pop_back();
  EXPECT_FALSE(SendDriverConfigCommand(CMD_GETCONFIG, Buffer.data(), 864));
  EXPECT_EQ(Buffer, Original);
  for (DWORD block : blocks)
    WOWGlobalUnlockFree16(block);
  EXPECT_TRUE(SendDriverConfigCommand(CMD_GETCONFIG, Buffer.data(), 864));
}

// A driver that hangs fails the command after the bound; its blocks, which
// it may still write, are given to no later command while its rundll.exe
// runs, and come back once it has ended.
TEST_F(CommandChannelTest, HungDriverFailsAfterTheBound) {
  int free = FreeBlocks16();
  setenv("TESTDRV_MODE", "hang", 1);
  DriverConfigTimeout = 200;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendDriverConfigCommand(CMD_GETCONFIG, Buffer.data(), 864));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(Buffer, Original);
  EXPECT_EQ(FreeBlocks16(), free - 2);
  // The bound counts from the driver's start: a command whose caller did
  // other work past it fails at once when finished.
  {
    TDriverConfigCommand command(CMD_GETCONFIG, Buffer.data(), 864);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto finishing = std::chrono::steady_clock::now();
    EXPECT_FALSE(command.Finish());
    EXPECT_LT(std::chrono::steady_clock::now() - finishing, std::chrono::milliseconds(150));
  }
  EXPECT_EQ(Buffer, Original);
  EXPECT_EQ(FreeBlocks16(), free - 4);

  setenv("TESTDRV_MODE", "invert", 1);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (FreeBlocks16() != free && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(SendDriverConfigCommand(CMD_GETSTATES, Buffer.data(), 20));
  }
  EXPECT_EQ(FreeBlocks16(), free);
}

// A rundll.exe that ends without the flag (a driver that could not carry
// the command out, no driver module at all) fails the command then, not
// after the bound, which is set far beyond anything the test waits for.
// Its blocks are freed then too: the heap gets back what the failed
// commands took.
TEST_F(CommandChannelTest, RundllThatEndsWithoutTheFlagFailsTheCommandThen) {
  int free = FreeBlocks16();
  DriverConfigTimeout = 120000;
  setenv("TESTDRV_MODE", "never", 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendDriverConfigCommand(CMD_GETCONFIG, Buffer.data(), 864));
  EXPECT_FALSE(SendDriverConfigCommand(CMD_SETCONFIG_ONTHEFLY, Buffer.data(), 144));
  fs::remove(Machine::SystemDir() + "/tarvox.DRV");
  EXPECT_FALSE(SendDriverConfigCommand(CMD_GETSTATES, Buffer.data(), 20));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(Buffer, Original);
  EXPECT_EQ(FreeBlocks16(), free);
}

} // namespace
