/*
 * Checks how the table hands out numbers, over ranges small enough to run through, and that an
 * object is found only between its storing and its removal.
 */
#include "platform/win/handletable.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(HandleTableTest, NumbersCountOnAndStartAgainPastTheOnesInUse) {
  THandleTable<std::string> table(0x100, 0x10C, 4);
  EXPECT_EQ(table.Add("a"), 0x100u);
  EXPECT_EQ(table.Add("b"), 0x104u);
  EXPECT_TRUE(table.Remove(0x100));
  EXPECT_EQ(table.Add("c"), 0x108u) << "a freed number is not given again at once";
  EXPECT_EQ(table.Add("d"), 0x10Cu);
  EXPECT_EQ(table.Add("e"), 0x100u) << "after the last, the first again";
  EXPECT_TRUE(table.Remove(0x108));
  // The count stands at 0x104, which still names "b", so NewHandle steps on to the freed 0x108.
  EXPECT_EQ(table.Add("f"), 0x108u) << "0x104 is still in use";
}

TEST(HandleTableTest, FindsPutsAndRemovesByNumber) {
  THandleTable<std::string> table(1, 0xFFFFFFFF);
  uint32_t h = table.NewHandle();
  EXPECT_EQ(table.Find(h), nullptr) << "a new number names nothing until Put";
  table.Put(h, "x");
  ASSERT_NE(table.Find(h), nullptr);
  EXPECT_EQ(*table.Find(h), "x");
  EXPECT_NE(table.NewHandle(), h);
  EXPECT_TRUE(table.Remove(h));
  EXPECT_FALSE(table.Remove(h));
  EXPECT_EQ(table.Find(h), nullptr);
}

TEST(HandleTableTest, TheLastNumberOfTheWholeRangeWraps) {
  // NewHandle compares the distance to the last number before adding the step, so 0xFFFFFFFF goes
  // back to First rather than overflowing to 0.
  THandleTable<int> table(0xFFFFFFFE, 0xFFFFFFFF);
  EXPECT_EQ(table.Add(1), 0xFFFFFFFEu);
  EXPECT_EQ(table.Add(2), 0xFFFFFFFFu);
  EXPECT_TRUE(table.Remove(0xFFFFFFFE));
  EXPECT_EQ(table.Add(3), 0xFFFFFFFEu);
}

} // namespace
