// Popups without a display: the drop-down list of a combo box and the
// system menu, worked with the messages a display would post.
#include "platform/vcl/popups.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/user/msgloop.h"
#include "platform/vcl/design.h"
#include "platform/vcl/stdctrls.h"

namespace {

class PopupTest : public ::testing::Test {
public:
  void SetUp() override {
    App.Initialize();
    App.CreateForm(Form);
    Form->SetBounds(100, 50, 300, 200);
    List = Place<TComboBox>(Form, Form, "lstChannel", 20, 30, 120, 21);
    std::vector<std::string> channels;
    for (int i = 1; i <= 16; ++i)
      channels.push_back("Kanal " + std::to_string(i));
    List->SetItems(channels);
    List->SetItemIndex(0);
    List->OnChange = [this](TObject*) { Changes.push_back(List->Text()); };
    Form->Show();
  }
  void Send(TForm* to, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    SendMessageA(to->Handle(), msg, wParam, lParam);
  }
  void Key(TForm* to, WORD key, LPARAM flags = 1) {
    Send(to, flags & KF_ALTDOWN ? WM_SYSKEYDOWN : WM_KEYDOWN, key, flags);
  }
  // A click at a point of the combo box.
  void ClickList() {
    TPoint o = List->OriginIn(Form);
    Send(Form, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(o.X + 5, o.Y + 5));
    Send(Form, WM_LBUTTONUP, 0, PointParam(o.X + 5, o.Y + 5));
  }
  TApplication App{nullptr};
  TForm* Form = nullptr;
  TComboBox* List;
  std::vector<std::string> Changes;
};

TEST_F(PopupTest, DropDownListOpensBelowTheBoxAndChoosesWithKeysAndMouse) {
  ClickList();
  TDropDownList* drop = List->List();
  ASSERT_NE(drop, nullptr);
  EXPECT_TRUE(List->Focused());
  // Below the box, as wide, eight rows of the sixteen.
  TPoint under = Form->ClientToScreen({20, 30 + 21});
  EXPECT_EQ(drop->BoundsRect(), Bounds(under.X, under.Y, 120, 8 * drop->ItemHeight() + 2));
  EXPECT_EQ(drop->Rows(), 8);
  EXPECT_EQ(drop->ItemIndex(), 0);
  // The keys move the highlight and scroll; Enter chooses and closes.
  Key(drop, VK_END);
  EXPECT_EQ(drop->ItemIndex(), 15);
  EXPECT_EQ(drop->TopIndex(), 8);
  Key(drop, VK_PRIOR);
  Key(drop, VK_UP);
  EXPECT_EQ(drop->ItemIndex(), 7);
  EXPECT_TRUE(Changes.empty());
  Key(drop, VK_RETURN);
  EXPECT_FALSE(List->DroppedDown());
  EXPECT_EQ(Changes, std::vector<std::string>{"Kanal 8"});

  // The pointer highlights, a click chooses; the scroll bar's arrow scrolls.
  Key(Form, VK_DOWN, 1 | KF_ALTDOWN);
  ASSERT_TRUE(List->DroppedDown());
  EXPECT_EQ(drop->TopIndex(), 0);
  int h = drop->ItemHeight();
  Send(drop, WM_MOUSEMOVE, 0, PointParam(10, 1 + 2 * h + 3));
  EXPECT_EQ(drop->ItemIndex(), 2);
  Send(drop, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(drop->Width() - 5, drop->Height() - 5));
  Send(drop, WM_LBUTTONUP, 0, PointParam(drop->Width() - 5, drop->Height() - 5));
  EXPECT_EQ(drop->TopIndex(), 1);
  EXPECT_TRUE(List->DroppedDown()); // the scroll bar chooses nothing
  Send(drop, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(10, 1 + 3));
  Send(drop, WM_LBUTTONUP, 0, PointParam(10, 1 + 3));
  EXPECT_FALSE(List->DroppedDown());
  EXPECT_EQ(Changes, (std::vector<std::string>{"Kanal 8", "Kanal 2"}));

  // Esc, and a click elsewhere (WM_CANCELMODE), close without a choice.
  for (auto close : {+[](PopupTest&t, TForm*d) { t.Key(d, VK_ESCAPE); },
                     +[](PopupTest&t, TForm*d) { t.Send(d, WM_CANCELMODE); }}) {
    List->DropDown();
    ASSERT_TRUE(List->DroppedDown());
    Key(drop, VK_DOWN);
    close(*this, drop);
    EXPECT_FALSE(List->DroppedDown());
  }
  EXPECT_EQ(List->ItemIndex(), 1);
  EXPECT_EQ(Changes.size(), 2u);
}

TEST_F(PopupTest, SystemMenuChoosesWithKeysAndMouseAndSendsItsCommand) {
  HMENU menu = GetSystemMenu(Form->Handle(), FALSE);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING | MF_CHECKED, 0x110, " &Immer oben");
  AppendMenuA(menu, MF_STRING | MF_GRAYED, 0x120, " Gesperrt");
  AppendMenuA(menu, MF_STRING, 0x130, " Info...");
  std::vector<WPARAM> commands;
  Form->SetMessageHandler(WM_SYSCOMMAND, [&](TMessage& m) { commands.push_back(m.WParam); });
  int last = GetMenuItemCount(menu) - 1;

  Form->PopupSystemMenu(10, 10);
  auto* popup = dynamic_cast<TSystemMenuPopup*>(Form->SystemMenu());
  ASSERT_NE(popup, nullptr);
  // Items one under the other, the last one at the bottom.
  EXPECT_EQ(popup->ItemRect(last).Bottom, popup->ClientHeight() - 3);
  EXPECT_GE(popup->ItemRect(last).Top, popup->ItemRect(last - 1).Bottom);
  // A greyed item takes no click; the pointer and a click choose.
  TRect grey = popup->ItemRect(last - 1);
  Send(popup, WM_LBUTTONUP, 0, PointParam(grey.Left + 5, grey.Top + 5));
  EXPECT_NE(Form->SystemMenu(), nullptr);
  TRect info = popup->ItemRect(last);
  Send(popup, WM_MOUSEMOVE, 0, PointParam(info.Left + 5, info.Top + 5));
  EXPECT_EQ(popup->Highlighted(), last);
  Send(popup, WM_LBUTTONUP, 0, PointParam(info.Left + 5, info.Top + 5));
  EXPECT_EQ(Form->SystemMenu(), nullptr);
  App.ProcessMessages();
  EXPECT_EQ(commands, std::vector<WPARAM>{0x130});

  // Up from nothing highlights the last item, round; Enter chooses it; a
  // marked letter chooses its item at once.
  Form->PopupSystemMenu(10, 10);
  popup = dynamic_cast<TSystemMenuPopup*>(Form->SystemMenu());
  ASSERT_NE(popup, nullptr);
  Key(popup, VK_UP);
  Key(popup, VK_UP);
  EXPECT_EQ(popup->Highlighted(), last - 1);
  Key(popup, VK_RETURN); // greyed: nothing
  Key(popup, 'I');
  EXPECT_EQ(Form->SystemMenu(), nullptr);
  App.ProcessMessages();
  EXPECT_EQ(commands, (std::vector<WPARAM>{0x130, 0x110}));
}

// A screen reader knows the system menu as a menu of its items, not its
// separators: each named without its "&", checked and greyed as drawn, the
// highlighted one focused; its action chooses an item as a click does, a
// greyed one not.
TEST_F(PopupTest, SystemMenuIsAMenuOfItemsForAScreenReader) {
  HMENU menu = GetSystemMenu(Form->Handle(), FALSE);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING | MF_CHECKED, 0x110, " &Immer oben");
  AppendMenuA(menu, MF_STRING | MF_GRAYED, 0x120, " Gesperrt");
  std::vector<WPARAM> commands;
  Form->SetMessageHandler(WM_SYSCOMMAND, [&](TMessage& m) { commands.push_back(m.WParam); });
  Form->PopupSystemMenu(10, 10);
  auto* popup = dynamic_cast<TSystemMenuPopup*>(Form->SystemMenu());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->AccessibleWindowRole(), TAccessibleWindowRole::Menu);
  std::vector<uint64_t> items = popup->AccessibleChildren(0);
  int separators = 0;
  for (int i = 0; i < GetMenuItemCount(menu); ++i)
    separators += (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_SEPARATOR) != 0;
  ASSERT_EQ(items.size(), size_t(GetMenuItemCount(menu) - separators));
  TAccessibleNode checked, grey;
  ASSERT_TRUE(popup->DescribeAccessible(items[items.size() - 2], checked));
  ASSERT_TRUE(popup->DescribeAccessible(items.back(), grey));
  EXPECT_EQ(checked.Role, TAccessibleRole::MenuItem);
  EXPECT_EQ(checked.Name, "Immer oben");
  EXPECT_TRUE(checked.Checked && checked.Enabled && !checked.Focused);
  EXPECT_EQ(grey.Name, "Gesperrt");
  EXPECT_FALSE(grey.Enabled);
  Key(popup, VK_UP);
  Key(popup, VK_UP);
  ASSERT_TRUE(popup->DescribeAccessible(items[items.size() - 2], checked));
  EXPECT_TRUE(checked.Focused);

  popup->AccessibleAction(items.back());
  App.ProcessMessages();
  EXPECT_EQ(Form->SystemMenu(), popup);
  popup->AccessibleAction(items[items.size() - 2]);
  App.ProcessMessages();
  EXPECT_EQ(Form->SystemMenu(), nullptr);
  App.ProcessMessages(); // the command the choice posted
  EXPECT_EQ(commands, std::vector<WPARAM>{0x110});
}

} // namespace
