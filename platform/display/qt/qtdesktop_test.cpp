#include "platform/display/qt/qtdesktop.h"

#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <thread>

#include "platform/display/qt/qttray.h"
#include "platform/user/msgloop.h"
#include "platform/user/windowtable.h"
#include "platform/user/winuser.h"

namespace {

struct TRecorder : TWindowTarget {
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> Messages;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    Messages.emplace_back(msg, wParam, lParam);
    return 0;
  }
};

class QtDesktopTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string error;
    ASSERT_TRUE(OpenQtApplication(error)) << error;
    MessageLoop::Initialize();
    Owner = AllocateWindowHandle(&Recorder, true);
  }
  void TearDown() override { ReleaseWindowHandle(Owner); }

  NOTIFYICONDATAA Icon(const char* tip) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = Owner;
    data.uID = 7;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_USER + 102;
    std::strncpy(data.szTip, tip, sizeof data.szTip - 1);
    return data;
  }

  TRecorder Recorder;
  HWND Owner{};
};

// Without a notification area (as on the offscreen platform) the icon sits
// on a small window of its own, captioned with the tip; a double click on
// it posts the callback message with WM_LBUTTONDBLCLK, as the icon would.
TEST_F(QtDesktopTest, TrayIconWithoutNotificationAreaGetsAWindow) {
  TQtDesktop desktop;
  NOTIFYICONDATAA data = Icon("Einstellungen für Tarvo 4 Midi");
  ASSERT_TRUE(desktop.TrayIcon(NIM_ADD, data));
  EXPECT_FALSE(desktop.TrayIcon(NIM_ADD, data));
  TQtTrayIcon* icon = desktop.FindTrayIcon(Owner, 7);
  ASSERT_NE(icon, nullptr);
  TTrayWindow* window = icon->Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Einstellungen für Tarvo 4 Midi"));
  window->close();
  EXPECT_TRUE(window->isVisible()); // the program stays reachable

  QTest::mouseDClick(window, Qt::LeftButton);
  MessageLoop::ProcessPending();
  ASSERT_FALSE(Recorder.Messages.empty());
  EXPECT_EQ(Recorder.Messages.back(),
            std::make_tuple(UINT(WM_USER + 102), WPARAM(7), LPARAM(WM_LBUTTONDBLCLK)));

  std::strcpy(data.szTip, "Neu");
  ASSERT_TRUE(desktop.TrayIcon(NIM_MODIFY, data));
  EXPECT_EQ(window->windowTitle(), "Neu");
  ASSERT_TRUE(desktop.TrayIcon(NIM_DELETE, data));
  EXPECT_EQ(desktop.FindTrayIcon(Owner, 7), nullptr);
  EXPECT_FALSE(desktop.TrayIcon(NIM_MODIFY, data));
}

// The keys on the icon's window stand in for the mouse: Return, Space and
// the keypad's Enter for a double click, Shift+F10 and the Menu key for
// the right button; other keys, and a key held down, do nothing.
TEST_F(QtDesktopTest, KeysOnTheIconWindowActAsTheMouse) {
  TQtDesktop desktop;
  NOTIFYICONDATAA data = Icon("Einstellungen für Tarvo 4 Midi");
  ASSERT_TRUE(desktop.TrayIcon(NIM_ADD, data));
  TTrayWindow* window = desktop.FindTrayIcon(Owner, 7)->Window();
  ASSERT_NE(window, nullptr);
  const std::vector<LPARAM> doubleClick = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                           WM_LBUTTONUP};
  const std::vector<LPARAM> rightClick = {WM_RBUTTONDOWN, WM_RBUTTONUP};
  struct TCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    std::vector<LPARAM> Mouse;
  } cases[] = {{Qt::Key_Return, Qt::NoModifier, doubleClick},
               {Qt::Key_Space, Qt::NoModifier, doubleClick},
               {Qt::Key_Enter, Qt::KeypadModifier, doubleClick},
               {Qt::Key_F10, Qt::ShiftModifier, rightClick},
               {Qt::Key_Menu, Qt::NoModifier, rightClick},
               {Qt::Key_F10, Qt::NoModifier, {}},
               {Qt::Key_Return, Qt::AltModifier, {}},
               {Qt::Key_A, Qt::NoModifier, {}}};
  for (const TCase& c : cases) {
    Recorder.Messages.clear();
    QTest::keyClick(window, c.Key, c.Modifiers);
    MessageLoop::ProcessPending();
    std::vector<LPARAM> mouse;
    for (const auto& [msg, wParam, lParam] : Recorder.Messages)
      if (msg == WM_USER + 102 && wParam == 7)
        mouse.push_back(lParam);
    EXPECT_EQ(mouse, c.Mouse) << QTest::toString(c.Key) << " " << int(c.Modifiers);
  }
  Recorder.Messages.clear();
  QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
  QCoreApplication::sendEvent(window, &held);
  MessageLoop::ProcessPending();
  EXPECT_TRUE(Recorder.Messages.empty());
  ASSERT_TRUE(desktop.TrayIcon(NIM_DELETE, data));
}

// To a screen reader the icon's window is a push button named by the tip,
// as the tip is now; its first action (a reader's default) posts the
// double click.
TEST_F(QtDesktopTest, TheIconWindowIsAPushButtonNamedByTheTip) {
  TQtDesktop desktop;
  NOTIFYICONDATAA data = Icon("Einstellungen für Tarvo 4 Midi");
  ASSERT_TRUE(desktop.TrayIcon(NIM_ADD, data));
  QAccessibleInterface* button =
      QAccessible::queryAccessibleInterface(desktop.FindTrayIcon(Owner, 7)->Window());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->role(), QAccessible::Button);
  EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf8("Einstellungen für Tarvo 4 Midi"));
  std::strcpy(data.szTip, "Neu");
  ASSERT_TRUE(desktop.TrayIcon(NIM_MODIFY, data));
  EXPECT_EQ(button->text(QAccessible::Name), "Neu");
  QAccessibleActionInterface* actions = button->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_FALSE(actions->actionNames().isEmpty());
  EXPECT_EQ(actions->actionNames().front(), QAccessibleActionInterface::pressAction());
  actions->doAction(actions->actionNames().front());
  MessageLoop::ProcessPending();
  std::vector<LPARAM> mouse;
  for (const auto& [msg, wParam, lParam] : Recorder.Messages)
    mouse.push_back(lParam);
  EXPECT_EQ(mouse,
            (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  ASSERT_TRUE(desktop.TrayIcon(NIM_DELETE, data));
}

// Waiting runs Qt's events and returns once the message queue is woken,
// from this thread's Qt events or from another thread.
TEST_F(QtDesktopTest, WaitRunsQtEventsUntilAMessageArrives) {
  bool ran = false;
  QTimer::singleShot(0, [&] {
    ran = true;
    PostMessageA(Owner, WM_USER, 1, 0);
  });
  SetDesktop(std::make_unique<TQtDesktop>());
  ASSERT_TRUE(MessageLoop::HandleOne(true));
  EXPECT_TRUE(ran);
  std::thread poster([&] { PostMessageA(Owner, WM_USER, 2, 0); });
  ASSERT_TRUE(MessageLoop::HandleOne(true));
  poster.join();
  SetDesktop(nullptr);
  ASSERT_EQ(Recorder.Messages.size(), 2u);
  EXPECT_EQ(std::get<1>(Recorder.Messages[1]), WPARAM(2));
}

// A timer of the loop ends the wait when it is due, with nothing else to
// wake it.
TEST_F(QtDesktopTest, WaitEndsWhenATimerOfTheLoopIsDue) {
  SetDesktop(std::make_unique<TQtDesktop>());
  MessageLoop::StartTimer(9, 20, false, Owner, WM_USER + 3);
  ASSERT_TRUE(MessageLoop::HandleOne(true));
  SetDesktop(nullptr);
  ASSERT_EQ(Recorder.Messages.size(), 1u);
  EXPECT_EQ(Recorder.Messages[0], std::make_tuple(UINT(WM_USER + 3), WPARAM(9), LPARAM(0)));
  EXPECT_FALSE(MessageLoop::StopTimer(9)) << "a one-shot timer ends when it has posted";
}

} // namespace
