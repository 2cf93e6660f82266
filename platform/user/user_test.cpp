/*
 * Checks message box answers, the life of the tray icon and the life of loaded icons through the
 * public functions. The message box tests install a desktop that takes its answers from an
 * environment variable, so no one has to press a button. The tray and icon tests walk one object
 * through its states in order, and each step relies on the state the step before it left.
 */
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "platform/display/desktop.h"
#include "platform/user/icons.h"
#include "platform/user/shellapi.h"
#include "platform/user/windowtable.h"
#include "platform/user/winuser.h"

namespace {

TEST(MessageBoxTest, AnswersComeFromTheListInOrderElseTheDefault) {
  setenv("TARVOX_ANSWERS", "no,ok,bogus", 1);
  SetDesktop(std::make_unique<TDesktop>());
  // The variable is gone before the first box opens, so the list must have been read while the
  // desktop was set up.
  unsetenv("TARVOX_ANSWERS");
  EXPECT_EQ(MessageBoxA(HWND(0), "q", "c", MB_YESNO | MB_DEFBUTTON1), IDNO);
  // "ok" is not a button of a yes/no box: the default button answers.
  EXPECT_EQ(MessageBoxA(HWND(0), "q", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBoxA(HWND(0), "q", "c", MB_OKCANCEL), IDOK);
  // No usable answer is left, so the third of the buttons Yes, No and Cancel answers.
  EXPECT_EQ(MessageBoxA(HWND(0), "q", "c", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
  // Takes the desktop with its answer list away, so that later tests do not meet it.
  SetDesktop(nullptr);
}

TEST(MessageBoxTest, DefaultButtons) {
  // The last case asks for a third button where the box has two; the first one, OK, is then the
  // default.
  struct {
    UINT Flags;
    int Button;
  } cases[] = {{MB_OK, IDOK},
               {MB_YESNO, IDYES},
               {MB_YESNO | MB_DEFBUTTON2, IDNO},
               {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
               {MB_OKCANCEL | MB_DEFBUTTON3, IDOK}};
  for (auto& c : cases)
    EXPECT_EQ(TDesktop::DefaultButton(c.Flags), c.Button) << c.Flags;
}

// Serves only to have a window that exists, as adding a tray icon requires one.
struct TQuiet : TWindowTarget {
  LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

TEST(NotifyIconTest, AddModifyDeleteFollowTheIconsLife) {
  TQuiet target;
  HWND owner = AllocateWindowHandle(&target, true);
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = owner;
  data.uFlags = NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = WM_USER + 102;

  NOTIFYICONDATAA wrongSize = data;
  // Any size other than the record's 88 bytes is refused before the request itself is looked at.
  wrongSize.cbSize = 96;
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &wrongSize));
  EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &data));
  EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &data));
  EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  // The same owner and id are already there, so a second add fails and the icon stays as it was.
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data));
  EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
  EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
  EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &data));

  ReleaseWindowHandle(owner);
  // The icon was deleted above, so only the missing owner window can be the cause of this refusal.
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data)) << "the owner window is gone";
}

// A tip that fills the record without a closing zero stays within it.
TEST(NotifyIconTest, TipEndsAtTheRecord) {
  NOTIFYICONDATAA data{};
  std::memset(data.szTip, 'x', sizeof data.szTip);
  EXPECT_EQ(TrayTip(data), std::string(64, 'x'));
  // Six bytes: the three letters, a zero, an x and the literal's own closing zero. The x
  // characters behind the first zero must not reach the tip.
  std::memcpy(data.szTip, "Tip\0x", 6);
  EXPECT_EQ(TrayTip(data), "Tip");
}

TEST(IconTest, LoadedIconsCarryTheirImagesUntilDestroyed) {
  RegisterIconResource("TESTICON", {TIconImage{2, {1, 2, 3, 4}}});
  EXPECT_EQ(LoadIconA(HInstance, "NOSUCHICON"), HICON(0));
  HICON icon = LoadIconA(HInstance, "TESTICON");
  ASSERT_NE(icon, HICON(0));
  ASSERT_NE(IconImages(icon), nullptr);
  EXPECT_EQ(IconImages(icon)->at(0).Size, 2);
  // After this the handle names nothing: the lookup gives null and a second destroy fails.
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_EQ(IconImages(icon), nullptr);
  EXPECT_FALSE(DestroyIcon(icon));
}

} // namespace
