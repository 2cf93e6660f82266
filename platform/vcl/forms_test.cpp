#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/winpos.h"
#include "platform/user/winuser.h"
#include "platform/vcl/forms.h"

namespace {

// Native windows that note their topmost state.
struct TTopmostDesktop : TDesktop {
  struct TWindow : TNativeWindow {
    bool* Topmost;
    explicit TWindow(bool* topmost) : Topmost(topmost) {}
    void SetTopmost(bool topmost) override { *Topmost = topmost; }
  };
  bool Topmost = false;
  std::unique_ptr<TNativeWindow> CreateNativeWindow(HWND) override {
    return std::make_unique<TWindow>(&Topmost);
  }
};

class FormPlacementTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    // The control window's limits: exactly 207 × 123, maximised at 0, 0.
    Form->SetMessageHandler(WM_GETMINMAXINFO, [](TMessage& m) {
      auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
      info->ptMaxSize = {207, 123};
      info->ptMaxPosition = {0, 0};
      info->ptMinTrackSize = {207, 123};
      info->ptMaxTrackSize = {207, 123};
    });
  }
  void TearDown() override { Form->Free(); }
  TForm* Form;
};

TEST_F(FormPlacementTest, SizeLimitsHoldOnceTheFormHasItsWindow) {
  Form->SetBounds(10, 10, 300, 50);
  EXPECT_EQ(Form->BoundsRect(), Bounds(10, 10, 300, 50)); // no window yet
  Form->HandleNeeded();
  EXPECT_EQ(Form->BoundsRect(), Bounds(10, 10, 207, 123));
  Form->SetBounds(40, 30, 500, 500);
  EXPECT_EQ(Form->BoundsRect(), Bounds(40, 30, 207, 123));
  Form->SetHeight(20);
  EXPECT_EQ(Form->Height(), 123);
}

TEST_F(FormPlacementTest, SystemCommandsMaximiseRestoreAndClose) {
  Form->SetBounds(40, 30, 207, 123);
  Form->Show();
  SendMessageA(Form->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_EQ(Form->WindowState(), wsMaximized);
  EXPECT_EQ(Form->BoundsRect(), Bounds(0, 0, 207, 123));
  SendMessageA(Form->Handle(), WM_SYSCOMMAND, SC_RESTORE | 2, 0); // low bits are the system's
  EXPECT_EQ(Form->BoundsRect(), Bounds(40, 30, 207, 123));
  int closed = 0;
  Form->OnClose = [&](TObject*, TCloseAction&) { ++closed; };
  SendMessageA(Form->Handle(), WM_SYSCOMMAND, 0x0120, 0); // a program's own item
  EXPECT_EQ(closed, 0);
  SendMessageA(Form->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(Form->Visible());
}

TEST(FormTopmostTest, TopmostBandReachesTheNativeWindow) {
  auto owned = std::make_unique<TTopmostDesktop>();
  TTopmostDesktop* desktop = owned.get();
  SetDesktop(std::move(owned));
  auto* form = new TForm(nullptr);
  form->Show();
  SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(desktop->Topmost);
  EXPECT_TRUE(IsWindowTopmost(form->Handle()));
  SetWindowPos(form->Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(desktop->Topmost);
  form->Free();
  SetDesktop(nullptr);
}

TEST(FormPositionTest, ScreenCentredFormIsCentredWhenShown) {
  Screen.SetSize(800, 600);
  auto* form = new TForm(nullptr);
  form->SetBorderStyle(bsDialog);
  form->SetClientWidth(294);
  form->SetClientHeight(296);
  form->SetPosition(poScreenCenter);
  form->Show();
  EXPECT_EQ(form->Left(), (800 - 300) / 2);
  EXPECT_EQ(form->Top(), (600 - 321) / 2);
  form->Free();
  Screen.SetSize(1024, 768);
}

struct TFaultyControl : TControl {
  using TControl::TControl;
  void Paint(TCanvas&) override { throw ERangeError("Wert"); }
};

TEST(FormPaintTest, WhatPaintingRaisesGoesToTheErrorBox) {
  TApplication app(nullptr);
  std::vector<std::string> shown;
  app.OnException = [&](TObject*, const std::exception& e) { shown.push_back(e.what()); };
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 200, 100);
  auto* faulty = new TFaultyControl(form);
  faulty->SetBounds(0, 0, 10, 10);
  faulty->SetParent(form);
  form->Show();
  TBitmapCanvas canvas(200, 100);
  form->PaintWindow(canvas);
  faulty->Invalidate();
  form->PaintUpdate(canvas);
  EXPECT_EQ(shown, (std::vector<std::string>{"Wert", "Wert"}));
  form->Free();
}

} // namespace
