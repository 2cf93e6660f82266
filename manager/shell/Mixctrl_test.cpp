// The control window against the simulated card, through the user's
// actions: the icon, its boxes, its system menu, its close button.
#include <gtest/gtest.h>

#include "manager/controls/formutils.h"
#include "manager/mixer/Ainp.h"
#include "manager/shell/Mixctrl.h"
#include "manager/shell/about.h"
#include "manager/shell/startup.h"
#include "manager/shell/tbmainf.h"
#include "manager/controls/usermsgs.h"
#include "manager/testing/session.h"
#include "platform/user/winpos.h"

namespace {

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST(ControlWindowTest, NoCardEndsTheManagerWithItsMessage) {
  TManagerSession session("cards = 0\nstates = 1 0 0 0 0\n");
  session.Start();
  // FormCreate shows its error box, sets QuitRequested and returns before it installs the
  // activation handlers.
  EXPECT_TRUE(QuitRequested);
  EXPECT_EQ(session.Boxes(),
            std::vector<std::string>{"Fehler|Tarvo 4 Midi Treiber konnte nicht geöffnet werden."});
  // Nothing was loaded or saved.
  EXPECT_EQ(session.LayoutFile(), "");
}

TEST(ControlWindowTest, ShowsItsLayoutKeepsItsSizeAndOnlyHidesWhenClosed) {
  TManagerSession session;
  ASSERT_TRUE(session.Start());
  EXPECT_FALSE(QuitRequested);
  ASSERT_TRUE(session.OpenControlWindow());
  TMixControlWnd* window = MixControlWnd;
  EXPECT_EQ(window->BoundsRect(), Bounds(0, 0, 207, 123));
  EXPECT_EQ(window->chkSettings->Caption(), " &Einstellungen");
  EXPECT_EQ(window->chkStayOnTop->Caption(), " Immer im &Vordergrund");

  // Sizing it from outside gives it back its one size.
  SetWindowPos(window->Handle(), HWND_TOP, 10, 20, 400, 300, SWP_NOZORDER);
  // The move to 10, 20 is kept but not the 400 by 300, because WMGetMinMaxInfo gives the same
  // minimum and maximum track size.
  EXPECT_EQ(window->BoundsRect(), Bounds(10, 20, 207, 123));

  session.SystemCommand(window, SC_CLOSE);
  // The same pointer shows that the window was hidden and not destroyed; the destructor would have
  // cleared MixControlWnd.
  EXPECT_EQ(MixControlWnd, window);
  EXPECT_FALSE(window->Visible());
  std::string layout = session.LayoutFile();
  // Top and Left are those of the move above, and FormClose writes them before it unticks the
  // boxes.
  EXPECT_NE(layout.find("[Tarvo 4 Midi  Manager]\r\nchkAnalogInputs=0\r\nchkAnalogOutputs=0\r\n"
                        "chkStayOnTop=0\r\nTop=20\r\nLeft=10\r\nWidth=207\r\nHeight=123\r\n"
                        "Hints=0\r\n"),
            std::string::npos)
      << layout;

  // Shown again, at its place, with one " Info..." in its system menu.
  ASSERT_TRUE(session.OpenControlWindow());
  EXPECT_EQ(window->BoundsRect(), Bounds(10, 20, 207, 123));
  HMENU menu = GetSystemMenu(window->Handle(), FALSE);
  int infos = 0;
  // The items are walked by position, so that a second " Info..." would be counted as well.
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[64] = "";
    GetMenuStringA(menu, GetMenuItemID(menu, i), text, sizeof text, MF_BYCOMMAND);
    infos += std::string(text) == " Info...";
  }
  // FormShow has run twice by now; its GetMenuState test keeps the second run from appending the
  // item again.
  EXPECT_EQ(infos, 1);
  EXPECT_EQ(Count(session.LayoutFile(), "[Tarvo 4 Midi  Manager]"), 1);
}

TEST(ControlWindowTest, InfoFromTheSystemMenuShowsTheAboutBox) {
  TManagerSession session;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.OpenControlWindow());
  // The box's Enter is waiting when the box comes up.
  PostMessageA(MixControlWnd->Handle(), WM_SYSCOMMAND, SysMenuCommand(AboutBox), 0);
  PostMessageA(AboutBox->Handle(), WM_KEYDOWN, VK_RETURN, 1);
  bool shown = false;
  // Posting only queues the messages, so the handler can still be attached before the box comes
  // up. It is the proof that the box was shown, since the box is hidden again when the checks run.
  AboutBox->OnShow = [&](TObject*) { shown = true; };
  session.Settle();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(AboutBox->Visible());
  // mrOk tells that the box was closed by its Enter key and not in some other way.
  EXPECT_EQ(AboutBox->ModalResult(), mrOk);
}

TEST(ControlWindowTest, StayOnTopHoldsForEveryWindowAndComesBackOnActivation) {
  TManagerSession session;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.OpenControlWindow());
  TMixControlWnd* window = MixControlWnd;
  session.Click(window->chkStayOnTop);
  EXPECT_TRUE(window->chkStayOnTop->Checked());
  EXPECT_TRUE(IsWindowTopmost(window->Handle()));

  // A mixer opened later is topmost once an activation comes by.
  session.Click(window->chkAnalogInputs);
  ASSERT_TRUE(frmAnalogInp && frmAnalogInp->Visible());
  // The activation is posted by hand so that the test does not depend on which window has the
  // focus. It leads to FormActiveChanged, which applies the box's state to every form the control
  // window owns, the new mixer included.
  PostMessageA(frmAnalogInp->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  session.Settle();
  EXPECT_TRUE(IsWindowTopmost(frmAnalogInp->Handle()));

  session.Click(window->chkStayOnTop);
  EXPECT_FALSE(IsWindowTopmost(window->Handle()));
  // Unticking needs no activation: the box's click handler itself goes through the owned forms.
  EXPECT_FALSE(IsWindowTopmost(frmAnalogInp->Handle()));
}

TEST(ControlWindowTest, OnlyADoubleClickOnTheIconShowsIt) {
  TManagerSession session;
  ASSERT_TRUE(session.Start());
  HWND h = MixControlWnd->Handle();
  // UMTrayIcon compares LParam with WM_LBUTTONDBLCLK alone, so the single presses, releases and
  // moves sent here must leave the window hidden.
  for (UINT mouse : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP, WM_MOUSEMOVE})
    PostMessageA(h, UM_TRAY_ICON, 0, LPARAM(mouse));
  session.Settle();
  EXPECT_FALSE(MixControlWnd->Visible());
  EXPECT_TRUE(session.OpenControlWindow());
}

TEST(ControlWindowTest, TheSessionsEndClosesItAndEndsTheManager) {
  TManagerSession session;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.OpenControlWindow());
  HWND h = frmMain->Handle();
  // Answering 1 only agrees that the session may end; nothing is closed yet.
  EXPECT_EQ(SendMessageA(h, WM_QUERYENDSESSION, 0, 0), 1);
  // A WParam of 0 means that the session goes on after all, so the manager must keep running with
  // its window open.
  EXPECT_EQ(SendMessageA(h, WM_ENDSESSION, 0, 0), 0);
  EXPECT_FALSE(QuitRequested);
  EXPECT_TRUE(MixControlWnd->Visible());
  // A WParam of 1 means that the session really ends. The control window has to go through its
  // close here, as that is what saves the layout.
  EXPECT_EQ(SendMessageA(h, WM_ENDSESSION, 1, 0), 0);
  EXPECT_TRUE(QuitRequested);
  EXPECT_FALSE(MixControlWnd->Visible());
  // Its layout was saved on the way.
  EXPECT_NE(session.LayoutFile().find("[Tarvo 4 Midi  Manager]"), std::string::npos);
}

TEST(ControlWindowTest, ClosingTheMainWindowEndsTheManager) {
  TManagerSession session;
  ASSERT_TRUE(session.Start());
  // The message goes to the main window and not to the control window, whose own close only hides
  // it.
  SendMessageA(frmMain->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(QuitRequested);
}

} // namespace
