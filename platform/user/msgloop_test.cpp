/*
 * Drives the message loop from the test's own thread, which the fixture makes the user-interface
 * thread, with recorder windows as the receivers. A test queues messages, sometimes from a second
 * thread, runs the loop by hand through HandleOne or ProcessPending, and compares what the
 * recorders got. The queue, window table and timers are one state for the whole process, so tests
 * release the windows they add and the fixture empties the queue at the end.
 */
#include "platform/user/msgloop.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/user/windowtable.h"
#include "platform/user/winuser.h"
#include "platform/win/kernel.h"

namespace {

// A window that records what it receives and can run an action per message.
struct TRecorder : TWindowTarget {
  std::vector<UINT> Received;
  std::function<LRESULT(UINT, WPARAM, LPARAM)> Action;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Recorded before Action runs, so the message is on the list even when Action posts more or
    // ends the window.
    Received.push_back(msg);
    return Action ? Action(msg, wParam, lParam) : 0;
  }
};

class MessageLoopTest : public ::testing::Test {
protected:
  void SetUp() override {
    MessageLoop::Initialize();
    Window = AllocateWindowHandle(&Recorder, true);
  }
  void TearDown() override {
    // Releasing drops the window's own messages and does nothing for a handle already released.
    // The loop after it clears what is left for other windows, so the next test starts with an
    // empty queue.
    ReleaseWindowHandle(Window);
    while (MessageLoop::HandleOne(false)) {
    }
  }
  TRecorder Recorder;
  HWND Window{};
};

TEST_F(MessageLoopTest, PostFromAnotherThreadWakesTheLoop) {
  std::thread poster([&] {
    // The pause gives the loop time to be waiting already when the post arrives. A post that came
    // earlier would be found in the queue, so the result does not hang on the timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessageA(Window, WM_USER + 7, 1, 2);
  });
  EXPECT_TRUE(MessageLoop::HandleOne(true));
  poster.join();
  EXPECT_EQ(Recorder.Received, std::vector<UINT>{WM_USER + 7});
}

TEST_F(MessageLoopTest, MessagesOfAnEndedWindowAreDropped) {
  TRecorder other;
  HWND gone = AllocateWindowHandle(&other, true);
  PostMessageA(gone, WM_USER, 0, 0);
  PostMessageA(Window, WM_USER + 1, 0, 0);
  ReleaseWindowHandle(gone);
  EXPECT_EQ(PostMessageA(gone, WM_USER, 0, 0), FALSE);
  MessageLoop::ProcessPending();
  EXPECT_TRUE(other.Received.empty());
  EXPECT_EQ(Recorder.Received, std::vector<UINT>{WM_USER + 1});
}

TEST_F(MessageLoopTest, ProcessPendingStopsAtTheLengthItFound) {
  // Every message posts another: one round handles only what was there.
  Recorder.Action = [&](UINT msg, WPARAM, LPARAM) {
    // The first round takes WM_USER and WM_USER + 10, which queue WM_USER + 1 and WM_USER + 11;
    // the second round takes those two, which makes four received.
    PostMessageA(Window, msg + 1, 0, 0);
    return 0;
  };
  PostMessageA(Window, WM_USER, 0, 0);
  PostMessageA(Window, WM_USER + 10, 0, 0);
  MessageLoop::ProcessPending();
  EXPECT_EQ(Recorder.Received, (std::vector<UINT>{WM_USER, WM_USER + 10}));
  MessageLoop::ProcessPending();
  EXPECT_EQ(Recorder.Received.size(), 4u);
}

TEST_F(MessageLoopTest, WindowEndedDuringItsOwnMessageFinishesTheCall) {
  Recorder.Action = [&](UINT, WPARAM, LPARAM) {
    // Erases the second message from the queue while the first is being handled. ProcessPending
    // had counted two and stops early when it finds none; the slot is held by shared pointer until
    // the handler returns.
    ReleaseWindowHandle(Window);
    return 5;
  };
  PostMessageA(Window, WM_USER, 0, 0);
  PostMessageA(Window, WM_USER + 1, 0, 0);
  MessageLoop::ProcessPending();
  EXPECT_EQ(Recorder.Received, std::vector<UINT>{WM_USER});
  EXPECT_FALSE(IsWindow(Window));
}

TEST_F(MessageLoopTest, MouseMovesMergeUntilAnotherMessageOfTheWindowComes) {
  TRecorder other;
  HWND otherWindow = AllocateWindowHandle(&other, true);
  std::vector<LPARAM> points;
  Recorder.Action = [&](UINT, WPARAM, LPARAM lParam) {
    points.push_back(lParam);
    return 0;
  };
  // The moves of the two windows alternate in the queue, yet each finds the last message of its
  // own window and overwrites it. After three rounds one move per window waits, at (3, 3).
  for (int i = 1; i <= 3; ++i) {
    MessageLoop::PostMouseMove(Window, MK_LBUTTON, PointParam(i, i));
    MessageLoop::PostMouseMove(otherWindow, MK_LBUTTON, PointParam(i, i));
  }
  // The button message is now the window's last one, so the move to (4, 4) is queued behind it
  // instead of changing the move before the click.
  PostMessageA(Window, WM_LBUTTONUP, 0, PointParam(3, 3));
  MessageLoop::PostMouseMove(Window, 0, PointParam(4, 4));
  // Handles are given out from 0x100 up, so 2 is never a window.
  EXPECT_FALSE(MessageLoop::PostMouseMove(HWND(2), 0, 0));
  MessageLoop::ProcessPending();
  EXPECT_EQ(Recorder.Received, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONUP, WM_MOUSEMOVE}));
  EXPECT_EQ(points, (std::vector<LPARAM>{PointParam(3, 3), PointParam(3, 3), PointParam(4, 4)}));
  EXPECT_EQ(other.Received, std::vector<UINT>{WM_MOUSEMOVE});
  ReleaseWindowHandle(otherWindow);
}

TEST_F(MessageLoopTest, SendFromAnotherThreadWaitsForTheResult) {
  Recorder.Action = [](UINT, WPARAM wParam, LPARAM lParam) { return LRESULT(wParam + lParam); };
  LRESULT result = 0;
  std::thread sender([&] { result = SendMessageA(Window, WM_USER, 40, 2); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls instead of blocking in HandleOne(true), so that a message that never comes fails the
  // test at the deadline rather than hanging it.
  while (Recorder.Received.empty() && std::chrono::steady_clock::now() < deadline)
    if (!MessageLoop::HandleOne(false))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (Recorder.Received.empty()) {
    // The sender may still be blocked, so a join could hang, and destroying a joinable thread
    // would terminate the test program.
    sender.detach();
    FAIL() << "the sent message did not arrive";
  }
  sender.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(SendMessageA(HWND(2), WM_USER, 0, 0), 0);
}

TEST_F(MessageLoopTest, PostedMessagesStopAtTheQuotaWhileInputAndSentMessagesGoOn) {
  for (size_t i = 0; i < MessageLoop::PostedMessageLimit; ++i)
    ASSERT_TRUE(PostMessageA(Window, WM_USER, i, 0)) << i;
  // Cleared first, so that the code read below must come from the refused post.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(PostMessageA(Window, WM_USER + 1, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  // The user's input, a message another thread sends and a notification
  // are not posted.
  EXPECT_TRUE(MessageLoop::PostNotification(Window, WM_USER + 2, 0, 0));
  EXPECT_TRUE(MessageLoop::PostInput(Window, WM_LBUTTONDOWN, MK_LBUTTON, 0));
  EXPECT_TRUE(MessageLoop::PostMouseMove(Window, 0, 0));
  std::thread sender([&] { SendMessageA(Window, WM_USER + 3, 0, 0); });
  // One handled makes room for one more.
  ASSERT_TRUE(MessageLoop::HandleOne(false));
  EXPECT_TRUE(PostMessageA(Window, WM_USER + 4, 0, 0));
  EXPECT_FALSE(PostMessageA(Window, WM_USER + 4, 0, 0));
  auto received = [&](UINT msg) {
    return std::count(Recorder.Received.begin(), Recorder.Received.end(), msg);
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The sent message waits behind the thousands of posts ahead of it, so the loop must work
  // through those before the sender can be joined.
  while (received(WM_USER + 3) == 0 && std::chrono::steady_clock::now() < deadline)
    if (!MessageLoop::HandleOne(false))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  sender.join();
  MessageLoop::ProcessPending();
  EXPECT_EQ(received(WM_USER), std::ptrdiff_t(MessageLoop::PostedMessageLimit));
  for (UINT msg : {UINT(WM_LBUTTONDOWN), UINT(WM_MOUSEMOVE), UINT(WM_USER + 2), UINT(WM_USER + 3),
                   UINT(WM_USER + 4)})
    EXPECT_EQ(received(msg), 1) << msg;
  EXPECT_EQ(received(WM_USER + 1), 0);
}

TEST_F(MessageLoopTest, NotificationWaitingServesForItsLikesUntilItIsHandled) {
  TRecorder other;
  HWND otherWindow = AllocateWindowHandle(&other, true);
  using TGot = std::vector<std::tuple<UINT, WPARAM, LPARAM>>;
  TGot got;
  Recorder.Action = [&](UINT msg, WPARAM wParam, LPARAM lParam) {
    got.emplace_back(msg, wParam, lParam);
    return 0;
  };
  // A flood from another thread, for two parameters of one message, another
  // message and another window, far beyond the quota of posts; the last
  // word of each comes at the place of its first.
  std::thread flood([&] {
    for (int i = 0; i < 100000; ++i) {
      // Even i goes to lParam 0 and odd i to lParam 1, so the last words are 0x100 + 99998 and
      // 0x100 + 99999. The first turn queues lParam 0 and WM_USER + 1, the second lParam 1, which
      // gives the order expected below.
      MessageLoop::PostNotification(Window, WM_USER, 0x100 + i, i % 2);
      MessageLoop::PostNotification(Window, WM_USER + 1, 0x200, 0);
      MessageLoop::PostNotification(otherWindow, WM_USER, 0x100, 0);
    }
  });
  flood.join();
  // Other posts are never merged.
  PostMessageA(Window, WM_USER, 0x100, 0);
  PostMessageA(Window, WM_USER, 0x100, 0);
  MessageLoop::ProcessPending();
  EXPECT_EQ(got, (TGot{{WM_USER, 0x100 + 99998, 0},
                       {WM_USER + 1, 0x200, 0},
                       {WM_USER, 0x100 + 99999, 1},
                       {WM_USER, 0x100, 0},
                       {WM_USER, 0x100, 0}}));
  EXPECT_EQ(other.Received, std::vector<UINT>{WM_USER});

  // A word that says nothing (a bit of ignore set) replaces none that
  // does; one that does replaces it.
  got.clear();
  const WPARAM ignore = 0x100;
  struct TCase {
    std::vector<WPARAM> Posted;
    WPARAM Delivered;
  };
  // In the first case 0x104 and 0x100 have the ignore bit, so 0x04 stays. In the second 0x00 says
  // something and replaces 0x104. In the third neither word says anything, so the later one wins;
  // in the fourth all do, and the last wins.
  for (const TCase& c : {TCase{{0x04, 0x104, 0x100}, 0x04}, TCase{{0x104, 0x00}, 0x00},
                         TCase{{0x100, 0x140}, 0x140}, TCase{{0x04, 0x40, 0x00}, 0x00}}) {
    for (WPARAM bits : c.Posted)
      EXPECT_TRUE(MessageLoop::PostNotification(Window, WM_USER + 7, bits, 3, ignore));
    MessageLoop::ProcessPending();
    EXPECT_EQ(got, (TGot{{WM_USER + 7, c.Delivered, 3}})) << c.Delivered;
    got.clear();
  }

  // Once handled, the next one is queued again, also from its own handler.
  Recorder.Action = [&](UINT msg, WPARAM wParam, LPARAM lParam) {
    got.emplace_back(msg, wParam, lParam);
    // The entry is erased as the message leaves the queue, before the handler runs, so this post
    // queues a new one. Only the first call posts, and the second ProcessPending delivers it.
    if (got.size() == 1)
      MessageLoop::PostNotification(Window, msg, wParam, lParam);
    return 0;
  };
  MessageLoop::PostNotification(Window, WM_USER, 0x100, 0);
  MessageLoop::ProcessPending();
  MessageLoop::ProcessPending();
  EXPECT_EQ(got, (TGot{{WM_USER, 0x100, 0}, {WM_USER, 0x100, 0}}));
  ReleaseWindowHandle(otherWindow);
}

// Notifications wait apart, each for another window, message and
// parameter, up to their own bound; one for an ended window goes with it.
TEST_F(MessageLoopTest, NotificationsWaitUpToTheirOwnBound) {
  for (size_t i = 0; i < MessageLoop::NotificationLimit; ++i)
    ASSERT_TRUE(MessageLoop::PostNotification(Window, WM_USER, 0, LPARAM(i))) << i;
  SetLastError(ERROR_SUCCESS);
  // lParam -1 matches none of the waiting 0 to 9999, so it needs an entry of its own and is
  // refused; lParam 0 below merges into its waiting entry even at the limit.
  EXPECT_FALSE(MessageLoop::PostNotification(Window, WM_USER, 0, -1));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  EXPECT_TRUE(MessageLoop::PostNotification(Window, WM_USER, 1, 0)) << "one waiting takes it";
  EXPECT_TRUE(PostMessageA(Window, WM_USER + 1, 0, 0));
  // The window's end takes its notifications with it, and makes room.
  TRecorder other;
  HWND next = AllocateWindowHandle(&other, true);
  ReleaseWindowHandle(Window);
  EXPECT_TRUE(MessageLoop::PostNotification(next, WM_USER, 0, 0));
  MessageLoop::ProcessPending();
  EXPECT_TRUE(Recorder.Received.empty());
  EXPECT_EQ(other.Received, std::vector<UINT>{WM_USER});
  ReleaseWindowHandle(next);
}

// The end of the session is for good, so it runs in a process of its own.
TEST_F(MessageLoopTest, TerminationSignalEndsTheSession) {
  auto session = [this] {
    std::vector<WPARAM> endSession;
    Recorder.Action = [&](UINT msg, WPARAM wParam, LPARAM) {
      if (msg == WM_ENDSESSION)
        endSession.push_back(wParam);
      return msg == WM_QUERYENDSESSION ? 1 : 0;
    };
    bool before = MessageLoop::SessionEnded();
    // The signal handler has run by the time raise returns and has set the flag that the loop
    // checks before its queue. One HandleOne therefore sends both messages, the query first; the 1
    // returned for it is the window's consent.
    std::raise(SIGTERM);
    bool handled = MessageLoop::HandleOne(true);
    bool ok = !before && handled && MessageLoop::SessionEnded() &&
              Recorder.Received == std::vector<UINT>{WM_QUERYENDSESSION, WM_ENDSESSION} &&
              endSession == std::vector<WPARAM>{TRUE};
    std::exit(ok ? 0 : 1);
  };
  // The child process reports through its exit code, so the ended session does not reach the tests
  // that run after this one.
  EXPECT_EXIT(session(), ::testing::ExitedWithCode(0), "");
}

TEST_F(MessageLoopTest, HandlesFitSixteenBitsAndAreDistinct) {
  TRecorder a, b;
  HWND ha = AllocateWindowHandle(&a, false), hb = AllocateWindowHandle(&b, false);
  EXPECT_NE(ha, hb);
  EXPECT_LE(uint32_t(ha), 0xFFFFu);
  // Neither new window is top-level, so only the fixture's is listed. This also relies on earlier
  // tests having released theirs.
  EXPECT_EQ(TopLevelWindows(), std::vector<HWND>{Window});
  ReleaseWindowHandle(ha);
  ReleaseWindowHandle(hb);
}

} // namespace
