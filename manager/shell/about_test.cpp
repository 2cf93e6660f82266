#include <gtest/gtest.h>

#include "manager/shell/about.h"
#include "platform/user/msgloop.h"
#include "platform/user/winuser.h"

namespace {

class AboutBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    App.Initialize();
    App.CreateForm(AboutBox);
  }
  TApplication App{nullptr};
};

TEST_F(AboutBoxTest, NamesProductSystemAndVersion) {
  ASSERT_NE(AboutBox, nullptr);
  EXPECT_EQ(AboutBox->Caption(), "Info");
  EXPECT_EQ(AboutBox->ClientWidth(), 294);
  EXPECT_EQ(AboutBox->ClientHeight(), 296);
  EXPECT_EQ(AboutBox->lbName->Caption(), "Tarvo 4 Midi");
  EXPECT_EQ(AboutBox->lbVersion->Caption(), "Version 2.01");
  // The second line: "Sound System", then the bilingual label filled in
  // at creation, whose German caption stays empty.
  EXPECT_EQ(AboutBox->lbsytem->Caption(), "Sound System");
  EXPECT_EQ(AboutBox->lbSys->Caption(), "für Windows 95/98 (TM)");
  EXPECT_EQ(AboutBox->lbSys->CaptionGerman(), "");
  EXPECT_LT(AboutBox->lbsytem->Left() + AboutBox->lbsytem->Width(), AboutBox->lbSys->Left());
  EXPECT_EQ(AboutBox->lbName->BoundsRect(), Bounds(6, 8, 257, 33));
  EXPECT_EQ(AboutBox->Panel2->Color(), 0xE1E1E1);
  EXPECT_EQ(AboutBox->Panel1->Color(), clBtnFace);
  EXPECT_EQ(AboutBox->lbName->Font()->Name(), "Arial");
  EXPECT_EQ(AboutBox->lbName->Font()->Style(), fsBold | fsItalic);
}

TEST_F(AboutBoxTest, OkButtonClosesTheModalBoxWithOk) {
  // After the input, a message that ends a loop the input did not end.
  constexpr int Unanswered = 99;
  constexpr UINT barrier = WM_USER + 78;
  AboutBox->SetMessageHandler(barrier, [](TMessage&) { AboutBox->SetModalResult(Unanswered); });
  // The click arrives while the modal loop runs, as a user's would.
  constexpr UINT clickOk = WM_USER + 77;
  AboutBox->SetMessageHandler(clickOk, [](TMessage&) {
    TPoint o = AboutBox->OKButton->OriginIn(AboutBox);
    AboutBox->MouseInput(maDown, mbLeft, ssLeft, o.X + 10, o.Y + 10);
    AboutBox->MouseInput(maUp, mbLeft, 0, o.X + 10, o.Y + 10);
  });
  PostMessageA(AboutBox->Handle(), clickOk, 0, 0);
  PostMessageA(AboutBox->Handle(), barrier, 0, 0);
  EXPECT_EQ(AboutBox->ShowModal(), mrOk);
  EXPECT_FALSE(AboutBox->Visible());
  MessageLoop::ProcessPending(); // the barrier's message, left over
  // Shown again, Enter closes it the same way, and so does Esc.
  for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
    PostMessageA(AboutBox->Handle(), WM_KEYDOWN, key, 1);
    PostMessageA(AboutBox->Handle(), barrier, 0, 0);
    EXPECT_EQ(AboutBox->ShowModal(), mrOk) << key;
    MessageLoop::ProcessPending();
  }
}

} // namespace
