/*
 * Checks the value words and the packed records against numbers written out by hand, so that a
 * changed shift, field order or packing shows up.
 */
#include "platform/winmm/drvmsgs.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(ValueWordTest, EncodingsAndReadings) {
  EXPECT_EQ(GainWord(31, 31), 0x1F001F00u);
  // 164 × 256 = 0xA400 goes to the low half and 31 × 256 = 0x1F00 to the high half.
  EXPECT_EQ(GainWord(164, 31), 0x1F00A400u);
  EXPECT_EQ(GainOf(0x1F00A4FFu, false), 164);
  EXPECT_EQ(GainOf(0x1F00A4FFu, true), 31);
  EXPECT_EQ(VolumeWord(127, 4), 0x0800FE00u);
  EXPECT_EQ(VolumeOf(0x0800FE00u, false), 127);
  EXPECT_EQ(VolumeOf(0x0800FE00u, true), 4);
  // The half 0x01FF shifted right by 9 gives 0, which is raised to 4.
  EXPECT_EQ(VolumeOf(0x01FF0000u, true), 4) << "a volume below 4 reads as 4";
  EXPECT_EQ(MuteWord(true, false), 0x0000FFFFu);
  EXPECT_TRUE(MutedOf(0x00010000u, true)) << "any non-zero half is muted";
  EXPECT_FALSE(MutedOf(0x00010000u, false));
}

TEST(MonitorWordTest, LayoutAndMeaning) {
  MonitorWord none = MonitorWord::FromWord(0xFFFF0101u);
  EXPECT_EQ(none.Source, -1);
  MonitorWord onRec = MonitorWord::FromWord(0x00010001u);
  EXPECT_EQ(onRec.Source, 1);
  EXPECT_EQ(onRec.OnRec, 1);
  EXPECT_EQ(onRec.OnPunch, 0);
  EXPECT_EQ((MonitorWord{0, 1, -1}.Word()), 0xFFFF0100u);
  DWORD raw;
  MonitorWord w{1, 0, 1};
  std::memcpy(&raw, &w, 4);
  // Holds on a little-endian machine, where the first field is the lowest byte of the word.
  EXPECT_EQ(raw, w.Word()) << "the record is the wire word";
}

TEST(NotifyRecordTest, BytesAreLittleEndianAtTheirOffsets) {
  NotifyRecord r{NOTIFY_VOLUME, 0x1234, 0x468, (1u << 16) | 1u, 0};
  const unsigned char expected[14] = {0x00, 0x01, 0x34, 0x12, 0x68, 0x04, 0x01,
                                      0x00, 0x01, 0x00, 0,    0,    0,    0};
  EXPECT_EQ(std::memcmp(&r, expected, 14), 0);
}

TEST(NotifyRecordTest, CodecMatchesTheLayout) {
  NotifyRecord r{NOTIFY_RECORD, 0xBEEF, 0x467, 0x01020304u, 0xA0B0C0D0u};
  uint8_t bytes[14] = {};
  r.Encode(bytes);
  // Encode writes byte by byte in little-endian order, so it equals the record in memory on a
  // little-endian machine.
  EXPECT_EQ(std::memcmp(&r, bytes, 14), 0);
  NotifyRecord back = NotifyRecord::Decode(bytes);
  EXPECT_EQ(std::memcmp(&back, &r, 14), 0);
}

} // namespace
