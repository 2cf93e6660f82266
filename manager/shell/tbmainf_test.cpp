// The reaction to a card's removal, against the simulated card: the
// system's query goes to every window of the manager, as "tarvoxsim
// remove" sends it.
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "manager/controls/formutils.h"
#include "manager/driver/devices.h"
#include "manager/mixer/Ainp.h"
#include "manager/shell/Mixctrl.h"
#include "manager/shell/about.h"
#include "manager/shell/startup.h"
#include "manager/shell/tbmainf.h"
#include "manager/testing/session.h"
#include "platform/user/dbt.h"

namespace {

// A configuration block whose every byte differs from its neighbours.
std::string Block() {
  std::string block(864, '\0');
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = char(i * 7 + 3);
  return block;
}

TEST(CardRemovalTest, RemovingTheSecondCardTellsTheDriverAndEndsTheManager) {
  TManagerSession session("cards = 2\nconfig = block.bin\n", {{"block.bin", Block()}});
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.OpenControlWindow());
  session.Click(MixControlWnd->chkAnalogInputs);
  ASSERT_NE(frmAnalogInp, nullptr);
  TWeakRef<TMixControlWnd> control(MixControlWnd);

  TRunResult answered = session.SimAnswered({"remove", "2"});
  EXPECT_EQ(answered.ExitCode, 0) << answered.Err;
  EXPECT_TRUE(QuitRequested);
  EXPECT_EQ(MixControlWnd, nullptr);
  EXPECT_TRUE(session.WaitFor([&] { return !frmAnalogInp && !control; }));
  // The application's activation handlers went with the control window.
  EXPECT_FALSE(Application->OnActivate);
  EXPECT_FALSE(Application->OnDeactivate);
  EXPECT_NE(answered.Out.find("answered 1"), std::string::npos) << answered.Out;

  // The driver got back what it gave, but for card 0's first word.
  std::string expected = Block();
  expected.replace(0, 4, "\xFF\xFF\xFF\xFF");
  EXPECT_EQ(session.Box().ReadFile("card-config.bin"), expected);
  // The layout was saved with the mixer open; the card meters no more.
  EXPECT_NE(session.LayoutFile().find("chkAnalogInputs=1"), std::string::npos);
  EXPECT_FALSE(session.Dump().Input(0, 0).Metering);
}

// The query comes while the about box, opened from the control window's
// system menu, runs its modal loop inside the control window's handler:
// the box ends, and the control window goes once its handler returned.
TEST(CardRemovalTest, EndsTheManagerWhileADialogIsOpen) {
  TManagerSession session;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.OpenControlWindow());
  TWeakRef<TMixControlWnd> control(MixControlWnd);
  std::atomic<bool> answered = false;
  std::thread remover;
  AboutBox->OnShow = [&](TObject*) {
    remover = std::thread([&] {
      session.Box().Run("tarvoxsim", {"remove", "1"}, {}, std::chrono::seconds(30));
      answered = true;
    });
  };
  PostMessageA(MixControlWnd->Handle(), WM_SYSCOMMAND, SysMenuCommand(AboutBox), 0);
  EXPECT_TRUE(session.WaitFor([&] { return answered.load(); }, std::chrono::seconds(40)));
  if (remover.joinable())
    remover.join();
  EXPECT_TRUE(QuitRequested);
  EXPECT_FALSE(AboutBox->Visible());
  EXPECT_TRUE(session.WaitFor([&] { return !control; }));
}

TEST(CardRemovalTest, OtherDevicesAndEventsChangeNothing) {
  TManagerSession session;
  ASSERT_TRUE(session.Start());
  ASSERT_GE(CardCount, 2);
  DWORD card = DWORD(CardDevNodes[1]);
  const struct {
    WPARAM Event;
    DWORD Type;
    DWORD Node;
  } cases[] = {
      {DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVNODE, card},
      {DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVNODE, card},
      {DBT_DEVICEQUERYREMOVE, 2, card},
      {DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_DEVNODE, card + 0x100},
      {DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_DEVNODE, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    DEV_BROADCAST_DEVNODE header{sizeof header, c.Type, 0, c.Node};
    EXPECT_EQ(SendMessageA(frmMain->Handle(), WM_DEVICECHANGE, c.Event, LPARAM(&header)), 1);
  }
  EXPECT_EQ(SendMessageA(frmMain->Handle(), WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, 0), 1);
  EXPECT_FALSE(QuitRequested);
  EXPECT_NE(MixControlWnd, nullptr);
  EXPECT_FALSE(session.Box().Exists("card-config.bin"));
}

} // namespace
