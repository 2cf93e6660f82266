/*
 * Tests component ownership and loading, the order of child controls, the life of forms under an
 * application, and number parsing. The component tests derive small probes that write what happens
 * to them into a list. The form tests run against a new TApplication each, and those about
 * exceptions install a desktop that records message boxes instead of showing them. Messages posted
 * to a form take effect only when the test calls ProcessMessages.
 */
#include <gtest/gtest.h>
#include <vector>

#include "platform/user/msgloop.h"
#include "platform/user/winuser.h"
#include "platform/vcl/forms.h"

namespace {

// Shared by the tests that use TProbe, so each of them clears it first.
std::vector<std::string> Log;

struct TProbe : TComponent {
  using TComponent::TComponent;
  ~TProbe() override { Log.push_back("free " + Name()); }
  // The state is noted before the base Loaded runs, so the entry shows whether csLoading was still
  // set on entry.
  void Loaded() override {
    Log.push_back("loaded " + Name() + (ComponentState() & csLoading ? " (loading)" : ""));
    TComponent::Loaded();
  }
};

// Freeing a takes it out of root's list, so root does not free it again. The entry for root
// precedes b's because a derived destructor's body runs before the base destructor, which frees
// the owned components.
TEST(ComponentTest, OwnerFreesItsComponentsLastFirstAndOnlyOnce) {
  Log.clear();
  auto* root = new TProbe(nullptr);
  root->SetName("root");
  auto* a = new TProbe(root);
  a->SetName("a");
  auto* b = new TProbe(root);
  b->SetName("b");
  a->Free(); // leaves its owner's list
  EXPECT_EQ(root->ComponentCount(), 1);
  root->Free();
  // The owner's own destructor runs before it frees what it owns.
  EXPECT_EQ(Log, (std::vector<std::string>{"free a", "free root", "free b"}));
}

TEST(ComponentTest, NamesAreIdentifiersUniqueUnderTheOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("chkStayOnTop");
  // Names that differ only in case count as the same, and FindComponent below ignores case too.
  EXPECT_THROW(b->SetName("CHKSTAYONTOP"), EComponentError);
  EXPECT_THROW(b->SetName("1st"), EComponentError);
  EXPECT_EQ(owner.FindComponent("chkstayontop"), a);
}

TEST(ComponentTest, DesignScopeCallsLoadedOnEachInCreationOrder) {
  Log.clear();
  TProbe root(nullptr);
  root.SetName("root");
  {
    // Loaded runs when this scope ends, for the root first and then for its child. The dropped
    // component is freed before that and must not be called.
    TDesignScope design(&root);
    auto* child = new TProbe(&root);
    child->SetName("child");
    EXPECT_TRUE(child->ComponentState() & csLoading);
    auto* dropped = new TProbe(&root);
    dropped->SetName("dropped");
    dropped->Free();
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"free dropped", "loaded root (loading)",
                                           "loaded child (loading)"}));
  EXPECT_FALSE(root.ComponentState() & csLoading);
}

struct TFailingLoad : TComponent {
  using TComponent::TComponent;
  void Loaded() override { throw EComponentError("Loaded failed"); }
};

// Loaded runs from the scope's destructor. If it threw while another exception was unwinding, C++
// would end the program, so a failed design must skip it. Without such an exception, the error
// from Loaded has to get out of the destructor to the caller.
TEST(ComponentTest, DesignThatFailsIsNotLoadedAndAFailingLoadedReachesTheCaller) {
  TComponent root(nullptr);
  // An exception from building the design leaves the components unloaded:
  // Loaded is not run while it unwinds.
  try {
    TDesignScope design(&root);
    new TFailingLoad(&root);
    throw EConvertError("design failed");
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "design failed");
  }
  auto* failing = new TFailingLoad(nullptr);
  EXPECT_THROW({ TDesignScope design(failing); }, EComponentError);
  // The scope does not own its root, so the component outlives the exception and is freed here.
  failing->Free();
}

struct TWatcher : TComponent {
  using TComponent::TComponent;
  std::vector<TComponent*> Gone;
  void Notification(TComponent* c, bool inserted) override {
    // Insertions arrive through the same call and are left out of Gone.
    if (!inserted)
      Gone.push_back(c);
  }
};

// Only a is reported, since b's registration was withdrawn before it was freed. In the second
// half, a registration that outlived w would make c's Free call into a freed object.
TEST(ComponentTest, FreeNotificationTellsOfAComponentThatGoes) {
  TWatcher watcher(nullptr);
  auto* a = new TComponent(nullptr);
  auto* b = new TComponent(nullptr);
  a->FreeNotification(&watcher);
  b->FreeNotification(&watcher);
  b->RemoveFreeNotification(&watcher);
  a->Free();
  b->Free();
  EXPECT_EQ(watcher.Gone, std::vector<TComponent*>{a});
  // The watcher going first leaves nothing behind.
  auto* w = new TWatcher(nullptr);
  auto* c = new TComponent(nullptr);
  c->FreeNotification(w);
  w->Free();
  c->Free();
}

TEST(ControlTest, ChildOrderListsNonWindowedControlsFirst) {
  TWinControl parent(nullptr);
  auto* w1 = new TWinControl(&parent);
  auto* c1 = new TControl(&parent);
  auto* w2 = new TWinControl(&parent);
  auto* c2 = new TControl(&parent);
  // The casts give the list's elements one type, without which it could not be deduced. Parents
  // are set in mixed order, so the result shows the two groups kept apart, each in the order it
  // was added.
  for (TControl* c : {static_cast<TControl*>(w1), c1, static_cast<TControl*>(w2), c2})
    c->SetParent(&parent);
  std::vector<TControl*> order;
  for (int i = 0; i < parent.ControlCount(); ++i)
    order.push_back(parent.Controls(i));
  EXPECT_EQ(order, (std::vector<TControl*>{c1, c2, w1, w2}));
  c1->Free();
  EXPECT_EQ(parent.ControlCount(), 3);
  EXPECT_EQ(parent.Controls(0), c2);
}

class FormTest : public ::testing::Test {
protected:
  void SetUp() override {
    App.Initialize();
    App.SetTitle("Tarvo 4 Manager");
    // Boxes is static and would otherwise carry the last test's entries into this one.
    Boxes.clear();
    App.OnException = nullptr;
  }
  TApplication App{nullptr};
  static inline std::vector<std::string> Boxes;
};

struct TCaptureDesktop : TDesktop {
  std::vector<std::string>* Into;
  explicit TCaptureDesktop(std::vector<std::string>* into) : Into(into) {}
  // Answers at once with IDOK, so no test waits for a user. An entry reads caption, flags and
  // text, separated by bars.
  int MessageBox(HWND, const std::string& text, const std::string& caption, UINT flags) override {
    Into->push_back(caption + "|" + std::to_string(flags) + "|" + text);
    return IDOK;
  }
};

// Created is set before the throw, so it tells that the handler ran even when it fails. Fail is
// static because CreateForm constructs the form itself, leaving no instance to set it on
// beforehand; a test that sets it must reset it.
struct TTestForm : TForm {
  explicit TTestForm(TComponent* owner) : TForm(owner) {
    OnCreate = [this](TObject*) {
      Created = true;
      if (Fail)
        throw Exception("Kaputt");
    };
  }
  bool Created = false;
  static inline bool Fail = false;
};

TEST_F(FormTest, FirstFormIsTheMainFormAndHasItsHandleAtOnce) {
  TTestForm* main = nullptr;
  TTestForm* second = nullptr;
  App.CreateForm(main);
  App.CreateForm(second);
  EXPECT_EQ(App.MainForm(), main);
  // The main form has a window although it is not visible; the second form gets none yet.
  EXPECT_TRUE(main->HandleAllocated());
  EXPECT_FALSE(second->HandleAllocated());
  EXPECT_TRUE(main->Created && second->Created);
  EXPECT_FALSE(main->Visible());
}

TEST_F(FormTest, ExceptionInOnCreateGoesToTheErrorBoxAndTheFormStays) {
  SetDesktop(std::make_unique<TCaptureDesktop>(&Boxes));
  TTestForm::Fail = true;
  TTestForm* form = nullptr;
  App.CreateForm(form);
  TTestForm::Fail = false;
  ASSERT_NE(form, nullptr);
  // The exception's text had no full stop; the box adds one.
  EXPECT_EQ(Boxes, std::vector<std::string>{"Tarvo 4 Manager|16|Kaputt."});
  SetDesktop(nullptr);
}

TEST_F(FormTest, HandlerExceptionsAreShownExceptTheSilentAbort) {
  SetDesktop(std::make_unique<TCaptureDesktop>(&Boxes));
  TTestForm* form = nullptr;
  App.CreateForm(form);
  form->SetMessageHandler(WM_USER, [](TMessage&) { Abort(); });
  // This text already ends in a full stop and must not get a second one.
  form->SetMessageHandler(WM_USER + 1, [](TMessage&) { throw EConvertError("Kein Wert."); });
  PostMessageA(form->Handle(), WM_USER, 0, 0);
  PostMessageA(form->Handle(), WM_USER + 1, 0, 0);
  App.ProcessMessages();
  EXPECT_EQ(Boxes, std::vector<std::string>{"Tarvo 4 Manager|16|Kein Wert."});
  SetDesktop(nullptr);
}

// A handler that must answer first has its failures shown after it
// returned, each text once; what still waits when the loop ends is shown
// then.
TEST_F(FormTest, ExceptionsHandledLaterShowOnceAfterTheHandler) {
  SetDesktop(std::make_unique<TCaptureDesktop>(&Boxes));
  TTestForm* form = nullptr;
  App.CreateForm(form);
  // Throws and catches on the spot, so that HandleExceptionLater is called with an exception in
  // flight. An empty text stands for the silent Abort.
  auto fail = [this](const std::string& text) {
    try {
      if (text.empty())
        Abort();
      throw EConvertError(text);
    } catch (...) {
      App.HandleExceptionLater();
    }
  };
  // Starts at a count the test never reaches, so a 0 afterwards proves that the handler ran and
  // saw no box.
  size_t shownInHandler = 99;
  form->SetMessageHandler(WM_USER, [&](TMessage& m) {
    for (const char* text : {"Kein Wert", "", "Kein Wert", "Zu lang"})
      fail(text);
    // Messages the handler lets run are not the end of it.
    App.ProcessMessages();
    shownInHandler = Boxes.size();
    m.Result = 1;
  });
  // The sender gets its result of 1 before any box is shown.
  EXPECT_EQ(SendMessageA(form->Handle(), WM_USER, 0, 0), 1);
  EXPECT_EQ(shownInHandler, 0u);
  App.ProcessMessages();
  EXPECT_EQ(Boxes, (std::vector<std::string>{"Tarvo 4 Manager|16|Kein Wert.",
                                             "Tarvo 4 Manager|16|Zu lang."}));
  Boxes.clear();
  // Raised outside any message handler, so HandlePendingExceptions has to show it; the
  // ProcessMessages after it must not show it again.
  fail("Kein Wert");
  App.HandlePendingExceptions();
  App.ProcessMessages();
  EXPECT_EQ(Boxes, std::vector<std::string>{"Tarvo 4 Manager|16|Kein Wert."});
  SetDesktop(nullptr);
}

// A secondary form proposes caHide and only disappears; WM_CLOSE to the main form ends the
// application.
TEST_F(FormTest, CloseHidesAFormAndEndsTheApplicationForTheMainForm) {
  TTestForm* main = nullptr;
  TTestForm* other = nullptr;
  App.CreateForm(main);
  App.CreateForm(other);
  other->Show();
  std::vector<std::string> closed;
  other->OnClose = [&](TObject*, TCloseAction& a) {
    closed.push_back("other");
    EXPECT_EQ(a, caHide);
  };
  other->Close();
  EXPECT_FALSE(other->Visible());
  EXPECT_FALSE(App.Terminated());
  SendMessageA(main->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(App.Terminated());
  EXPECT_EQ(closed, std::vector<std::string>{"other"});
}

TEST_F(FormTest, ReleasedFormIsFreedByItsMessage) {
  TTestForm* main = nullptr;
  App.CreateForm(main);
  auto* child = TForm::Create<TTestForm>(main);
  // Kept beforehand, because the form can no longer be asked once its message has freed it.
  HWND h = child->Handle();
  bool destroyed = false;
  child->OnDestroy = [&](TObject*) { destroyed = true; };
  child->Release();
  EXPECT_FALSE(destroyed);
  App.ProcessMessages();
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(main->ComponentCount(), 0);
}

// The first style's frame takes 207 - 199 = 8 pixels across and 123 - 96 = 27 down. The dialog's
// takes 6 and 25, so a client area of 294 by 296 needs a form of 300 by 321.
TEST_F(FormTest, ClientSizeFollowsTheBorderStyle) {
  TTestForm* form = nullptr;
  App.CreateForm(form);
  form->SetBounds(0, 0, 207, 123);
  EXPECT_EQ(form->ClientWidth(), 199);
  EXPECT_EQ(form->ClientHeight(), 96);
  form->SetBorderStyle(bsDialog);
  form->SetClientWidth(294);
  form->SetClientHeight(296);
  EXPECT_EQ(form->Width(), 300);
  EXPECT_EQ(form->Height(), 321);
}

TEST(StrToIntTest, AcceptsDecimalAndHexOnly) {
  EXPECT_EQ(StrToInt("-25"), -25);
  EXPECT_EQ(StrToInt("$1F"), 31);
  EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
  // Spaces on either side, a lone minus and 2147483648, one past the largest int, are refused
  // rather than trimmed or wrapped.
  for (const char* bad : {"", " 5", "5 ", "x", "2147483648", "1.5", "-"})
    EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
}

} // namespace
