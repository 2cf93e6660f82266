// The keyboard focus and the keys: tab stops in their order, keys to the
// focused control first, the form's dialog keys after.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/vcl/design.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

// A dialog: a list and a check box in a panel, then Ok (default) and
// Abbrechen (cancel) below it.
class FocusTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 300, 200);
    Panel = Place<TPanel>(Form, Form, "pnMain", 0, 0, 300, 120);
    List = Place<TComboBox>(Form, Panel, "lstRate", 10, 10, 120, 21);
    List->SetItems({"22050 Hz", "44100 Hz", "48000 Hz", "8 bit", "16 bit"});
    List->SetItemIndex(1);
    List->SetDropDownCount(3);
    List->OnChange = [this](TObject*) { Log.push_back("change " + List->Text()); };
    Box = Place<TCheckBox>(Form, Panel, "chkOnTop", 10, 40, 120, 17);
    Box->SetCaption("&Immer oben");
    Ok = Place<TButton>(Form, Form, "btnOk", 10, 150, 75, 25);
    Ok->SetCaption("Ok");
    Ok->SetDefault(true);
    Cancel = Place<TButton>(Form, Form, "btnCancel", 100, 150, 75, 25);
    Cancel->SetCaption("Abbrechen");
    Cancel->SetCancel(true);
    for (TButton* b : {Ok, Cancel})
      b->OnClick = [this](TObject* s) { Log.push_back(static_cast<TButton*>(s)->Caption()); };
    Form->Show();
  }
  void TearDown() override { Form->Free(); }
  void Key(WORD key, LPARAM flags = 1) {
    Form->KeyInput(true, key, flags);
    Form->KeyInput(false, key, flags);
  }
  std::vector<TWinControl*> TabStops() {
    std::vector<TWinControl*> seen;
    for (int i = 0; i < 6; ++i) {
      Key(VK_TAB);
      seen.push_back(Form->ActiveControl());
    }
    return seen;
  }
  TForm* Form;
  TPanel* Panel;
  TComboBox* List;
  TCheckBox* Box;
  TButton* Ok;
  TButton* Cancel;
  std::vector<std::string> Log;
};

TEST_F(FocusTest, TabWalksTheTabStopsInTheirOrderPassingOverContainers) {
  EXPECT_FALSE(Panel->TabStop());
  EXPECT_TRUE(List->TabStop() && Box->TabStop() && Ok->TabStop());
  EXPECT_EQ(TabStops(), (std::vector<TWinControl*>{List, Box, Ok, Cancel, List, Box}));
  // A new order within the parent; a control that cannot take the focus,
  // or is no tab stop, is passed over.
  Cancel->SetTabOrder(0);
  EXPECT_EQ(Cancel->TabOrder(), 0);
  EXPECT_EQ(Ok->TabOrder(), 2);
  Box->SetEnabled(false);
  Ok->SetTabStop(false);
  Form->SetActiveControl(nullptr);
  EXPECT_EQ(TabStops(), (std::vector<TWinControl*>{Cancel, List, Cancel, List, Cancel, List}));
  EXPECT_FALSE(Box->CanFocus());
  Panel->SetVisible(false);
  EXPECT_FALSE(List->CanFocus());
  Key(VK_TAB, 1 | KF_SHIFTDOWN);
  EXPECT_EQ(Form->ActiveControl(), Cancel);
  // An order set before the control has its parent holds once it has one.
  auto* help = new TButton(Form);
  help->SetTabOrder(1);
  help->SetParent(Form);
  EXPECT_EQ(help->TabOrder(), 1);
  // A control on no form cannot take it.
  TCheckBox loose(nullptr);
  EXPECT_FALSE(loose.CanFocus());
  loose.SetFocus();
  EXPECT_FALSE(loose.Focused());
}

TEST_F(FocusTest, TheFocusedControlHasTheKeysFirst) {
  List->SetFocus();
  EXPECT_TRUE(List->Focused());
  // The list takes the arrows, PageUp, PageDown, Home, End and letters.
  const struct {
    WORD Key;
    int Index;
  } moves[] = {{VK_DOWN, 2}, {VK_DOWN, 3}, {VK_UP, 2},    {VK_HOME, 0}, {VK_NEXT, 2},
               {VK_NEXT, 4}, {VK_NEXT, 4}, {VK_PRIOR, 2}, {VK_END, 4},  {'4', 1},
               {'8', 3},     {'2', 0},     {'X', 0}};
  for (const auto& m : moves) {
    Key(m.Key);
    EXPECT_EQ(List->ItemIndex(), m.Index) << "key " << m.Key;
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"change 48000 Hz", "change 8 bit", "change 48000 Hz",
                                           "change 22050 Hz", "change 48000 Hz", "change 16 bit",
                                           "change 48000 Hz", "change 16 bit", "change 44100 Hz",
                                           "change 8 bit", "change 22050 Hz"}));
  // What the focused control leaves is a dialog key: Enter for the default
  // button, Esc for the cancel button.
  Log.clear();
  Key(VK_RETURN);
  Key(VK_ESCAPE);
  EXPECT_EQ(Log, (std::vector<std::string>{"Ok", "Abbrechen"}));
  // An OnKeyDown that takes a key keeps it from the control and the form.
  List->OnKeyDown = [](TObject*, WORD& key, TShiftState) {
    if (key == VK_DOWN || key == VK_RETURN)
      key = 0;
  };
  Log.clear();
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_EQ(List->ItemIndex(), 0);
  EXPECT_TRUE(Log.empty());
  // A focused button takes Enter itself; Alt and a marked letter focus and
  // press the control that has it.
  Cancel->SetFocus();
  Key(VK_RETURN);
  Key('I', 1 | KF_ALTDOWN);
  EXPECT_EQ(Log, std::vector<std::string>{"Abbrechen"});
  EXPECT_TRUE(Box->Checked());
  EXPECT_TRUE(Box->Focused());
}

// The pixels of a control as the form paints it.
std::vector<TColor> Pixels(TForm* form, TControl* c) {
  TBitmapCanvas canvas(form->Width(), form->Height());
  form->PaintWindow(canvas);
  TPoint o = c->OriginIn(form);
  TRect cb = form->ClientBounds();
  std::vector<TColor> pixels;
  for (int y = 0; y < c->Height(); ++y)
    for (int x = 0; x < c->Width(); ++x)
      pixels.push_back(canvas.Pixel(cb.Left + o.X + x, cb.Top + o.Y + y));
  return pixels;
}

// Every control that takes the focus shows it: a list (its text
// highlighted) and a check box without a caption (the link boxes of the
// mixers) as much as one with a caption.
TEST_F(FocusTest, AFocusedControlShowsItsFocus) {
  auto* link = Place<TCheckBox>(Form, Panel, "chkLink12", 150, 40, 15, 17);
  for (TWinControl* c : std::vector<TWinControl*>{List, link, Box, Ok}) {
    Cancel->SetFocus();
    std::vector<TColor> before = Pixels(Form, c);
    c->SetFocus();
    std::vector<TColor> after = Pixels(Form, c);
    EXPECT_NE(before, after) << c->Name();
    if (c == List) {
      EXPECT_NE(std::count(after.begin(), after.end(), ColorToRGB(clHighlight)), 0);
    }
  }
}

// A marked letter beyond A to Z, as the display sends it with Alt
// (WM_SYSCHAR), reaches the control whose caption marks it, in either
// case; a label's letter focuses the control the label names.
TEST_F(FocusTest, AltAndAnyMarkedLetterReachTheControlThatHasIt) {
  auto* device = Place<TLabel>(Form, Panel, "lbDevice", 150, 10, 40, 13);
  device->SetCaption("Ger&ät:");
  device->SetFocusControl(List);
  auto* mode = Place<TLabel>(Form, Panel, "lbMode", 150, 30, 40, 13);
  mode->SetCaption("&Modus:");
  mode->SetFocusControl(Box);
  auto* over = Place<TCheckBox>(Form, Panel, "chkOver", 150, 60, 100, 17);
  over->SetCaption("&Überall");
  struct TCase {
    UINT Message;
    WPARAM Char;
    TWinControl* Focused;
    bool OverChecked;
  } cases[] = {
      {WM_SYSCHAR, 0xE4, List, false}, // ä
      {WM_SYSCHAR, 0xDC, over, true},  // Ü
      {WM_SYSCHAR, 0xC4, List, true},  // Ä
      {WM_SYSCHAR, 0xFC, over, false}, // ü
      {WM_SYSCHAR, 0xF6, over, false}, // ö: no caption marks it
  };
  Cancel->SetFocus();
  for (const TCase& c : cases) {
    Form->Perform(c.Message, c.Char, 1 | KF_ALTDOWN);
    EXPECT_EQ(Form->ActiveControl(), c.Focused) << std::hex << c.Char;
    EXPECT_EQ(over->Checked(), c.OverChecked) << std::hex << c.Char;
  }
  // A letter of A to Z comes as a key, for a label as for a box.
  Key('M', 1 | KF_ALTDOWN);
  EXPECT_EQ(Form->ActiveControl(), Box);
  EXPECT_FALSE(Box->Checked());
  // A hidden label, or one whose control cannot take the focus, takes no
  // letter.
  mode->SetVisible(false);
  Cancel->SetFocus();
  Key('M', 1 | KF_ALTDOWN);
  EXPECT_EQ(Form->ActiveControl(), Cancel);
  List->SetEnabled(false);
  Form->Perform(WM_SYSCHAR, 0xE4, 1 | KF_ALTDOWN);
  EXPECT_EQ(Form->ActiveControl(), Cancel);
}

TEST_F(FocusTest, DefaultAndCancelButtonsAnswerOnlyWhileTheyCanFocus) {
  Box->SetFocus();
  Ok->SetEnabled(false);
  Cancel->SetVisible(false);
  Key(VK_RETURN);
  Key(VK_ESCAPE);
  EXPECT_TRUE(Log.empty());
  // A button with a modal result gives it to its form.
  Ok->SetEnabled(true);
  Ok->SetModalResult(mrOk);
  Key(VK_RETURN);
  EXPECT_EQ(Form->ModalResult(), mrOk);
}

} // namespace
