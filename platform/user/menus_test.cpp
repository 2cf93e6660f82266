/*
 * Drives the system menu of one window through the public menu calls: the standard copy and its
 * reversal, appending and modifying by command or position, refused changes, and texts cut to a
 * buffer. The fixture gives each test a newly allocated window handle, so each starts from the
 * standard seven items; Items() turns a menu into values that can be compared whole.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/user/menus.h"
#include "platform/user/windowtable.h"
#include "platform/user/winuser.h"

namespace {

struct TSilentWindow : TWindowTarget {
  LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

struct TItem {
  UINT Id;
  UINT State;
  std::string Text;
  bool operator==(const TItem&) const = default;
};

// Walks by position, so separators are included; an unknown menu has the count -1 and gives an
// empty list.
std::vector<TItem> Items(HMENU menu) {
  std::vector<TItem> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[64];
    GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
    items.push_back({GetMenuItemID(menu, i), GetMenuState(menu, UINT(i), MF_BYPOSITION), text});
  }
  return items;
}

class MenuTest : public ::testing::Test {
protected:
  void SetUp() override { Window = AllocateWindowHandle(&Target, true); }
  void TearDown() override {
    // The menus go first, because dropping them needs a handle that is still a window.
    DestroyWindowMenus(Window);
    ReleaseWindowHandle(Window);
  }
  TSilentWindow Target;
  HWND Window{};
};

TEST_F(MenuTest, SystemMenuIsTheWindowsOwnCopyUntilReverted) {
  HMENU menu = GetSystemMenu(Window, FALSE);
  ASSERT_NE(menu, HMENU(0));
  EXPECT_EQ(GetSystemMenu(Window, FALSE), menu);
  std::vector<TItem> standard = Items(menu);
  ASSERT_EQ(standard.size(), 7u);
  EXPECT_EQ(standard.back(), (TItem{SC_CLOSE, MF_STRING, "&Close\tAlt+F4"}));
  EXPECT_EQ(standard[5], (TItem{0, MF_SEPARATOR, ""}));

  EXPECT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
  EXPECT_EQ(GetMenuItemCount(menu), 8);
  EXPECT_EQ(GetSystemMenu(Window, TRUE), HMENU(0));
  EXPECT_EQ(GetMenuItemCount(menu), -1);
  HMENU fresh = GetSystemMenu(Window, FALSE);
  EXPECT_EQ(Items(fresh), standard);

  EXPECT_EQ(GetSystemMenu(HWND(0x7FFE), FALSE), HMENU(0));
  // The fixture drops the menus once more at the end, which then finds none and does nothing.
  DestroyWindowMenus(Window);
  EXPECT_EQ(GetMenuItemCount(fresh), -1);
}

TEST_F(MenuTest, ItemsAreAppendedAndModifiedByCommandOrPosition) {
  HMENU menu = GetSystemMenu(Window, FALSE);
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING | MF_CHECKED, 0x120, "&Fader"));
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 0x130, " Info..."));
  // The new flags lack MF_CHECKED, so the check mark set above goes with the old item.
  EXPECT_TRUE(ModifyMenuA(menu, 0x120, MF_BYCOMMAND | MF_STRING, 0x120, "&Regler"));
  // Positions 0 to 6 are the standard items, so 8 is the second one appended; its id changes from
  // 0x130 to 0x140, and 0x130 is no longer found below.
  EXPECT_TRUE(ModifyMenuA(menu, 8, MF_BYPOSITION | MF_STRING | MF_GRAYED, 0x140, " Über..."));
  std::vector<TItem> items = Items(menu);
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items[7], (TItem{0x120, MF_UNCHECKED, "&Regler"}));
  EXPECT_EQ(items[8], (TItem{0x140, MF_GRAYED, " Über..."}));

  // What these menus do not hold, and items that are not there.
  EXPECT_FALSE(ModifyMenuA(menu, 0x130, MF_BYCOMMAND, 0x130, "x"));
  EXPECT_FALSE(ModifyMenuA(menu, 99, MF_BYPOSITION, 0x150, "x"));
  EXPECT_FALSE(AppendMenuA(menu, MF_STRING, 0x150, nullptr));
  EXPECT_FALSE(AppendMenuA(menu, MF_POPUP, 0x150, "Sub"));
  EXPECT_FALSE(AppendMenuA(HMENU(0x1234), MF_STRING, 0x150, "x"));
  EXPECT_EQ(GetMenuState(menu, 0x999, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_EQ(GetMenuItemID(menu, 9), 0xFFFFFFFFu);
  EXPECT_EQ(GetMenuItemCount(menu), 9);
}

TEST_F(MenuTest, MenuStringIsCutToTheBuffer) {
  HMENU menu = GetSystemMenu(Window, FALSE);
  AppendMenuA(menu, MF_STRING, 0x120, "&Level Meter");
  char text[5];
  EXPECT_EQ(GetMenuStringA(menu, 0x120, text, sizeof text, MF_BYCOMMAND), 4);
  EXPECT_STREQ(text, "&Lev");
  EXPECT_EQ(GetMenuStringA(menu, 0x120, nullptr, 0, MF_BYCOMMAND), 12);
  EXPECT_EQ(GetMenuStringA(menu, 0x121, text, sizeof text, MF_BYCOMMAND), 0);
}

} // namespace
