#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "platform/user/windowtable.h"
#include "platform/user/winpos.h"
#include "platform/user/winuser.h"

namespace {

// A window that keeps its width at most 300 and notes what it was told.
struct TPlacedWindow : TWindowTarget {
  std::vector<WINDOWPOS> Changed;
  LRESULT WindowProc(UINT msg, WPARAM, LPARAM lParam) override {
    auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
    if (msg == WM_WINDOWPOSCHANGING)
      pos->cx = std::min(pos->cx, 300);
    else if (msg == WM_WINDOWPOSCHANGED)
      Changed.push_back(*pos);
    return 0;
  }
};

class WindowPosTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i)
      Windows.push_back(AllocateWindowHandle(&Targets[i], true));
  }
  void TearDown() override {
    for (HWND w : Windows) {
      ForgetWindowStacking(w);
      ReleaseWindowHandle(w);
    }
  }
  // The test's windows from the top down.
  std::vector<HWND> Order() {
    std::vector<HWND> order;
    for (HWND h : WindowZOrder())
      if (std::find(Windows.begin(), Windows.end(), h) != Windows.end())
        order.push_back(h);
    return order;
  }
  TPlacedWindow Targets[4];
  std::vector<HWND> Windows;
};

TEST_F(WindowPosTest, WindowIsAskedThenToldOfItsPlace) {
  HWND w = Windows[0];
  EXPECT_TRUE(SetWindowPos(w, HWND_TOP, 10, 20, 400, 200, SWP_NOZORDER));
  ASSERT_EQ(Targets[0].Changed.size(), 1u);
  const WINDOWPOS& pos = Targets[0].Changed[0];
  EXPECT_EQ(pos.hwnd, w);
  EXPECT_EQ(pos.x, 10);
  EXPECT_EQ(pos.cx, 300);
  EXPECT_EQ(pos.cy, 200);
  EXPECT_FALSE(SetWindowPos(HWND(0x7FFE), HWND_TOP, 0, 0, 0, 0, 0));
}

TEST_F(WindowPosTest, TopmostBandStaysAboveTheOthers) {
  auto [a, b, c] = std::tuple(Windows[0], Windows[1], Windows[2]);
  // New windows come in at the top, the newest highest.
  EXPECT_EQ(Order(), (std::vector<HWND>{c, b, a}));
  constexpr UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, keep);
  EXPECT_TRUE(IsWindowTopmost(a));
  EXPECT_EQ(Order(), (std::vector<HWND>{a, c, b}));
  // A later window and HWND_TOP of a normal one stay below the band.
  Windows.push_back(AllocateWindowHandle(&Targets[3], true));
  HWND d = Windows[3];
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, keep);
  EXPECT_EQ(Order(), (std::vector<HWND>{a, b, d, c}));
  // Leaving the band: to the top of the others; no effect on a normal one.
  SetWindowPos(c, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
  EXPECT_EQ(Order(), (std::vector<HWND>{a, b, d, c}));
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
  EXPECT_FALSE(IsWindowTopmost(a));
  EXPECT_EQ(Order(), (std::vector<HWND>{a, b, d, c}));
  SetWindowPos(c, HWND_TOPMOST, 0, 0, 0, 0, keep);
  SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, keep);
  EXPECT_FALSE(IsWindowTopmost(c));
  EXPECT_EQ(Order(), (std::vector<HWND>{a, b, d, c}));
  // Z-order changes leave the bounds alone.
  for (const WINDOWPOS& pos : Targets[0].Changed)
    EXPECT_EQ(pos.flags & (SWP_NOMOVE | SWP_NOSIZE), SWP_NOMOVE | SWP_NOSIZE);
}

} // namespace
