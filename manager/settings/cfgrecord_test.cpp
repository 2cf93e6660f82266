/*
 * Checks the sync mode, the flag words and the on-the-fly tail without calling the driver. Records
 * filled with a byte pattern expose a write to a wrong word or a copy from a wrong offset.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "manager/settings/cfgrecord.h"

namespace {

// A record whose every byte differs, as a driver may fill it.
TCardConfig Scrambled() {
  TCardConfig card;
  auto* bytes = reinterpret_cast<unsigned char*>(&card);
  // 7 is odd and 216 bytes are fewer than 256, so no value repeats: byte 36 holds 255, byte 37
  // wraps to 6.
  for (size_t i = 0; i < sizeof card; ++i)
    bytes[i] = (unsigned char)(i * 7 + 3);
  return card;
}

const int32_t* Words(const TCardConfig& card) {
  return reinterpret_cast<const int32_t*>(&card);
}

TEST(ConfigRecordTest, SyncModeReadsAnyNonZeroFlagAsOn) {
  // One member flag alone is enough for Slave, and Master needs neither.
  const struct {
    int32_t Master, Member1, Member2;
    TSyncMode Mode;
  } cases[] = {
      {-1, -1, -1, TSyncMode::Master}, {7, 0, 0, TSyncMode::Master},
      {0, -1, -1, TSyncMode::Slave},   {0, 0, 1, TSyncMode::Slave},
      {0, 0x100, 0, TSyncMode::Slave}, {0, 0, 0, TSyncMode::Autonomous},
  };
  for (const auto& c : cases) {
    TCardConfig card{};
    card.Master = c.Master;
    card.SyncMember1 = c.Member1;
    card.SyncMember2 = c.Member2;
    EXPECT_EQ(SyncMode(card), c.Mode) << c.Master << " " << c.Member1 << " " << c.Member2;
  }
}

TEST(ConfigRecordTest, SettingTheSyncModeWritesItsThreeWordsAndNothingElse) {
  const struct {
    TSyncMode Mode;
    int32_t Master, Members;
  } cases[] = {
      {TSyncMode::Master, -1, -1}, {TSyncMode::Slave, 0, -1}, {TSyncMode::Autonomous, 0, 0}};
  for (const auto& c : cases) {
    TCardConfig before = Scrambled();
    TCardConfig card = before;
    SetSyncMode(card, c.Mode);
    EXPECT_EQ(SyncMode(card), c.Mode);
    for (int w = 0; w < 54; ++w) {
      // Outside words 2, 12 and 13 the pattern must survive.
      int32_t expected = w == 2 ? c.Master : w == 12 || w == 13 ? c.Members : Words(before)[w];
      EXPECT_EQ(Words(card)[w], expected) << "word " << w;
    }
  }
}

TEST(ConfigRecordTest, FlagsAreWrittenAsMinusOneOrZero) {
  EXPECT_EQ(FlagWord(true), -1);
  EXPECT_EQ(FlagWord(false), 0);
  EXPECT_TRUE(FlagOn(1));
  // Only the top bit is set here, so a check for positive values would miss it.
  EXPECT_TRUE(FlagOn(INT32_MIN));
  EXPECT_FALSE(FlagOn(0));
}

TEST(ConfigRecordTest, TheOnTheFlyBufferIsTheRecordFromWord18On) {
  TCardConfig card = Scrambled();
  // Known values in words 28 and 29 must arrive in buffer words 10 and 11.
  card.Kerning = 3;
  card.Preload = 17;
  OnTheFlyBuffer buffer = OnTheFlyFrom(card);
  EXPECT_EQ(buffer.Kerning, 3);
  EXPECT_EQ(buffer.Preload, 17);
  EXPECT_EQ(std::memcmp(&buffer, Words(card) + 18, sizeof buffer), 0);
}

} // namespace
