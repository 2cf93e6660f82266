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
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/scrollbox.h"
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

// A handler of a form releases the form, or a button on it, and runs a
// modal loop in which the release comes due: what was released stays
// whole until the handler has returned, and goes then.
class ReleaseLifetimeTest : public LifetimeTest {
protected:
  void ReleaseInsideAHandler(bool wholeForm) {
    auto* form = new TForm(nullptr);
    auto* button = new TButton(form);
    button->SetParent(form);
    auto* dialog = new TForm(nullptr);
    TControl* target = wholeForm ? static_cast<TControl*>(form) : button;
    TWeakRef<TControl> released(target);
    std::vector<std::string> log;
    form->SetMessageHandler(WM_USER, [&](TMessage&) {
      target->Release();
      target->Release();
      PostMessageA(dialog->Handle(), WM_USER, 0, 0);
      Barrier.Post();
      dialog->ShowModal();
      target->SetCaption("after the dialog");
      log.push_back(target->Caption());
    });
    dialog->SetMessageHandler(WM_USER, [&](TMessage&) {
      log.push_back(released ? "there in the dialog" : "gone in the dialog");
      dialog->SetModalResult(mrOk);
    });
    PostMessageA(form->Handle(), WM_USER, 0, 0);
    App.ProcessMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"there in the dialog", "after the dialog"}));
    EXPECT_EQ(released, nullptr);
    if (!wholeForm)
      form->Free();
    dialog->Free();
  }
};

TEST_F(ReleaseLifetimeTest, ReleasedFormGoesWhenItsLastHandlerHasReturned) {
  ReleaseInsideAHandler(true);
}

TEST_F(ReleaseLifetimeTest, ReleasedControlGoesWhenTheLastHandlerOfItsWindowHasReturned) {
  ReleaseInsideAHandler(false);
}

TEST_F(LifetimeTest, ReleasedComponentGoesInItsTurnOrWithItsOwner) {
  // On no window: when the loop comes to it, after what was pending.
  auto* loose = new TComponent(nullptr);
  TWeakRef<TComponent> looseRef(loose);
  Barrier.Post();
  loose->Release();
  App.HandleMessage();
  EXPECT_TRUE(Barrier.Reached);
  EXPECT_EQ(looseRef, loose);
  App.ProcessMessages();
  EXPECT_EQ(looseRef, nullptr);
  // Freed with its owner before its turn: nothing goes twice.
  auto* form = new TForm(nullptr);
  (new TButton(form))->Release();
  form->Free();
  App.ProcessMessages();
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

// A panel that tells of its colour changing, as a control of a design may.
struct TColourWatcher : TPanel {
  using TPanel::TPanel;
  TNotifyEvent OnColorChange;
  void ColorChanged() override {
    TPanel::ColorChanged();
    if (OnColorChange)
      OnColorChange(this);
  }
};

// A layout pass (aligned children, the pages of a page control) resizes one
// control, whose OnResize frees another that the pass has yet to place, or
// the window the pass runs on.
TEST(LayoutLifetimeTest, ResizeHandlerFreesWhatTheLayoutPassWalks) {
  struct TCase {
    const char* What;
    // Places the controls on the window and arms the handler; gives what
    // the handler frees, and what stays with the bounds it should get.
    std::function<void(TForm* window, TWeakRef<TControl>& freed, TWeakRef<TControl>& kept)> Arm;
    TRect KeptBounds;
  };
  const TCase cases[] = {
      {"a sibling of the aligned panels",
       [](TForm* window, TWeakRef<TControl>& freed, TWeakRef<TControl>& kept) {
         auto place = [window](TAlign align) {
           auto* panel = new TPanel(window);
           panel->SetHeight(20);
           panel->SetAlign(align);
           panel->SetParent(window);
           return panel;
         };
         TPanel* first = place(alTop);
         TPanel* second = place(alTop);
         kept = place(alClient);
         freed = second;
         first->OnResize = [second](TObject*) { second->Free(); };
       },
       Bounds(0, 20, 300, 80)},
      {"the window itself",
       [](TForm* window, TWeakRef<TControl>& freed, TWeakRef<TControl>&) {
         auto* first = new TPanel(window);
         first->SetAlign(alTop);
         first->SetParent(window);
         auto* second = new TPanel(window);
         second->SetAlign(alClient);
         second->SetParent(window);
         freed = window;
         first->OnResize = [window](TObject*) { window->Free(); };
       },
       {}},
      {"a later page of the page control",
       [](TForm* window, TWeakRef<TControl>& freed, TWeakRef<TControl>& kept) {
         auto* pages = new TPageControl(window);
         pages->SetAlign(alClient);
         pages->SetParent(window);
         auto* first = new TTabSheet(window);
         first->SetPageControl(pages);
         auto* second = new TTabSheet(window);
         second->SetPageControl(pages);
         kept = first;
         freed = second;
         first->OnResize = [second](TObject*) { second->Free(); };
       },
       Bounds(4, 22, 292, 74)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto* window = new TForm(nullptr);
    window->SetBorderStyle(bsNone);
    window->SetBounds(0, 0, 200, 100);
    TWeakRef<TForm> alive(window);
    TWeakRef<TControl> freed, kept;
    c.Arm(window, freed, kept);
    window->SetWidth(300);
    EXPECT_EQ(freed, nullptr);
    if (kept) {
      EXPECT_EQ(kept->BoundsRect(), c.KeptBounds);
    }
    if (alive)
      window->Free();
  }
}

// A parent hands a new font, colour or 3-D look to its children one by
// one; what that sets off in the first child frees the next one.
TEST(LayoutLifetimeTest, HandlerFreesASiblingWhileTheParentHandsOnAChange) {
  struct TCase {
    const char* What;
    // Places the first child, whose handler runs freeNext.
    std::function<TControl*(TPanel& parent, std::function<void()> freeNext)> Arm;
    std::function<void(TPanel& parent)> Change;
    std::function<bool(TControl* first)> Reached;
  };
  const TCase cases[] = {
      {"the font, through a label that takes the size of its text",
       [](TPanel& parent, std::function<void()> freeNext) -> TControl* {
         auto* label = new TLabel(&parent);
         label->SetCaption("Pegel");
         label->SetParent(&parent);
         label->OnResize = [freeNext](TObject*) { freeNext(); };
         return label;
       },
       [](TPanel& parent) { parent.Font()->SetSize(24); },
       [](TControl* first) { return first->Font()->Size() == 24; }},
      {"the colour",
       [](TPanel& parent, std::function<void()> freeNext) -> TControl* {
         auto* watcher = new TColourWatcher(&parent);
         watcher->SetParentColor(true);
         watcher->SetParent(&parent);
         watcher->OnColorChange = [freeNext](TObject*) { freeNext(); };
         return watcher;
       },
       [](TPanel& parent) { parent.SetColor(clRed); },
       [](TControl* first) { return first->Color() == clRed; }},
      {"the 3-D look, through a scroll box whose client grows",
       [](TPanel& parent, std::function<void()> freeNext) -> TControl* {
         auto* box = new TScrollBox(&parent);
         box->SetParent(&parent);
         auto* inner = new TPanel(box);
         inner->SetAlign(alClient);
         inner->SetParent(box);
         inner->OnResize = [freeNext](TObject*) { freeNext(); };
         return box;
       },
       [](TPanel& parent) { parent.SetCtl3D(false); },
       [](TControl* first) { return !static_cast<TScrollBox*>(first)->Ctl3D(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TPanel parent(nullptr);
    parent.SetBounds(0, 0, 300, 200);
    TWeakRef<TControl> next;
    TControl* first = c.Arm(parent, [&next] {
      if (next)
        next->Free();
    });
    // A windowed control placed last comes after the first child.
    auto* panel = new TPanel(&parent);
    panel->SetParent(&parent);
    next = panel;
    c.Change(parent);
    EXPECT_EQ(next, nullptr);
    EXPECT_TRUE(c.Reached(first));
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
