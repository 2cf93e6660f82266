// Windows that free each other from inside their handlers: the loops that
// run those handlers go on safely, whatever went.
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/user/msgloop.h"
#include "platform/user/windowtable.h"
#include "platform/user/winuser.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

// A window beside the forms, whose message arrives after those posted
// before it: a barrier that ends a loop that should have ended already.
struct TBarrier : TWindowTarget {
  HWND Handle = AllocateWindowHandle(this, false);
  bool Reached = false;
  ~TBarrier() override { ReleaseWindowHandle(Handle); }
  void Post() { PostMessageA(Handle, WM_USER, 0, 0); }
  LRESULT WindowProc(UINT, WPARAM, LPARAM) override {
    Reached = true;
    if (Application)
      Application->Terminate();
    return 0;
  }
};

class LifetimeTest : public ::testing::Test {
protected:
  void SetUp() override { App.Initialize(); }
  TApplication App{nullptr};
  TBarrier Barrier;
};

TEST(WeakRefTest, ClearsWhenTheComponentGoesAndCopiesShareThat) {
  auto* owner = new TForm(nullptr);
  auto* button = new TButton(owner);
  TWeakRef<TButton> ref(button);
  TWeakRef<TControl> copy = TWeakRef<TControl>(ref.Get());
  TWeakRef<TForm> none;
  EXPECT_EQ(ref, button);
  EXPECT_EQ(copy.Get(), button);
  EXPECT_EQ(none, nullptr);
  // Freed with its owner: every reference reads nullptr.
  owner->Free();
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(copy.Get(), nullptr);
}

TEST_F(LifetimeTest, ReleasedFormGoesWhenItsLastHandlerHasReturned) {
  auto* form = new TForm(nullptr);
  auto* dialog = new TForm(nullptr);
  TWeakRef<TForm> released(form);
  std::vector<std::string> log;
  form->SetMessageHandler(WM_USER, [&](TMessage&) {
    form->Release();
    // A loop inside the handler, in which the release comes due.
    PostMessageA(dialog->Handle(), WM_USER, 0, 0);
    Barrier.Post();
    dialog->ShowModal();
    form->SetCaption("after the dialog");
    log.push_back(form->Caption());
  });
  dialog->SetMessageHandler(WM_USER, [&](TMessage&) {
    log.push_back(released ? "form there in the dialog" : "form gone in the dialog");
    dialog->SetModalResult(mrOk);
  });
  PostMessageA(form->Handle(), WM_USER, 0, 0);
  App.ProcessMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"form there in the dialog", "after the dialog"}));
  EXPECT_EQ(released, nullptr);
  dialog->Free();
}

TEST_F(LifetimeTest, ModalFormFreedOnCloseGoesOnceShowModalHasReturned) {
  auto* dialog = new TForm(nullptr);
  TWeakRef<TForm> ref(dialog);
  dialog->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
  dialog->SetMessageHandler(WM_USER, [dialog](TMessage&) { dialog->Close(); });
  PostMessageA(dialog->Handle(), WM_USER, 0, 0);
  Barrier.Post();
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_FALSE(Barrier.Reached);
  EXPECT_EQ(ref, dialog); // the release waits for a message, and the loop is over
  App.ProcessMessages();
  EXPECT_EQ(ref, nullptr);
}

TEST_F(LifetimeTest, ModalFormWhoseOwnerGoesInsideItsLoopEndsTheLoop) {
  auto* owner = new TForm(nullptr);
  auto* dialog = new TForm(owner);
  dialog->SetMessageHandler(WM_USER, [owner](TMessage&) { owner->Free(); });
  PostMessageA(dialog->Handle(), WM_USER, 0, 0);
  Barrier.Post();
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_FALSE(Barrier.Reached);
}

// A form with a plain panel and two buttons, where one handler frees the
// form in the middle of a gesture of the mouse.
class MouseLifetimeTest : public LifetimeTest {
public:
  void SetUp() override {
    LifetimeTest::SetUp();
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 300, 200);
    Panel = new TPanel(Form);
    Panel->SetBounds(10, 10, 100, 50);
    Panel->SetParent(Form);
    First = new TButton(Form);
    First->SetBounds(10, 100, 75, 25);
    First->SetParent(Form);
    Second = new TButton(Form);
    Second->SetBounds(100, 100, 75, 25);
    Second->SetParent(Form);
    Form->Show();
    Form->SetActiveControl(First);
  }
  void TearDown() override {
    if (Form)
      Form->Free();
  }
  void FreeForm() {
    Form->Free();
    Form = nullptr;
  }
  // Posts the mouse messages of a gesture at a point of the form, as a
  // display does, and lets them arrive.
  void Gesture(std::initializer_list<std::pair<UINT, WPARAM>> messages, int x, int y) {
    HWND h = Form->Handle();
    for (auto [msg, keys] : messages)
      PostMessageA(h, msg, keys, PointParam(x, y));
    App.ProcessMessages();
  }
  TForm* Form;
  TPanel* Panel;
  TButton* First;
  TButton* Second;
};

TEST_F(MouseLifetimeTest, FormFreedByAHandlerOfItsOwnMouseInput) {
  const std::pair<UINT, WPARAM> leftDown{WM_LBUTTONDOWN, MK_LBUTTON}, leftUp{WM_LBUTTONUP, 0},
      leftDouble{WM_LBUTTONDBLCLK, MK_LBUTTON}, rightDown{WM_RBUTTONDOWN, MK_RBUTTON},
      rightUp{WM_RBUTTONUP, 0};
  const struct {
    const char* What;
    std::function<void(MouseLifetimeTest&)> Arm;
    std::initializer_list<std::pair<UINT, WPARAM>> Messages;
    TPoint At;
  } cases[] = {
      {"a double click on the panel",
       [](MouseLifetimeTest& t) { t.Panel->OnDblClick = [&t](TObject*) { t.FreeForm(); }; },
       {leftDown, leftUp, leftDouble, leftUp},
       {20, 20}},
      {"a right click on the panel",
       [](MouseLifetimeTest& t) {
         t.Panel->OnMouseUp = [&t](TObject*, TMouseButton, TShiftState, int, int) { t.FreeForm(); };
       },
       {rightDown, rightUp},
       {20, 20}},
      {"the focus leaving a button for the one pressed",
       [](MouseLifetimeTest& t) { t.First->OnExit = [&t](TObject*) { t.FreeForm(); }; },
       {leftDown, leftUp},
       {110, 110}},
      {"the button let go",
       [](MouseLifetimeTest& t) {
         t.Second->OnMouseUp = [&t](TObject*, TMouseButton, TShiftState, int, int) {
           t.FreeForm();
         };
       },
       {leftDown, leftUp},
       {110, 110}},
      {"the button clicked",
       [](MouseLifetimeTest& t) { t.Second->OnClick = [&t](TObject*) { t.FreeForm(); }; },
       {leftDown, leftUp},
       {110, 110}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TearDown();
    SetUp();
    c.Arm(*this);
    Gesture(c.Messages, c.At.X, c.At.Y);
    EXPECT_EQ(Form, nullptr);
  }
}

// The end of the session is for good: it ends the modal loop that runs
// when it comes, and no box is shown afterwards. Each case runs in a
// process of its own, which it ends with the session.
TEST(SessionEndDeathTest, EndOfTheSessionEndsTheModalLoopAndTheBoxesAfterIt) {
  auto modal = [] {
    TApplication app(nullptr);
    app.Initialize();
    auto* owner = new TForm(nullptr);
    owner->Show();
    auto* dialog = new TForm(owner);
    dialog->SetMessageHandler(WM_USER, [](TMessage&) { std::raise(SIGTERM); });
    PostMessageA(dialog->Handle(), WM_USER, 0, 0);
    // The barrier: a message after the signal that ends the loop itself.
    bool late = false;
    dialog->SetMessageHandler(WM_USER + 1, [&](TMessage&) {
      late = true;
      dialog->SetModalResult(mrOk);
    });
    PostMessageA(dialog->Handle(), WM_USER + 1, 0, 0);
    TModalResult result = dialog->ShowModal();
    int answer = MessageBoxA(HWND(0), "Weiter?", "Frage", MB_YESNO);
    std::exit(result == mrCancel && !late && answer == IDYES && app.Terminated() ? 0 : 1);
  };
  EXPECT_EXIT(modal(), ::testing::ExitedWithCode(0), "");
}

} // namespace
