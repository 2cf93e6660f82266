/*
 * Tests saving and loading window layouts, the items added to the system menu, and the helpers for
 * topmost windows and for closing. The layout tests work on a form built like a mixer window: they
 * write or save the ini file under the test machine's root, load it, and compare the form or the
 * file's exact text. The menu tests build a strip of check boxes and read back the items appended
 * after the system's own. Expected texts depend on the order in which the fixtures create their
 * components.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "manager/controls/Class_b.h"
#include "manager/controls/audioctl32.h"
#include "manager/controls/formutils.h"
#include "manager/controls/usermsgs.h"
#include "platform/user/winpos.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/design.h"
#include "platform/win/test_machine.h"

namespace {

// Returns the control with its own type, so that creating, tagging and storing it fit in one
// expression.
template <class T> T* Tagged(T* control, intptr_t tag) {
  control->SetTag(tag);
  return control;
}

// A window laid out like the input mixer: its control strip and section
// boxes, the link boxes, a fader and a mute button, most with Tag -1.
class TMixerLikeForm : public TForm {
public:
  // The order of creation is the component order, and so the order of the lines in the saved file
  // and of the steps of a load.
  explicit TMixerLikeForm(TComponent* owner) : TForm(owner) {
    SetCaption("Tarvo 4-M Inputs");
    SetBounds(20, 30, 187, 491);
    SetShowHint(true);
    pnChecks = Tagged(Place<TPanel>(this, this, "pnChecks", 0, 441, 179, 50), -1);
    chkPeakMeter = Tagged(Place<TExtCheckBox>(this, pnChecks, "chkPeakMeter", 8, 8, 100, 17), -1);
    chkPeakMeter->SetCaptionGerman("&Level Meter");
    chkPeakMeter->SetChecked(true);
    chkGainSlider =
        Tagged(Place<TExtCheckBox>(this, pnChecks, "chkGainSlider", 8, 28, 100, 17), -1);
    chkGainSlider->SetCaptionGerman("&Fader");
    chkGainSlider->SetChecked(true);
    // Tag 0 keeps the panel out of layouts with mask -1, since 0 & -1 is not -1; only mask 0 takes
    // it in. The same goes for the fader and the mute button below.
    pnSliders = Tagged(Place<TPanel>(this, this, "pnSliders", 0, 0, 179, 180), 0);
    chkLink12 = Tagged(Place<TCheckBox>(this, pnSliders, "chkLink12", 19, 157, 15, 17), -1);
    chkLink12->SetChecked(true);
    Slider0 = Tagged(Place<TSlider>(this, pnSliders, "Slider0", 12, 12, 4, 112), 0);
    // The range 31 to 164 is what the tests count on: 98 is a valid position, 200 is not.
    Slider0->SetMax(164);
    Slider0->SetMin(31);
    Slider0->SetPosition(31);
    btnMute = Tagged(Place<TSpeedButton>(this, pnSliders, "btnMute", 4, 134, 20, 16), 0);
    // A group of its own that may be all up lets the button stay down and come up again, so it has
    // a state worth storing.
    btnMute->SetGroupIndex(1);
    btnMute->SetAllowAllUp(true);
  }
  TPanel* pnChecks;
  TExtCheckBox* chkPeakMeter;
  TExtCheckBox* chkGainSlider;
  TPanel* pnSliders;
  TCheckBox* chkLink12;
  TSlider* Slider0;
  TSpeedButton* btnMute;
};

class LayoutTest : public TFreshMachine {
protected:
  void SetUp() override {
    TFreshMachine::SetUp();
    // The layout functions get a bare file name, which leads to this directory; File and Write use
    // the full path to the same file.
    std::filesystem::create_directories(Root + "/WINDOWS");
    Form = new TMixerLikeForm(nullptr);
  }
  void TearDown() override {
    // A test may have freed the form already and set the pointer to null.
    if (Form)
      Form->Free();
    TFreshMachine::TearDown();
  }
  std::string File() {
    // Binary mode keeps the line ends as they are, so that the tests can compare the \r\n of the
    // file itself.
    std::ifstream in(Root + "/WINDOWS/tarvoxmix.ini", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void Write(const std::string& content) {
    std::ofstream(Root + "/WINDOWS/tarvoxmix.ini", std::ios::binary) << content;
  }
  void Save(intptr_t mask = -1) { SaveFormLayout(Form, "tarvoxmix.ini", "", mask, true); }
  void Load(intptr_t mask = -1) { LoadFormLayout(Form, "tarvoxmix.ini", "", mask, true); }
  TMixerLikeForm* Form;
};

TEST_F(LayoutTest, FirstCloseWritesTheMarkedControlsThenTheBounds) {
  Save();
  EXPECT_EQ(File(), "[Tarvo 4-M Inputs]\r\n"
                    "pnChecks=1\r\nchkPeakMeter=1\r\nchkGainSlider=1\r\nchkLink12=1\r\n"
                    "Top=30\r\nLeft=20\r\nWidth=187\r\nHeight=491\r\nHints=1\r\n");
}

// The suffix joins the caption to form the section name, and without bounds the file ends at the
// last component. Mask 0 brings in the three controls with Tag 0.
TEST_F(LayoutTest, EveryNamedControlWithMaskZero) {
  Form->Slider0->SetPosition(98);
  SaveFormLayout(Form, "tarvoxmix.ini", " 2", 0, false);
  EXPECT_EQ(File(), "[Tarvo 4-M Inputs 2]\r\n"
                    "pnChecks=1\r\nchkPeakMeter=1\r\nchkGainSlider=1\r\npnSliders=1\r\n"
                    "chkLink12=1\r\nSlider0=98\r\nbtnMute=0\r\n");
}

TEST_F(LayoutTest, WindowReopensAsItWasClosed) {
  int clicks = 0;
  Form->chkPeakMeter->OnClick = [&](TObject*) { ++clicks; };
  Form->chkPeakMeter->SetChecked(false);
  Form->pnChecks->SetVisible(false);
  Form->SetBounds(100, 120, 350, 400);
  Form->SetShowHint(false);
  Save();
  Form->Free();
  // The new form starts with the constructor's values, so the differences checked below can only
  // have come from the file.
  Form = new TMixerLikeForm(nullptr);
  Form->chkPeakMeter->OnClick = [&](TObject*) { ++clicks; };
  // Unchecking the box on the first form has already counted a click; from here on only those of
  // the load count.
  clicks = 0;
  Load();
  EXPECT_EQ(clicks, 1); // the change of state runs the box's handler
  EXPECT_FALSE(Form->chkPeakMeter->Checked());
  EXPECT_TRUE(Form->chkGainSlider->Checked());
  EXPECT_FALSE(Form->pnChecks->Visible());
  EXPECT_EQ(Form->BoundsRect(), Bounds(100, 120, 350, 400));
  EXPECT_FALSE(Form->ShowHint());
}

// "oben" and "ja" are not numbers, so Top stays 30 and the box stays checked, while Left and Hints
// are taken over. With the file gone, the second load falls back on the form's present state,
// which is why Left is still 5.
TEST_F(LayoutTest, ValuesThatAreNoNumbersOrMissingLeaveTheState) {
  Write("[Tarvo 4-M Inputs]\r\nTop=oben\r\nLeft=5\r\nchkLink12=ja\r\nHints=0\r\n");
  Load();
  EXPECT_EQ(Form->Top(), 30);
  EXPECT_EQ(Form->Left(), 5);
  EXPECT_TRUE(Form->chkLink12->Checked());
  EXPECT_FALSE(Form->ShowHint());
  std::filesystem::remove(Root + "/WINDOWS/tarvoxmix.ini");
  Load();
  EXPECT_EQ(Form->BoundsRect(), Bounds(5, 30, 187, 491));
}

// A stored place that is wholly on the desktop's screens stays, on any of
// them; a window partly or wholly off them comes whole onto the screen it
// is nearest to.
TEST_F(LayoutTest, TheWindowComesWholeOntoTheNearestScreenUnlessItIsOnOne) {
  // Bounds takes left, top, width and height: the screen on the right spans 1280 to 3200 across
  // and 0 to 1080 down, the one above spans -1024 to 0 down.
  const TRect primary = Bounds(0, 0, 1280, 1024);
  const std::vector<TRect> right = {primary, Bounds(1280, 0, 1920, 1080)};
  const std::vector<TRect> above = {primary, Bounds(0, -1024, 1280, 1024)};
  // The largest 32-bit int; -far - 1 is the smallest. Adding the window's size to it would
  // overflow in 32 bits.
  const int far = 2147483647;
  // For example, at 1300, -600 with a screen above, the window spans 1300 to 1487 and -600 to -109
  // and touches neither screen. The upper one is 20 away, the primary one 20 across and 109 down,
  // so the upper one wins and only Left changes, to 1280 - 187 = 1093.
  struct TCase {
    std::vector<TRect> Screens;
    int Left, Top;
    TPoint Expected;
  } cases[] = {
      {{primary}, 100, 200, {100, 200}},
      {{primary}, far, far, {1280 - 187, 1024 - 491}},
      {{primary}, -far - 1, -far - 1, {0, 0}},
      {{primary}, 1200, 600, {1280 - 187, 1024 - 491}},
      {{primary}, -50, -10, {0, 0}},
      {right, 1500, 100, {1500, 100}},
      {right, 1200, 300, {1200, 300}}, // across both screens
      {right, 3100, 700, {3200 - 187, 1080 - 491}},
      {right, 1400, 1000, {1400, 1080 - 491}}, // below the second screen's foot
      {right, 5000, -3000, {3200 - 187, 0}},
      {above, 200, -600, {200, -600}},
      {above, 200, -1200, {200, -1024}},
      {above, 1300, -600, {1280 - 187, -600}},
  };
  // One form serves all cases, so each writes both Left and Top; otherwise the place of the case
  // before would show through.
  for (const TCase& c : cases) {
    Screen.SetMonitors(c.Screens);
    Write("[Tarvo 4-M Inputs]\r\nLeft=" + std::to_string(c.Left) +
          "\r\nTop=" + std::to_string(c.Top) + "\r\n");
    Load();
    EXPECT_EQ((TPoint{Form->Left(), Form->Top()}), c.Expected)
        << c.Screens.size() << " screens, " << c.Left << ", " << c.Top;
    EXPECT_EQ(Form->Width(), 187);
  }
  // Screen is shared by the whole program, so the monitors set here would otherwise carry over
  // into later tests.
  Screen.SetMonitors({});
}

// The load calls OnClick itself after setting Down, so the first load counts a click although the
// button was up already. A check box differs: its handler runs on a change of state.
TEST_F(LayoutTest, SpeedButtonsHaveTheirClickRunOnLoading) {
  Form->btnMute->SetTag(-1);
  int clicks = 0;
  Form->btnMute->OnClick = [&](TObject*) { ++clicks; };
  Write("[Tarvo 4-M Inputs]\r\nbtnMute=0\r\n");
  Load();
  EXPECT_EQ(clicks, 1);
  Write("[Tarvo 4-M Inputs]\r\nbtnMute=1\r\n");
  Load();
  EXPECT_TRUE(Form->btnMute->Down());
  EXPECT_EQ(clicks, 2);
}

// The components load as chkLink12, Slider0, btnMute, and the bounds come last. The position 200
// lies above the maximum of 164, so the box is already changed while the button, Top and the fader
// itself keep their values.
TEST_F(LayoutTest, FaderPositionOutOfRangeStopsTheLoadBeforeTheBounds) {
  Form->Slider0->SetTag(-1);
  Form->btnMute->SetTag(-1);
  Write("[Tarvo 4-M Inputs]\r\nchkLink12=0\r\nSlider0=200\r\nbtnMute=1\r\nTop=99\r\n");
  EXPECT_THROW(Load(), ERangeError);
  EXPECT_FALSE(Form->chkLink12->Checked()); // before the fader
  EXPECT_FALSE(Form->btnMute->Down());      // after it
  EXPECT_EQ(Form->Top(), 30);
  EXPECT_EQ(Form->Slider0->Position(), 31);
}

TEST_F(LayoutTest, WindowFreedWhileTheLoadLetsMessagesRunEndsTheLoadSilently) {
  Save();
  // The load lets messages run only while there is an Application; without one the posted message
  // would not arrive during it.
  TApplication app(nullptr);
  app.Initialize();
  // The control window frees the window when its closing message arrives.
  auto* control = new TForm(nullptr);
  control->SetMessageHandler(UM_CHILD_CLOSED, [this](TMessage&) {
    Form->Free();
    Form = nullptr;
  });
  // Posted, not sent: it waits in the queue until the load lets messages run after its first
  // component. The form is then gone, and the load has to stop before touching it again.
  PostMessageA(control->Handle(), UM_CHILD_CLOSED, 0, 0);
  EXPECT_THROW(Load(), EAbort);
  EXPECT_EQ(Form, nullptr);
  control->Free();
}

TEST_F(LayoutTest, PageControlsStoreTheirActivePage) {
  auto* pages = Tagged(Place<TPageControl>(Form, Form, "pgMain", 0, 0, 300, 200), -1);
  for (const char* caption : {"Audio", "Midi"}) {
    // The pages belong to the form and so count among its components, but they have no name and
    // are passed over.
    auto* page = new TTabSheet(Form);
    page->SetCaption(caption);
    page->SetPageControl(pages);
  }
  // With no active page the index is -1: the save writes out what it has gathered and aborts, so
  // neither pgMain nor the bounds reach the file.
  EXPECT_THROW(Save(), EAbort);
  EXPECT_EQ(File(), "[Tarvo 4-M Inputs]\r\n"
                    "pnChecks=1\r\nchkPeakMeter=1\r\nchkGainSlider=1\r\nchkLink12=1\r\n");
  pages->SetActivePage(pages->Pages(1));
  Save();
  pages->SetActivePage(pages->Pages(0));
  Load();
  EXPECT_EQ(pages->ActivePage(), pages->Pages(1));
  // Only pages 0 and 1 exist, so asking for page 2 raises the list's error.
  Write("[Tarvo 4-M Inputs]\r\npgMain=2\r\n");
  EXPECT_THROW(Load(), EListError);
}

// The output mixer's control strip, its boxes placed in another order.
class SysMenuTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetCaption("Tarvo 4-M Outputs");
    Form->SetShowHint(true);
    About = new TForm(nullptr);
    pnChecks = new TPanel(Form);
    pnChecks->SetParent(Form);
    // The menu sorts by Left * 65536 + Top, so &PunchIn Mon. at 8, 28 (524316) comes before &Level
    // at 104, 8 (6815752), though it is created after it.
    for (auto [caption, left, top] : {std::tuple{"&Level", 104, 8},
                                      {"&PunchIn Mon.", 8, 28},
                                      {"&Fader", 104, 28},
                                      {"&Monitoring", 8, 8}}) {
      auto* box = new TExtCheckBox(Form);
      box->SetCaptionGerman(caption);
      box->SetBounds(left, top, 90, 17);
      box->SetChecked(std::string(caption) != "&PunchIn Mon.");
      box->SetParent(pnChecks);
      Boxes[caption] = box;
    }
    Form->Show();
  }
  void TearDown() override {
    // Frees the panel and the boxes too, as the form owns them; About has no owner and goes
    // separately.
    Form->Free();
    About->Free();
  }
  // The items after the system's own, as "text" or "[x] text", separators
  // as "-".
  std::vector<std::string> Added(HMENU menu) {
    std::vector<std::string> items;
    // Positions 0 to 6 hold the system menu's own items.
    for (int i = 7; i < GetMenuItemCount(menu); ++i) {
      UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
      // Item texts are cut to 255 characters, so they fit with room to spare.
      char text[300];
      GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
      items.push_back(state & MF_SEPARATOR ? "-"
                                           : std::string(state & MF_CHECKED ? "[x]" : "") + text);
    }
    return items;
  }
  TForm* Form;
  TForm* About;
  TPanel* pnChecks;
  std::map<std::string, TExtCheckBox*> Boxes;
};

TEST_F(SysMenuTest, OutputMixerMenuListsItsBoxesColumnByColumn) {
  HMENU menu = AddSysMenuItems(pnChecks, About, false);
  EXPECT_EQ(menu, GetSystemMenu(Form->Handle(), FALSE));
  EXPECT_EQ(Added(menu),
            (std::vector<std::string>{"-", "[x]&Monitoring", "&PunchIn Mon.", "[x]&Level",
                                      "[x]&Fader", "-", "[x] Fenstersteuerung anzeigen",
                                      "[x] Tips anzeigen", "-", " Info..."}));
  // The commands stand for their objects and keep clear of the system's.
  std::set<UINT> commands;
  // Separators have the command 0 and are skipped. Seven remain: four boxes, the strip, the form
  // for its hints and the About box.
  for (int i = 7; i < GetMenuItemCount(menu); ++i)
    if (UINT id = GetMenuItemID(menu, i))
      commands.insert(id);
  EXPECT_EQ(commands.size(), 7u);
  for (UINT id : commands) {
    // Windows uses the low four bits of a WM_SYSCOMMAND value itself, so a command must leave them
    // clear; SC_SIZE is the lowest of the system's commands.
    EXPECT_EQ(id & 0xF, 0u);
    EXPECT_LT(id, SC_SIZE);
  }
  EXPECT_TRUE(commands.count(SysMenuCommand(Boxes["&Fader"])));
  EXPECT_TRUE(commands.count(SysMenuCommand(About)));
  EXPECT_TRUE(commands.count(SysMenuCommand(Form)));
}

TEST_F(SysMenuTest, ItemsFollowTheirObjects) {
  // The extra separator gives the two dashes in a row expected below.
  HMENU menu = AddSysMenuItems(pnChecks, About, true);
  // The item is found by the command of its box, not by its text, so a new caption does not lose
  // it.
  Boxes["&Fader"]->SetCaptionGerman("&Regler");
  Boxes["&Fader"]->SetChecked(false);
  UpdateSysMenuItem(Boxes["&Fader"]);
  pnChecks->SetVisible(false);
  UpdateSysMenuItem(pnChecks);
  Form->SetShowHint(false);
  UpdateSysMenuItem(Form);
  UpdateSysMenuItem(About); // a form whose menu has no such item
  UpdateSysMenuItem(nullptr);
  EXPECT_EQ(Added(menu),
            (std::vector<std::string>{"-", "[x]&Monitoring", "&PunchIn Mon.", "[x]&Level",
                                      "&Regler", "-", "-", " Fenstersteuerung anzeigen",
                                      " Tips anzeigen", "-", " Info..."}));
}

// A new component gets the lowest free command. Freeing the first one gives its command back while
// the second still holds another, so the third receives the first one's again.
TEST(SysMenuCommandTest, CommandGoesWithItsComponent) {
  auto* a = new TComponent(nullptr);
  UINT command = SysMenuCommand(a);
  EXPECT_EQ(SysMenuCommand(a), command);
  auto* b = new TComponent(nullptr);
  EXPECT_NE(SysMenuCommand(b), command);
  a->Free();
  auto* c = new TComponent(nullptr);
  EXPECT_EQ(SysMenuCommand(c), command); // free again once a went
  b->Free();
  c->Free();
}

TEST(WindowHelpersTest, StayOnTopAndCloseAndFree) {
  TApplication app(nullptr);
  app.Initialize();
  auto* form = new TForm(nullptr);
  SetWindowOnTop(form, true);
  EXPECT_TRUE(IsWindowTopmost(form->Handle()));
  SetWindowOnTop(form, false);
  EXPECT_FALSE(IsWindowTopmost(form->Handle()));

  std::vector<std::string> log;
  form->OnClose = [&](TObject*, TCloseAction&) { log.push_back("close"); };
  form->OnDestroy = [&](TObject*) { log.push_back("destroy"); };
  TForm* none = nullptr;
  // A variable that holds no form is left alone.
  CloseAndFreeForm(none);
  CloseAndFreeForm(form);
  EXPECT_EQ(form, nullptr);
  // The variable is cleared and the form closed, but its destruction waits until messages are
  // processed, so "destroy" is logged only after the call below.
  EXPECT_EQ(log, std::vector<std::string>{"close"});
  app.ProcessMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"close", "destroy"}));
}

} // namespace
