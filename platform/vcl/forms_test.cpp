#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/msgloop.h"
#include "platform/user/winpos.h"
#include "platform/user/winuser.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Native windows that note their topmost state.
struct TTopmostDesktop : TDesktop {
  struct TWindow : TNativeWindow {
    // Points at the desktop's flag, which lets a test read the state without reaching the window,
    // as that belongs to the form. The desktop has to outlive the window.
    bool* Topmost;
    explicit TWindow(bool* topmost) : Topmost(topmost) {}
    void SetTopmost(bool topmost) override { *Topmost = topmost; }
  };
  bool Topmost = false;
  std::unique_ptr<TNativeWindow> CreateNativeWindow(HWND, TWindowClient&) override {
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
      // Equal minimum and maximum leave a single size, so a request for 300 by 50 is cut to 207 in
      // width and raised to 123 in height.
      info->ptMinTrackSize = {207, 123};
      info->ptMaxTrackSize = {207, 123};
    });
  }
  void TearDown() override { Form->Free(); }
  TForm* Form;
};

// Before the handle exists SetBounds takes any size. HandleNeeded then applies the limits without
// a further call, because CreateHandle sets the current bounds once more through the new window.
TEST_F(FormPlacementTest, SizeLimitsHoldOnceTheFormHasItsWindow) {
  Form->SetBounds(10, 10, 300, 50);
  EXPECT_EQ(Form->BoundsRect(), Bounds(10, 10, 300, 50)); // no window yet
  Form->HandleNeeded();
  EXPECT_EQ(Form->BoundsRect(), Bounds(10, 10, 207, 123));
  Form->SetBounds(40, 30, 500, 500);
  EXPECT_EQ(Form->BoundsRect(), Bounds(40, 30, 207, 123));
  // Changing one side alone meets the limits as well: 20 comes back as 123.
  Form->SetHeight(20);
  EXPECT_EQ(Form->Height(), 123);
}

TEST_F(FormPlacementTest, SystemCommandsMaximiseRestoreAndClose) {
  Form->SetBounds(40, 30, 207, 123);
  Form->Show();
  SendMessageA(Form->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_EQ(Form->WindowState(), wsMaximized);
  // The corner comes from ptMaxPosition. The size cannot differ here, so the move from 40, 30 to
  // 0, 0 and back is what shows maximising and restoring.
  EXPECT_EQ(Form->BoundsRect(), Bounds(0, 0, 207, 123));
  SendMessageA(Form->Handle(), WM_SYSCOMMAND, SC_RESTORE | 2, 0); // low bits are the system's
  EXPECT_EQ(Form->BoundsRect(), Bounds(40, 30, 207, 123));
  int closed = 0;
  Form->OnClose = [&](TObject*, TCloseAction&) { ++closed; };
  SendMessageA(Form->Handle(), WM_SYSCOMMAND, 0x0120, 0); // a program's own item
  EXPECT_EQ(closed, 0);
  // The handler leaves the action at caHide, so the form is hidden and not freed, and TearDown
  // still has a form to free.
  SendMessageA(Form->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(Form->Visible());
}

// The system menu's Move and Size work with the keyboard, as on Windows:
// the arrows move the window, or the edges the first arrows chose, by 8
// pixels within the size limits; Enter keeps what they did, Esc puts the
// window back. Meanwhile the keys go to nothing else.
TEST(FormTrackingTest, MoveAndSizeFollowTheArrowsUntilEnterOrEsc) {
  TForm* form = new TForm(nullptr);
  form->SetMessageHandler(WM_GETMINMAXINFO, [](TMessage& m) {
    auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
    // The form starts at 200 by 150, so the narrowing steps below can run into the minimum width
    // of 150; none of the steps reaches the maximum.
    info->ptMinTrackSize = {150, 100};
    info->ptMaxTrackSize = {400, 300};
  });
  form->SetBounds(100, 100, 200, 150);
  auto* box = new TCheckBox(form);
  box->SetParent(form);
  form->Show();
  box->SetFocus();
  // The bit 0x10000 marks a step as a system command and not a key. The loop tests it and masks it
  // off before sending.
  constexpr WPARAM Move = 0x10000 | SC_MOVE, Size = 0x10000 | SC_SIZE;
  // Each row holds an input and the bounds expected after it, so every row builds on the one
  // before. In size mode the first arrow on an axis only picks the edge: the first VK_RIGHT leaves
  // the width at 200, the second makes it 208. With the left edge picked, VK_RIGHT narrows the
  // window while its right side stays at 300. From 148 the next 8 pixels would leave a width of
  // 144, so the edge stops at 150. VK_LEFT after the first VK_ESCAPE moves nothing, as no mode is
  // on.
  const struct {
    WPARAM Input;
    TRect Bounds;
  } steps[] = {
      {Move, Bounds(100, 100, 200, 150)},      {VK_RIGHT, Bounds(108, 100, 200, 150)},
      {VK_DOWN, Bounds(108, 108, 200, 150)},   {VK_SPACE, Bounds(108, 108, 200, 150)},
      {VK_ESCAPE, Bounds(100, 100, 200, 150)}, {VK_LEFT, Bounds(100, 100, 200, 150)},
      {Move, Bounds(100, 100, 200, 150)},      {VK_UP, Bounds(100, 92, 200, 150)},
      {VK_RETURN, Bounds(100, 92, 200, 150)},  {Size, Bounds(100, 92, 200, 150)},
      {VK_RIGHT, Bounds(100, 92, 200, 150)},   {VK_RIGHT, Bounds(100, 92, 208, 150)},
      {VK_LEFT, Bounds(100, 92, 200, 150)},    {VK_UP, Bounds(100, 92, 200, 150)},
      {VK_UP, Bounds(100, 84, 200, 158)},      {VK_DOWN, Bounds(100, 92, 200, 150)},
      {VK_RETURN, Bounds(100, 92, 200, 150)},  {Size, Bounds(100, 92, 200, 150)},
      {VK_LEFT, Bounds(100, 92, 200, 150)},    {VK_RIGHT, Bounds(108, 92, 192, 150)},
      {VK_RIGHT, Bounds(116, 92, 184, 150)},   {VK_RIGHT, Bounds(124, 92, 176, 150)},
      {VK_RIGHT, Bounds(132, 92, 168, 150)},   {VK_RIGHT, Bounds(140, 92, 160, 150)},
      {VK_RIGHT, Bounds(148, 92, 152, 150)},   {VK_RIGHT, Bounds(150, 92, 150, 150)},
      {VK_ESCAPE, Bounds(100, 92, 200, 150)},
  };
  // Sends both halves of a key press, because a check box changes only when the space bar is let
  // go.
  auto press = [form](WPARAM key) {
    form->KeyInput(true, key, 1);
    form->KeyInput(false, key, 1);
  };
  for (const auto& step : steps) {
    if (step.Input & 0x10000)
      SendMessageA(form->Handle(), WM_SYSCOMMAND, step.Input & 0xFFFF, 0);
    else
      press(step.Input);
    // The message names the input and the bounds reached, since one line checks every row.
    EXPECT_EQ(form->BoundsRect(), step.Bounds)
        << std::hex << step.Input << std::dec << " to " << form->Left() << ", " << form->Top()
        << ", " << form->Width() << " x " << form->Height();
  }
  // Space reached the box only once the move had ended.
  EXPECT_FALSE(box->Checked());
  press(VK_SPACE);
  EXPECT_TRUE(box->Checked());
  // A click ends a move, keeping it; a frame that cannot be sized is not.
  SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_MOVE, 0);
  // From a top of 92 this goes to 100, and the click ends the mode there. The VK_DOWN after the
  // click must change nothing, so 100 is also the final top.
  form->KeyInput(true, VK_DOWN, 1);
  form->MouseInput(maDown, mbLeft, ssLeft, 5, 5);
  form->MouseInput(maUp, mbLeft, 0, 5, 5);
  form->KeyInput(true, VK_DOWN, 1);
  EXPECT_EQ(form->BoundsRect(), Bounds(100, 100, 200, 150));
  form->SetBorderStyle(bsDialog);
  // Read only now, as the new frame has changed the bounds while the client area kept its size.
  TRect dialog = form->BoundsRect();
  SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_SIZE, 0);
  // Pressed twice because in size mode the first arrow would just pick an edge. Only the second
  // could show that a mode had wrongly begun.
  form->KeyInput(true, VK_RIGHT, 1);
  form->KeyInput(true, VK_RIGHT, 1);
  EXPECT_EQ(form->BoundsRect(), dialog);
  form->Free();
}

// Where the display places the windows (a Wayland compositor), Move and
// Size hand the window to the display's own move and resize, and the
// arrows that follow move nothing; a frame that cannot be sized is not
// handed over for sizing.
TEST(FormTrackingTest, MoveAndSizeGoToTheDisplayWhereItPlacesTheWindows) {
  struct TCompositor : TDesktop {
    struct TWindow : TNativeWindow {
      std::vector<std::string>* Log;
      explicit TWindow(std::vector<std::string>* log) : Log(log) {}
      bool StartSystemMove() override {
        Log->push_back("move");
        return true;
      }
      bool StartSystemResize() override {
        Log->push_back("resize");
        return true;
      }
    };
    std::vector<std::string> Log;
    std::unique_ptr<TNativeWindow> CreateNativeWindow(HWND, TWindowClient&) override {
      return std::make_unique<TWindow>(&Log);
    }
  };
  auto owned = std::make_unique<TCompositor>();
  TCompositor* compositor = owned.get();
  SetDesktop(std::move(owned));
  {
    TApplication app(nullptr);
    app.Initialize();
    TForm* form = new TForm(nullptr);
    form->SetBounds(100, 100, 200, 150);
    form->Show();
    for (UINT command : {SC_MOVE, SC_SIZE}) {
      SendMessageA(form->Handle(), WM_SYSCOMMAND, command, 0);
      form->KeyInput(true, VK_RIGHT, 1);
      form->KeyInput(true, VK_RIGHT, 1);
      EXPECT_EQ(form->BoundsRect(), Bounds(100, 100, 200, 150)) << command;
    }
    form->SetBorderStyle(bsDialog);
    SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_SIZE, 0);
    EXPECT_EQ(compositor->Log, (std::vector<std::string>{"move", "resize"}));
    form->Free();
  }
  SetDesktop(nullptr);
}

// What a screen reader learns of a form's controls: those with a role, by
// ids that outlive nothing; named by the caption without "&", by the hint
// where the caption is none or one letter, or by a name given; a screen
// reader's action runs from the message loop.
TEST(FormAccessibleTest, ControlsAreListedNamedAndPressedFromTheLoop) {
  TApplication app(nullptr);
  app.Initialize();
  TForm* form = new TForm(nullptr);
  auto* box = new TCheckBox(form);
  box->SetParent(form);
  // Both the leading space and the "&" have to be gone from the name that is read out.
  box->SetCaption(" Immer im &Vordergrund");
  auto* link = new TCheckBox(form);
  link->SetParent(form);
  // Without a caption the hint becomes the name, and only its part before the "|".
  link->SetHint("Verbinde/Trenne Fader 1-2|lang");
  auto* mute = new TCheckBox(form);
  mute->SetParent(form);
  // A single letter says too little when read aloud, so the hint replaces it as the name and the
  // description stays empty.
  mute->SetCaption("M");
  mute->SetHint("Stummschaltung Kanal 1 An/Aus");
  auto* named = new TCheckBox(form);
  named->SetParent(form);
  named->SetCaption("&Fader");
  named->SetHint("Zeige/Verdecke Fader Bereich");
  // A given name wins over caption and hint. The hint is then free to serve as the description,
  // which the table below expects for this control alone.
  named->SetAccessibleName("Fader Kanal 1");
  // A panel has no role, so it must not turn up among the ids.
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  form->Show();
  std::vector<uint64_t> ids = form->AccessibleControls();
  // The ids come in the order in which the boxes were given their parent.
  EXPECT_EQ(ids, (std::vector<uint64_t>{box->AccessibleId(), link->AccessibleId(),
                                        mute->AccessibleId(), named->AccessibleId()}));
  const struct {
    TControl* Control;
    const char* Name;
    const char* Description;
  } names[] = {{box, "Immer im Vordergrund", ""},
               {link, "Verbinde/Trenne Fader 1-2", ""},
               {mute, "Stummschaltung Kanal 1 An/Aus", ""},
               {named, "Fader Kanal 1", "Zeige/Verdecke Fader Bereich"}};
  for (const auto& n : names) {
    TAccessibleNode node;
    ASSERT_TRUE(form->DescribeAccessible(n.Control->AccessibleId(), node));
    EXPECT_EQ(node.Role, TAccessibleRole::CheckBox);
    EXPECT_EQ(node.Name, n.Name);
    EXPECT_EQ(node.Description, n.Description);
    EXPECT_EQ(node.Action, "toggle");
  }
  form->AccessibleAction(box->AccessibleId());
  // The action has only been posted so far; the box changes once the loop handles the message.
  EXPECT_FALSE(box->Checked());
  MessageLoop::ProcessPending();
  EXPECT_TRUE(box->Checked());
  form->AccessibleFocus(link->AccessibleId());
  MessageLoop::ProcessPending();
  EXPECT_TRUE(link->Focused());
  TAccessibleNode node;
  ASSERT_TRUE(form->DescribeAccessible(link->AccessibleId(), node));
  EXPECT_TRUE(node.Focused && node.Focusable);
  // A control that went is no more, and an action for it does nothing.
  uint64_t gone = link->AccessibleId();
  // Posted while the control still exists and handled after it is freed, so the message arrives
  // with an id that no longer leads to a control.
  form->AccessibleAction(gone);
  link->Free();
  MessageLoop::ProcessPending();
  EXPECT_FALSE(form->DescribeAccessible(gone, node));
  EXPECT_EQ(form->AccessibleControls().size(), 3u);
  form->Free();
}

// A screen reader lists a control under the group that holds it, not the
// labels that only draw, and names a control without a caption by the
// label that focuses it. Its actions reach only what the user could reach:
// not a disabled control, nor one in a disabled group, nor any control of
// a form that a modal run of another holds, whose controls read as
// disabled meanwhile; the modal form itself takes them.
TEST(FormAccessibleTest, ActionsReachNoDisabledControlAndNoFormAModalRunHolds) {
  TApplication app(nullptr);
  app.Initialize();
  TForm* form = new TForm(nullptr);
  int clicks = 0;
  auto* button = new TButton(form);
  button->SetParent(form);
  button->SetCaption("&Apply");
  button->OnClick = [&](TObject*) { ++clicks; };
  auto* off = new TButton(form);
  off->SetParent(form);
  off->SetCaption("Off");
  off->SetEnabled(false);
  off->OnClick = [&](TObject*) { ++clicks; };
  auto* group = new TGroupBox(form);
  group->SetParent(form);
  group->SetCaption(" Direct Sound ");
  auto* inner = new TCheckBox(group);
  inner->SetParent(group);
  inner->SetCaption("Stereo");
  auto* list = new TComboBox(form);
  list->SetParent(form);
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetCaption("Ger&ät:");
  label->SetFocusControl(list);
  auto* tick = new TLabel(form);
  tick->SetParent(form);
  tick->SetCaption("-----------");
  tick->SetAccessibleHidden(true);
  form->Show();

  std::vector<uint64_t> top = form->AccessibleChildren(0);
  EXPECT_EQ(std::count(top.begin(), top.end(), group->AccessibleId()), 1);
  EXPECT_EQ(std::count(top.begin(), top.end(), inner->AccessibleId()), 0);
  EXPECT_EQ(std::count(top.begin(), top.end(), tick->AccessibleId()), 0);
  EXPECT_EQ(form->AccessibleChildren(group->AccessibleId()),
            std::vector<uint64_t>{inner->AccessibleId()});
  EXPECT_EQ(form->AccessibleParent(inner->AccessibleId()), group->AccessibleId());
  EXPECT_EQ(form->AccessibleParent(button->AccessibleId()), 0u);
  TAccessibleNode node;
  ASSERT_TRUE(form->DescribeAccessible(list->AccessibleId(), node));
  EXPECT_EQ(node.Name, "Gerät:");

  form->AccessibleAction(off->AccessibleId());
  group->SetEnabled(false);
  form->AccessibleAction(inner->AccessibleId());
  MessageLoop::ProcessPending();
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(inner->Checked());

  auto* dialog = new TForm(nullptr);
  auto* ok = new TButton(dialog);
  ok->SetParent(dialog);
  ok->SetCaption("Ok");
  ok->SetModalResult(mrOk);
  bool held = false;
  dialog->SetMessageHandler(WM_USER, [&](TMessage&) {
    TAccessibleNode during;
    held = form->HeldByModal() && !dialog->HeldByModal() &&
           form->DescribeAccessible(button->AccessibleId(), during) && !during.Enabled;
    form->AccessibleAction(button->AccessibleId());
    dialog->AccessibleAction(ok->AccessibleId());
  });
  PostMessageA(dialog->Handle(), WM_USER, 0, 0);
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_TRUE(held);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(form->HeldByModal());
  form->AccessibleAction(button->AccessibleId());
  MessageLoop::ProcessPending();
  EXPECT_EQ(clicks, 1);
  dialog->Free();
  form->Free();
}

TEST(FormTopmostTest, TopmostBandReachesTheNativeWindow) {
  auto owned = std::make_unique<TTopmostDesktop>();
  // SetDesktop takes over the ownership, so a plain pointer is kept for reading the flag. It is
  // valid until the desktop is replaced at the end.
  TTopmostDesktop* desktop = owned.get();
  SetDesktop(std::move(owned));
  auto* form = new TForm(nullptr);
  form->Show();
  // Goes through SetWindowPos and not through SetFormStyle, to show that the band reaches the
  // native window whoever asks for it.
  SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(desktop->Topmost);
  EXPECT_TRUE(IsWindowTopmost(form->Handle()));
  SetWindowPos(form->Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(desktop->Topmost);
  // The form goes before the desktop, because its window writes into a flag that the desktop
  // holds.
  form->Free();
  SetDesktop(nullptr);
}

TEST(FormPositionTest, ScreenCentredFormIsCentredWhenShown) {
  // A fixed size makes the expected position independent of the desktop the test runs on.
  Screen.SetSize(800, 600);
  auto* form = new TForm(nullptr);
  form->SetBorderStyle(bsDialog);
  form->SetClientWidth(294);
  form->SetClientHeight(296);
  form->SetPosition(poScreenCenter);
  form->Show();
  // The dialog frame adds 3 on each side, so 294 becomes 300 wide and the left is 250. In height
  // 296 plus 6 plus a caption of 19 gives 321, and 279 halved in whole numbers gives a top of 139.
  EXPECT_EQ(form->Left(), (800 - 300) / 2);
  EXPECT_EQ(form->Top(), (600 - 321) / 2);
  form->Free();
  // The screen object is shared by the whole program, and 800 by 600 would otherwise carry over
  // into the tests that follow.
  Screen.SetSize(1024, 768);
}

// A native window that notes what the form tells it.
struct TNotingDesktop : TDesktop {
  struct TWindow : TNativeWindow {
    // The log belongs to the desktop and is shared by the windows of all forms. It therefore keeps
    // the order of calls across forms and can still be read when a window has gone.
    std::vector<std::string>* Log;
    TForm* Form;
    TWindow(std::vector<std::string>* log, TForm* form) : Log(log), Form(form) {}
    // The caption is read at the time of the call, so a test must set it beforehand to tell the
    // forms apart.
    void Activate() override { Log->push_back("activate " + Form->Caption()); }
    void SetMinimized(bool on) override { Log->push_back("minimized " + std::to_string(on)); }
    void SetTopmost(bool on) override { Log->push_back("topmost " + std::to_string(on)); }
    void SetSizeLimits(int minW, int minH, int maxW, int maxH) override {
      Log->push_back("limits " + std::to_string(minW) + "x" + std::to_string(minH) + " " +
                     std::to_string(maxW) + "x" + std::to_string(maxH));
    }
    void SetModal(bool modal) override { Log->push_back(modal ? "modal" : "modeless"); }
    void SetPopup(bool popup) override {
      Log->push_back("popup " + Form->Caption() + " " + std::to_string(popup));
    }
  };
  std::vector<std::string> Log;
  std::unique_ptr<TNativeWindow> CreateNativeWindow(HWND, TWindowClient& client) override {
    // The client passed in is the form itself, as CreateHandle gives *this, so the cast leads back
    // to it.
    return std::make_unique<TWindow>(&Log, dynamic_cast<TForm*>(&client));
  }
};

// After the messages that should end a modal loop, one that ends it when
// they did not, answering 99.
void PostBarrier(TForm* dialog) {
  constexpr UINT Barrier = WM_USER + 99;
  // Without this a dialog whose result is never set would keep ShowModal waiting. With it the test
  // fails on a result of 99 instead.
  dialog->SetMessageHandler(Barrier, [dialog](TMessage&) { dialog->SetModalResult(99); });
  PostMessageA(dialog->Handle(), Barrier, 0, 0);
}

class FormInputTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto desktop = std::make_unique<TNotingDesktop>();
    Desktop = desktop.get();
    // Installed before the form is made, since CreateForm gives the main form its window at once
    // and that window has to come from this desktop.
    SetDesktop(std::move(desktop));
    App.Initialize();
    App.CreateForm(Form);
    Form->SetBounds(0, 0, 300, 200);
    // The order of creation matters: the two buttons and then the box form the round that Tab
    // takes.
    for (auto [caption, left] : {std::pair{"&OK", 10}, {"&Abbruch", 100}}) {
      auto* b = new TButton(Form);
      b->SetCaption(caption);
      b->SetBounds(left, 150, 75, 25);
      b->SetParent(Form);
      b->OnClick = [this](TObject* s) { Clicked.push_back(static_cast<TButton*>(s)->Caption()); };
      Buttons.push_back(b);
    }
    Buttons[0]->SetDefault(true);
    Buttons[1]->SetCancel(true);
    Box = new TCheckBox(Form);
    Box->SetCaption("&Link");
    Box->SetBounds(10, 10, 100, 17);
    Box->SetParent(Form);
    Form->Show();
  }
  void TearDown() override { SetDesktop(nullptr); }
  // Sends only the key going down, as the system message when Alt is held. Whatever acts on
  // release needs KeyUp as well.
  void Key(WPARAM key, LPARAM flags = 1) {
    SendMessageA(Form->Handle(), flags & KF_ALTDOWN ? WM_SYSKEYDOWN : WM_KEYDOWN, key, flags);
  }
  void KeyUp(WPARAM key) { SendMessageA(Form->Handle(), WM_KEYUP, key, 1); }
  TApplication App{nullptr};
  TNotingDesktop* Desktop;
  TForm* Form = nullptr;
  std::vector<TButton*> Buttons;
  TCheckBox* Box;
  std::vector<std::string> Clicked;
};

TEST_F(FormInputTest, KeysMoveTheFocusAndPressControls) {
  // Enter and Esc go to the default and the cancel button here, as neither button holds the focus
  // yet.
  Key(VK_RETURN);
  Key(VK_ESCAPE);
  EXPECT_EQ(Clicked, (std::vector<std::string>{"&OK", "&Abbruch"}));
  // Tab goes round the controls in the order of the tree.
  Key(VK_TAB);
  EXPECT_EQ(Form->ActiveControl(), Buttons[0]);
  Key(VK_TAB, 1 | KF_SHIFTDOWN);
  // Shift+Tab from the first control goes round to the last one.
  EXPECT_EQ(Form->ActiveControl(), Box);
  // Space pushes the control in and presses it when let go; held down, it
  // presses once.
  Key(VK_SPACE);
  Key(VK_SPACE, 1 | KF_REPEAT);
  EXPECT_FALSE(Box->Checked());
  KeyUp(VK_SPACE);
  EXPECT_TRUE(Box->Checked());
  // A release without a press before it must not switch the box back.
  KeyUp(VK_SPACE);
  EXPECT_TRUE(Box->Checked());
  Key('L', 1 | KF_ALTDOWN);
  EXPECT_FALSE(Box->Checked());
  // Enter on a focused button presses that one.
  Key('A', 1 | KF_ALTDOWN);
  Key(VK_RETURN);
  // The third entry is Alt+A pressing its button, which also focuses it. The fourth is Enter on
  // that focused button; without the focus it would have gone to the default one, "&OK".
  EXPECT_EQ(Clicked, (std::vector<std::string>{"&OK", "&Abbruch", "&Abbruch", "&Abbruch"}));
  Key(VK_F4, 1 | KF_ALTDOWN);
  EXPECT_TRUE(App.Terminated()); // the main form closed
}

TEST_F(FormInputTest, NativeWindowHearsLimitsModalityAndTheSystemMenu) {
  // Searched for and not compared by place, because setting up the form logs other calls too.
  EXPECT_NE(std::find(Desktop->Log.begin(), Desktop->Log.end(), "limits 112x27 1036x780"),
            Desktop->Log.end());
  Desktop->Log.clear();
  // The system menu opens as a popup where the form's background was
  // clicked, and closes when the display says the user clicked elsewhere.
  Form->MouseInput(maUp, mbRight, 0, 200, 50);
  TForm* menu = Form->SystemMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(std::find(Desktop->Log.begin(), Desktop->Log.end(), "popup system menu 1"),
            Desktop->Log.end());
  TPoint at = Form->ClientToScreen({200, 50});
  // With the form at 0, 0, the sizeable frame adds 4 to both values and the caption another 19
  // downwards: 200 gives 204, and 50 gives 73.
  EXPECT_EQ(at, (TPoint{204, 73}));
  EXPECT_EQ((TPoint{menu->Left(), menu->Top()}), at);
  SendMessageA(menu->Handle(), WM_CANCELMODE, 0, 0);
  EXPECT_EQ(Form->SystemMenu(), nullptr);
  // The first button covers 10 to 85 across and 150 to 175 down, so this click does not fall on
  // the form's background.
  Form->MouseInput(maUp, mbRight, 0, 20, 155); // a button: no menu
  EXPECT_EQ(Form->SystemMenu(), nullptr);
  Key(VK_SPACE, 1 | KF_ALTDOWN);
  ASSERT_NE(Form->SystemMenu(), nullptr);
  EXPECT_EQ(Form->SystemMenu()->Left(), Form->ClientToScreen({0, 0}).X);

  auto* dialog = new TForm(Form);
  dialog->SetMessageHandler(WM_USER, [dialog](TMessage&) { dialog->SetModalResult(mrOk); });
  // Posted before the loop starts, so it is already waiting when ShowModal runs. The barrier lies
  // behind it, and mrOk in place of 99 shows that this message ended the loop.
  PostMessageA(dialog->Handle(), WM_USER, 0, 0);
  PostBarrier(dialog);
  Desktop->Log.clear();
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  // Asking for the handle above has already created the window, and the log was cleared
  // afterwards. So the first entry is what ShowModal says, and it says so before showing the form.
  EXPECT_EQ(Desktop->Log.front(), "modal");
  EXPECT_EQ(Desktop->Log.back(), "modeless");
}

TEST_F(FormInputTest, ClosingAModalFormGivesTheActivationBack) {
  Form->SetCaption("opener");
  // Makes this form the active one, which ShowModal then remembers as the opener. The display's
  // part has to be played here, because the recording window only notes Activate.
  SendMessageA(Form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  auto* dialog = new TForm(Form);
  dialog->SetCaption("dialog");
  dialog->SetMessageHandler(WM_USER, [dialog](TMessage&) {
    // The display activates the dialog, then the user answers it.
    SendMessageA(dialog->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    dialog->SetModalResult(mrOk);
  });
  PostMessageA(dialog->Handle(), WM_USER, 0, 0);
  PostBarrier(dialog);
  Desktop->Log.clear();
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  // The last entry, after "modeless": the dialog has been hidden and released from being modal
  // before the opener gets the activation.
  EXPECT_EQ(Desktop->Log.back(), "activate opener");
  dialog->Free();
}

TEST_F(FormInputTest, MinimisingAndStayingOnTopReachTheWindowAndComeBackFromIt) {
  Desktop->Log.clear();
  SendMessageA(Form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(Form->WindowState(), wsMinimized);
  SendMessageA(Form->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(Form->WindowState(), wsNormal);
  // Exactly one call for each command. WM_SYSCOMMAND starts with the form, so the window has to be
  // told.
  EXPECT_EQ(Desktop->Log, (std::vector<std::string>{"minimized 1", "minimized 0"}));
  // Minimised and restored by the window manager: the state follows, and
  // the window is not told again.
  Desktop->Log.clear();
  // Maximised first, so that the restore below can show that the form returns to the state it had
  // before being minimised and not simply to wsNormal.
  SendMessageA(Form->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  SendMessageA(Form->Handle(), WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_EQ(Form->WindowState(), wsMinimized);
  SendMessageA(Form->Handle(), WM_SIZE, SIZE_RESTORED, 0);
  EXPECT_EQ(Form->WindowState(), wsMaximized);
  // Staying on top, set before and after the window exists.
  Form->SetFormStyle(fsStayOnTop);
  EXPECT_TRUE(IsWindowTopmost(Form->Handle()));
  std::vector<std::string> told;
  // Other calls, such as the size limits, may be logged in between and do not matter here. A
  // "minimized" line would mean that the window was told what it had just reported itself.
  for (const std::string& line : Desktop->Log)
    if (line.starts_with("minimized") || line.starts_with("topmost"))
      told.push_back(line);
  EXPECT_EQ(told, std::vector<std::string>{"topmost 1"});
  Form->SetFormStyle(fsNormal);
  EXPECT_FALSE(IsWindowTopmost(Form->Handle()));
  auto* tool = new TForm(Form);
  tool->SetFormStyle(fsStayOnTop);
  // The style was set while the form had no handle, so it is CreateHandle that puts this window
  // into the band.
  EXPECT_TRUE(IsWindowTopmost(tool->Handle()));
}

TEST_F(FormInputTest, ActivationReachesTheFormAndTheApplication) {
  std::vector<std::string> log;
  Form->OnActivate = [&](TObject*) { log.push_back("form on"); };
  Form->OnDeactivate = [&](TObject*) { log.push_back("form off"); };
  App.OnActivate = [&](TObject*) { log.push_back("app on"); };
  App.OnDeactivate = [&](TObject*) { log.push_back("app off"); };
  // The application's events fire only because this form is the main form; from another form the
  // message would go no further.
  SendMessageA(Form->Handle(), WM_ACTIVATEAPP, TRUE, 0);
  SendMessageA(Form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  SendMessageA(Form->Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessageA(Form->Handle(), WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"app on", "form on", "form off", "app off"}));
}

TEST(HeadlessActivationTest, AShownFormIsActiveAndAMessageBoxLendsTheActivationOut) {
  SetDesktop(nullptr); // the headless desktop
  TApplication app(nullptr);
  app.Initialize();
  TForm* form = nullptr;
  app.CreateForm(form);
  std::vector<std::string> log;
  form->OnActivate = [&](TObject*) { log.push_back("on"); };
  form->OnDeactivate = [&](TObject*) { log.push_back("off"); };
  form->Show();
  // On the headless desktop the activation arrives through the message loop, so each step is
  // followed by a round of messages before the log is compared.
  app.ProcessMessages();
  EXPECT_EQ(log, std::vector<std::string>{"on"});
  MessageBoxA(form->Handle(), "text", "caption", MB_OK);
  app.ProcessMessages();
  // The message box takes the activation, which gives "off", and hands it back when it closes,
  // which gives the second "on".
  EXPECT_EQ(log, (std::vector<std::string>{"on", "off", "on"}));
  auto* other = new TForm(form);
  other->Show();
  other->Hide();
  app.ProcessMessages();
  // Showing the other form brings the fourth entry. Hiding it adds no "on", so the first form
  // stays inactive although it is still visible.
  EXPECT_EQ(log, (std::vector<std::string>{"on", "off", "on", "off"}))
      << "a hidden window gives the activation to none";
  form->Hide();
  app.ProcessMessages();
  // The form was inactive already, so hiding it brings no second "off".
  EXPECT_EQ(log.size(), 4u);
  form->Free();
}

struct TFaultyControl : TControl {
  using TControl::TControl;
  // Raises on every paint, so the number of messages shown depends only on how the form handles
  // them.
  void Paint(TCanvas&) override { throw ERangeError("Wert"); }
};

TEST(FormPaintTest, WhatPaintingRaisesIsShownAfterThePaint) {
  TApplication app(nullptr);
  std::vector<std::string> shown;
  // Takes the place of the error box, so the test collects the texts and no dialog opens.
  app.OnException = [&](TObject*, const std::exception& e) { shown.push_back(e.what()); };
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 200, 100);
  auto* faulty = new TFaultyControl(form);
  faulty->SetBounds(0, 0, 10, 10);
  faulty->SetParent(form);
  form->Show();
  TBitmapCanvas canvas(200, 100);
  form->PaintWindow(canvas);
  // PaintUpdate paints only what has changed, so the control has to be marked again to raise a
  // second error.
  faulty->Invalidate();
  form->PaintUpdate(canvas);
  EXPECT_TRUE(shown.empty()); // no box from inside a paint
  app.ProcessMessages();
  // Two paints have failed, yet one entry appears, because the second error came while the first
  // was still waiting.
  EXPECT_EQ(shown, std::vector<std::string>{"Wert"}); // one error waits at a time
  form->PaintWindow(canvas);
  app.ProcessMessages();
  // Once the first error has been shown, a new failure is reported again, even with the same text.
  EXPECT_EQ(shown, (std::vector<std::string>{"Wert", "Wert"}));
  form->Free();
}

} // namespace
