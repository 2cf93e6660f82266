/*
 * Drives TCard through Answer against a state file in a temporary folder that each test gets
 * afresh. A restart is played by building a second card on the same path, so what that card holds
 * can have come only from the file or the description.
 */
#include "sim/card/card.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace CardProtocol;

class CardTest : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() / "card-XXXXXX";
    // mkdtemp overwrites the X's in place, so Dir then names the real folder. StatePath is only
    // named, not created: a card starts from the description until a test writes the file.
    ASSERT_NE(mkdtemp(Dir.data()), nullptr);
    StatePath = Dir + "/card-config.bin";
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  static TFrame Request(uint16_t command, std::vector<uint8_t> payload = {}) {
    return TFrame{command, StatusOk, std::move(payload)};
  }

  std::string Dir;
  std::string StatePath;
};

TEST_F(CardTest, AnswersWhatTheDescriptionSays) {
  TMachineDescription machine;
  machine.States = {-27, -3, 0, 0, 7};
  // Only the top bit is set, so the value is negative as an int32_t in the payload and must come
  // back with the same bits.
  machine.Reconfigurable = 0x80000000u;
  TCard card(machine, StatePath);
  TFrame states = card.Answer(Request(CmdGetStates));
  ASSERT_EQ(states.Status, StatusOk);
  ASSERT_EQ(states.Payload.size(), StatesSize);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(GetInt32(states.Payload.data() + 4 * i), machine.States[i]);
  TFrame reconfigurable = card.Answer(Request(CmdReconfigurable));
  EXPECT_EQ(uint32_t(GetInt32(reconfigurable.Payload.data())), 0x80000000u);
  TFrame config = card.Answer(Request(CmdGetConfig));
  EXPECT_TRUE(std::equal(config.Payload.begin(), config.Payload.end(), machine.Config.begin()));
}

TEST_F(CardTest, RefusesUnknownCommandsAndWrongSizes) {
  TCard card(TMachineDescription(), StatePath);
  TFrame unknown = card.Answer(Request(0x0100));
  EXPECT_EQ(unknown.Status, StatusUnknownCommand);
  EXPECT_EQ(unknown.Command, 0x0100);
  EXPECT_TRUE(unknown.Payload.empty());
  // 863 is one byte short of a block; 864 is a whole block where the on-the-fly buffer is due.
  for (auto [command, size] : {std::pair<uint16_t, size_t>{CmdGetStates, 4},
                               {CmdSetConfig, 863},
                               {CmdSetConfigOnTheFly, 864}}) {
    TFrame reply = card.Answer(Request(command, std::vector<uint8_t>(size)));
    EXPECT_EQ(reply.Status, StatusBadSize) << command;
    EXPECT_TRUE(reply.Payload.empty());
  }
  EXPECT_EQ(card.Config(), TMachineDescription().Config);
  EXPECT_FALSE(std::filesystem::exists(StatePath));
}

TEST_F(CardTest, KeepsTheConfigurationForTheNextStart) {
  std::vector<uint8_t> block(ConfigSize);
  // Values wrap at 256 (byte 20 is 260 - 256 = 4) and repeat only after 256 bytes, so a block
  // shifted by a few bytes would not compare equal.
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = uint8_t(i * 13);
  {
    TCard card(TMachineDescription(), StatePath);
    ASSERT_EQ(card.Answer(Request(CmdSetConfig, block)).Status, StatusOk);
  }
  TCard again(TMachineDescription(), StatePath);
  TFrame config = again.Answer(Request(CmdGetConfig));
  EXPECT_EQ(config.Payload, block);
}

TEST_F(CardTest, OnTheFlyTakesKerningAndPreloadIntoTheFirstCard) {
  TMachineDescription machine;
  TCard card(machine, StatePath);
  // The filler would show in the comparison below if the card took a word other than the two.
  std::vector<uint8_t> buffer(OnTheFlySize, 0xEE);
  PutInt32(buffer.data() + 4 * 10, 3);  // Kerning
  PutInt32(buffer.data() + 4 * 11, 42); // Preload
  ASSERT_EQ(card.Answer(Request(CmdSetConfigOnTheFly, buffer)).Status, StatusOk);

  TConfigBlock expected = machine.Config;
  PutInt32(expected.data() + 4 * 28, 3);
  PutInt32(expected.data() + 4 * 29, 42);
  EXPECT_EQ(card.Config(), expected);
  EXPECT_EQ(TCard(machine, StatePath).Config(), expected);
}

TEST_F(CardTest, AFailedStoreChangesNothing) {
  // The missing folder reads as no kept file, so construction succeeds and only the store fails.
  TCard card(TMachineDescription(), Dir + "/missing/card-config.bin");
  TFrame reply = card.Answer(Request(CmdSetConfig, std::vector<uint8_t>(ConfigSize, 0x55)));
  EXPECT_EQ(reply.Status, StatusFailed);
  EXPECT_NE(card.LastError().find("cannot write"), std::string::npos) << card.LastError();
  EXPECT_EQ(card.Config(), TMachineDescription().Config);
}

TEST_F(CardTest, RefusesAKeptFileThatIsNoConfiguration) {
  for (size_t size : {size_t(0), size_t(863), size_t(865)}) {
    // Each ofstream truncates the file and closes it at the end of the statement, so the card
    // finds exactly size bytes.
    std::ofstream(StatePath, std::ios::binary) << std::string(size, 'x');
    EXPECT_THROW(TCard(TMachineDescription(), StatePath), std::runtime_error) << size;
  }
  // Neither a folder nor a FIFO without a writer holds the start.
  std::filesystem::remove(StatePath);
  std::filesystem::create_directory(StatePath);
  EXPECT_THROW(TCard(TMachineDescription(), StatePath), std::runtime_error);
  std::filesystem::remove(StatePath);
  // An open that waited for a writer would hang the test here instead of failing it.
  ASSERT_EQ(mkfifo(StatePath.c_str(), 0600), 0);
  EXPECT_THROW(TCard(TMachineDescription(), StatePath), std::runtime_error);
}

} // namespace
