/*
 * Drives labels, buttons, check boxes, radio buttons, group boxes and combo boxes on a live form
 * and checks what a user or a handler would notice. Each test gets a shown 300 by 200 form of its
 * own, places controls on it and changes them through setters or through mouse and key input sent
 * to the form. Handlers record their calls in locals, so both the number and the order of events
 * can be compared. The painting tests render the whole window into a bitmap and read single pixels
 * back.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/vcl/design.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

class StdCtrlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = new TForm(nullptr);
    Form->SetBounds(0, 0, 300, 200);
    Form->Show();
  }
  void TearDown() override { Form->Free(); }
  // The point is relative to the control; OriginIn turns it into the form's coordinates, since
  // input enters through the form and finds its control from there. Press and release fall on the
  // same spot, which makes a full click.
  void Click(TControl* c, int x = 3, int y = 3) {
    TPoint o = c->OriginIn(Form);
    Form->MouseInput(maDown, mbLeft, ssLeft, o.X + x, o.Y + y);
    Form->MouseInput(maUp, mbLeft, 0, o.X + x, o.Y + y);
  }
  TForm* Form;
};

TEST_F(StdCtrlsTest, LabelsSizeToTheirTextOnceLoaded) {
  auto* right = Place<TLabel>(Form, Form, "", 100, 10, 40, 13);
  right->SetAlignment(taRightJustify);
  right->SetCaption("-10");
  // The label began at 100 with width 40, so its right edge must stay at 140 while the new text
  // changes its width and moves Left.
  EXPECT_EQ(right->Left() + right->Width(), 140);
  EXPECT_EQ(right->Width(), DefaultTextWidth(*right->Font(), "-10"));
  auto* empty = Place<TLabel>(Form, Form, "", 0, 0, 40, 13);
  // Setting "x" first makes the empty caption a real change. An empty label is then as wide as one
  // space, not zero.
  empty->SetCaption("x");
  empty->SetCaption("");
  EXPECT_EQ(empty->Width(), DefaultTextWidth(*empty->Font(), " "));
  auto* fixed = Place<TLabel>(Form, Form, "", 6, 8, 257, 33);
  fixed->SetAutoSize(false);
  fixed->SetCaption("Tarvo 4 Midi");
  EXPECT_EQ(fixed->BoundsRect(), Bounds(6, 8, 257, 33));

  TLabel* loaded;
  {
    // While the scope lives the label keeps its designed width of 65; sizing to the text waits for
    // the end of the block, so the two checks must stand on either side of it.
    TDesignScope design(Form);
    loaded = Place<TLabel>(Form, Form, "", 20, 44, 65, 17);
    loaded->SetCaption("Sound System");
    EXPECT_EQ(loaded->Width(), 65);
  }
  EXPECT_EQ(loaded->Width(), DefaultTextWidth(*loaded->Font(), "Sound System"));
}

TEST_F(StdCtrlsTest, ButtonSetsTheModalResultBeforeItsClick) {
  auto* ok = Place<TButton>(Form, Form, "", 110, 100, 75, 25);
  ok->SetModalResult(mrOk);
  TModalResult seen = mrNone;
  // The handler reads the form's result while it runs, so seen becomes mrOk only if the button
  // stored it before calling OnClick.
  ok->OnClick = [&](TObject*) { seen = Form->ModalResult(); };
  TPoint o = ok->OriginIn(Form);
  // Released outside: no click.
  Form->MouseInput(maDown, mbLeft, ssLeft, o.X + 5, o.Y + 5);
  // The button is 75 wide, so x + 90 lies outside it although the press at x + 5 was inside.
  Form->MouseInput(maUp, mbLeft, 0, o.X + 90, o.Y + 5);
  EXPECT_EQ(seen, mrNone);
  Click(ok);
  EXPECT_EQ(seen, mrOk);
  EXPECT_EQ(Form->ActiveControl(), ok);
}

TEST_F(StdCtrlsTest, DefaultButtonWearsABlackFrame) {
  auto* ok = Place<TButton>(Form, Form, "", 10, 10, 75, 25);
  auto* other = Place<TButton>(Form, Form, "", 100, 10, 75, 25);
  ok->SetDefault(true);
  TBitmapCanvas canvas(Form->Width(), Form->Height());
  Form->PaintWindow(canvas);
  TRect c = Form->ClientBounds();
  // Pixels count from the window's corner and the buttons' positions from the client area, hence
  // the added c.Left and c.Top. The default button is black at its own corner and its white edge
  // moves one pixel in; the other starts with white at once. Its last pixel is 100 + 75 - 1 = 174
  // across and 10 + 25 - 1 = 34 down.
  EXPECT_EQ(canvas.Pixel(c.Left + 10, c.Top + 10), clBlack);
  EXPECT_EQ(canvas.Pixel(c.Left + 11, c.Top + 11), clWhite);
  EXPECT_EQ(canvas.Pixel(c.Left + 100, c.Top + 10), clWhite);
  EXPECT_EQ(canvas.Pixel(c.Left + 174, c.Top + 34), clBlack);
  EXPECT_EQ(canvas.Pixel(c.Left + 173, c.Top + 33), clGray);
  (void)other;
}

TEST_F(StdCtrlsTest, CheckBoxClicksOnEveryChangeOfStateButNotWhileLoading) {
  int clicks = 0;
  TCheckBox* box;
  {
    TDesignScope design(Form);
    box = Place<TCheckBox>(Form, Form, "", 8, 4, 100, 17);
    box->OnClick = [&](TObject*) { ++clicks; };
    box->SetChecked(true);
  }
  EXPECT_EQ(clicks, 0);
  // The box is already checked, so this changes nothing and runs no OnClick.
  box->SetChecked(true);
  EXPECT_EQ(clicks, 0);
  box->SetChecked(false);
  EXPECT_EQ(clicks, 1);
  Click(box);
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(clicks, 2);
  // From checked, the next click now gives grey and the one after it unchecked; each is a change,
  // which takes the count from 2 to 4.
  box->SetAllowGrayed(true);
  Click(box);
  EXPECT_EQ(box->State(), cbGrayed);
  Click(box);
  EXPECT_EQ(box->State(), cbUnchecked);
  EXPECT_EQ(clicks, 4);
}

TEST_F(StdCtrlsTest, CheckBoxShowsItsMark) {
  auto* box = Place<TCheckBox>(Form, Form, "", 8, 4, 100, 17);
  box->SetCaption(" Analog &Inputs");
  box->SetChecked(true);
  TBitmapCanvas canvas(Form->Width(), Form->Height());
  Form->PaintWindow(canvas);
  TPoint o = box->OriginIn(Form);
  TRect c = Form->ClientBounds();
  int x = c.Left + o.X, y = c.Top + o.Y + 2;      // the 13-pixel box, centred in 17
  EXPECT_EQ(canvas.Pixel(x, y), clGray);          // sunken edge
  EXPECT_EQ(canvas.Pixel(x + 1, y + 1), clBlack); // inner edge
  EXPECT_EQ(canvas.Pixel(x + 2, y + 2), clWhite); // inside
  EXPECT_EQ(canvas.Pixel(x + 9, y + 3), clBlack); // the tip of the tick
  EXPECT_EQ(canvas.Pixel(x + 5, y + 9), clBlack); // its foot
  ASSERT_FALSE(canvas.Texts().empty());
  // The ampersand only marks the letter and is not drawn, while the leading space stays. The text
  // begins 17 pixels from the box's left edge: 13 for the box and 4 of gap.
  EXPECT_EQ(canvas.Texts().back().Text, " Analog Inputs");
  EXPECT_EQ(canvas.Texts().back().X, x + 17);
}

TEST_F(StdCtrlsTest, OneRadioButtonPerParentIsChecked) {
  auto* a = Place<TRadioButton>(Form, Form, "", 0, 0, 100, 17);
  auto* b = Place<TRadioButton>(Form, Form, "", 0, 20, 100, 17);
  std::vector<TObject*> clicked;
  a->OnClick = b->OnClick = [&](TObject* s) { clicked.push_back(s); };
  a->SetChecked(true);
  Click(b);
  // The second click finds b checked already and adds no event; a, unchecked by b, adds none
  // either. That leaves one entry for each button.
  Click(b);
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_EQ(clicked, (std::vector<TObject*>{a, b}));
}

// A numbered group spans panels; the buttons without a number beside them
// keep to their parent.
TEST_F(StdCtrlsTest, ANumberedRadioGroupSpansPanels) {
  auto* left = Place<TPanel>(Form, Form, "", 0, 0, 140, 100);
  auto* right = Place<TPanel>(Form, Form, "", 150, 0, 140, 100);
  auto* inner = Place<TPanel>(Form, right, "", 5, 40, 130, 50);
  auto* automatic = Place<TRadioButton>(Form, left, "", 5, 5, 100, 17);
  auto* manual = Place<TRadioButton>(Form, inner, "", 5, 5, 100, 17);
  auto* plainLeft = Place<TRadioButton>(Form, left, "", 5, 25, 100, 17);
  auto* plainRight = Place<TRadioButton>(Form, right, "", 5, 5, 100, 17);
  automatic->SetGroupIndex(1);
  manual->SetGroupIndex(1);
  plainLeft->SetChecked(true);
  plainRight->SetChecked(true);
  // This button shares its parent with plainLeft but not its number, so plainLeft must stay
  // checked. The click on manual then has to reach across from a panel nested inside the other
  // one.
  automatic->SetChecked(true);
  Click(manual);
  EXPECT_FALSE(automatic->Checked());
  EXPECT_TRUE(manual->Checked());
  EXPECT_TRUE(plainLeft->Checked());
  EXPECT_TRUE(plainRight->Checked());
  Click(automatic);
  EXPECT_FALSE(manual->Checked());
  EXPECT_TRUE(plainLeft->Checked());
}

// The arrows move the check along a group, over panels, past a disabled
// button, round from the last to the first; only the checked button of a
// group is a tab stop.
TEST_F(StdCtrlsTest, ArrowsMoveTheCheckAlongTheGroup) {
  auto* left = Place<TPanel>(Form, Form, "", 0, 0, 140, 100);
  auto* right = Place<TPanel>(Form, Form, "", 150, 0, 140, 100);
  std::vector<TRadioButton*> group;
  // The first pair fixes the element type; the braced ones after it take the same.
  for (auto [parent, top] : {std::pair{left, 5}, {left, 25}, {right, 5}, {right, 25}}) {
    auto* b = Place<TRadioButton>(Form, parent, "", 5, top, 100, 17);
    b->SetGroupIndex(2);
    group.push_back(b);
  }
  group[2]->SetEnabled(false);
  std::vector<TObject*> clicked;
  for (TRadioButton* b : group)
    b->OnClick = [&](TObject* s) { clicked.push_back(s); };
  Click(group[0]);
  EXPECT_TRUE(group[0]->TabStop());
  EXPECT_FALSE(group[1]->TabStop());
  auto key = [this](WORD k) {
    Form->KeyInput(true, k, 1);
    Form->KeyInput(false, k, 1);
  };
  // Down goes from 0 to 1, and Right passes the disabled 2 and lands on 3. The next Down wraps to
  // 0 and Up wraps back to 3, so the handlers see 0, 1, 3, 0, 3.
  key(VK_DOWN);
  key(VK_RIGHT);
  EXPECT_TRUE(group[3]->Checked());
  EXPECT_TRUE(group[3]->Focused());
  EXPECT_TRUE(group[3]->TabStop());
  EXPECT_FALSE(group[1]->TabStop());
  key(VK_DOWN);
  EXPECT_TRUE(group[0]->Checked());
  key(VK_UP);
  EXPECT_TRUE(group[3]->Checked());
  EXPECT_EQ(clicked, (std::vector<TObject*>{group[0], group[1], group[3], group[0], group[3]}));
}

TEST_F(StdCtrlsTest, GroupBoxKeepsItsCaptionRowFromAlignedControls) {
  auto* group = Place<TGroupBox>(Form, Form, "", 0, 0, 150, 100);
  auto* inner = new TButton(Form);
  inner->SetAlign(alClient);
  inner->SetParent(group);
  int h = DefaultTextMetric(*group->Font()).Height();
  // The client area loses 2 pixels on each side and the caption's height at the top as well: 150 -
  // 2 = 148 and 100 - 2 = 98 are the right and bottom edges.
  EXPECT_EQ(inner->BoundsRect(), (TRect{2, h + 2, 148, 98}));
}

TEST_F(StdCtrlsTest, ComboBoxSelectsNoneForAnIndexOutOfRange) {
  auto* list = Place<TComboBox>(Form, Form, "", 0, 0, 100, 21);
  list->SetItems({"Auto", "Manuell"});
  list->SetItemIndex(1);
  EXPECT_EQ(list->Text(), "Manuell");
  for (int bad : {2, -2, 99}) {
    // Selecting a valid item first in each round shows that the -1 comes from the bad index and
    // not from the round before. With two items, 2 is the first index past the end.
    list->SetItemIndex(1);
    list->SetItemIndex(bad);
    EXPECT_EQ(list->ItemIndex(), -1) << bad;
  }
}

} // namespace
