// The message box's window: its layout and what answers it.
#include "platform/vcl/msgbox.h"

#include <gtest/gtest.h>

#include "platform/user/msgloop.h"

namespace {

// One button set with the layout it must give: Captions in the order shown, Default and Cancel as
// the answers (ModalResult) of the buttons expected to hold those roles.
struct TLayoutCase {
  UINT Flags;
  std::vector<std::string> Captions;
  int Default;
  int Cancel; // 0 when Esc answers nothing
  bool Icon;
};

class MessageBoxLayoutTest : public ::testing::TestWithParam<TLayoutCase> {};

// The buttons of the flags stand in one row, centred under the text and
// the icon; the default one is focused, and Esc has the button it needs.
// It is an alert to a screen reader, which reads its text.
TEST_P(MessageBoxLayoutTest, ButtonsOfTheFlagsUnderTextAndIcon) {
  const TLayoutCase& c = GetParam();
  // The text has a single CR LF, so two lines are expected below, one per sentence; a third would
  // mean that CR and LF were counted as separate breaks or that a sentence was wrapped.
  TMessageBoxForm box("Erste Zeile.\r\nZweite, etwas längere Zeile.", "Fehler", c.Flags);
  EXPECT_EQ(box.Caption(), "Fehler");
  EXPECT_EQ(box.Icon() != nullptr, c.Icon);
  ASSERT_EQ(box.Text()->Lines().size(), 2u);
  ASSERT_EQ(box.Buttons().size(), c.Captions.size());
  int textBottom = box.Text()->Top() + box.Text()->Height();
  // Without an icon this is 0, so that the maximum taken below is the bottom of the text.
  int iconBottom = box.Icon() ? box.Icon()->Top() + box.Icon()->Height() : 0;
  TButton* first = box.Buttons().front();
  TButton* last = box.Buttons().back();
  // Left and right margins may differ by one pixel, because an odd remainder cannot be halved: a
  // row of 200 in a client width of 301 leaves 50 and 51.
  EXPECT_NEAR(first->Left(), box.ClientWidth() - (last->Left() + last->Width()), 1);
  EXPECT_GT(first->Top(), std::max(textBottom, iconBottom));
  EXPECT_LE(last->Top() + last->Height(), box.ClientHeight());
  EXPECT_LE(box.Text()->Left() + box.Text()->Width(), box.ClientWidth());
  if (box.Icon()) {
    EXPECT_GE(box.Text()->Left(), box.Icon()->Left() + box.Icon()->Width());
  }
  // Stays 0 when no button has Cancel set, which is what the cases with Cancel 0 expect; the
  // answers themselves start at IDOK, which is 1.
  int cancel = 0;
  for (size_t i = 0; i < box.Buttons().size(); ++i) {
    TButton* b = box.Buttons()[i];
    EXPECT_EQ(b->Caption(), c.Captions[i]);
    EXPECT_EQ(b->Top(), first->Top());
    EXPECT_EQ(b->Default(), b->ModalResult() == c.Default);
    if (b->Cancel())
      cancel = b->ModalResult();
  }
  EXPECT_EQ(cancel, c.Cancel);
  ASSERT_NE(box.ActiveControl(), nullptr);
  // The cast relies on the focused control being one of the buttons.
  EXPECT_EQ(static_cast<TButton*>(box.ActiveControl())->ModalResult(), c.Default);
  // A screen reader reads an alert and its text, line ends and all.
  EXPECT_EQ(box.AccessibleWindowRole(), TAccessibleWindowRole::Alert);
  TAccessibleNode text;
  ASSERT_TRUE(box.DescribeAccessible(box.Text()->AccessibleId(), text));
  EXPECT_EQ(text.Role, TAccessibleRole::Label);
  // The CR LF of the source text reaches the screen reader as a single LF.
  EXPECT_EQ(text.Name, "Erste Zeile.\nZweite, etwas längere Zeile.");
}

// Covers the six button sets. Those with MB_DEFBUTTON2 or MB_DEFBUTTON3 expect the second or third
// caption's answer as the default, the others the first one's.
INSTANTIATE_TEST_SUITE_P(
    Flags, MessageBoxLayoutTest,
    ::testing::Values(TLayoutCase{MB_OK, {"OK"}, IDOK, IDOK, false},
                      TLayoutCase{MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
                                  {"OK", "Cancel"},
                                  IDCANCEL,
                                  IDCANCEL,
                                  true},
                      TLayoutCase{MB_YESNO | MB_ICONEXCLAMATION, {"&Yes", "&No"}, IDYES, 0, true},
                      TLayoutCase{MB_YESNOCANCEL | MB_ICONASTERISK | MB_DEFBUTTON3,
                                  {"&Yes", "&No", "Cancel"},
                                  IDCANCEL,
                                  IDCANCEL,
                                  true},
                      TLayoutCase{MB_ABORTRETRYIGNORE | MB_ICONHAND | MB_DEFBUTTON2,
                                  {"&Abort", "&Retry", "&Ignore"},
                                  IDRETRY,
                                  0,
                                  true},
                      TLayoutCase{MB_RETRYCANCEL, {"&Retry", "Cancel"}, IDRETRY, IDCANCEL, false}));

TEST(MessageLinesTest, BreaksAtLineEndsAndWrapsAtBlanks) {
  TFont font;
  EXPECT_EQ(MessageLines("a\r\nb\nc\rd", font, 500),
            (std::vector<std::string>{"a", "b", "c", "d"}));
  // Two breaks in a row keep the empty line between them.
  EXPECT_EQ(MessageLines("a\r\n\r\nb", font, 500), (std::vector<std::string>{"a", "", "b"}));
  std::string words = "eins zwei drei vier fuenf sechs sieben acht neun zehn";
  std::vector<std::string> wrapped = MessageLines(words, font, 60);
  EXPECT_GT(wrapped.size(), 2u);
  // Joining the lines with one blank each must restore the input, so wrapping may replace a blank
  // with a break but neither lose nor repeat a word.
  std::string joined;
  for (const std::string& line : wrapped) {
    EXPECT_LE(DefaultTextWidth(font, line), 60) << line;
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, words);
  // A word wider than the box stays whole.
  EXPECT_EQ(MessageLines("Donaudampfschifffahrt", font, 20).size(), 1u);
}

// A message to post to the box. LParam defaults to 1, the repeat count of a single key press.
struct TKeys {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam = 1;
};

// The messages posted to a box with these flags and what Execute must then return; 99 stands for a
// box that the input left open.
struct TAnswerCase {
  UINT Flags;
  std::vector<TKeys> Input;
  int Answer;
};

class MessageBoxAnswerTest : public ::testing::TestWithParam<TAnswerCase> {};

// The keyboard and the close button answer the box as on Windows; what a
// box cannot answer (Esc or closing without Cancel) leaves it open.
TEST_P(MessageBoxAnswerTest, KeysAndCloseButtonAnswer) {
  const TAnswerCase& c = GetParam();
  auto* box = new TMessageBoxForm("Weiter?", "Frage", c.Flags);
  // Differs from the answers of the buttons, so a box that nothing answered cannot be mistaken for
  // one that was.
  constexpr int Unanswered = 99;
  box->SetMessageHandler(WM_USER, [box](TMessage&) { box->SetModalResult(Unanswered); });
  // The window must exist before anything can be posted to it, and the posting must come before
  // Execute, which returns only once the box is answered.
  box->HandleNeeded();
  for (const TKeys& k : c.Input)
    PostMessageA(box->Handle(), k.Msg, k.WParam, k.LParam);
  // Queued behind the input: if none of it answers the box, this message ends Execute with 99
  // instead of leaving the test waiting for ever.
  PostMessageA(box->Handle(), WM_USER, 0, 0);
  EXPECT_EQ(box->Execute(), c.Answer);
  box->Free();
}

// Space needs both halves, since the case that uses it expects the answer after press and release.
const TKeys Enter{WM_KEYDOWN, VK_RETURN}, Esc{WM_KEYDOWN, VK_ESCAPE}, Tab{WM_KEYDOWN, VK_TAB},
    SpaceDown{WM_KEYDOWN, VK_SPACE}, SpaceUp{WM_KEYUP, VK_SPACE},
    CloseButton{WM_SYSCOMMAND, SC_CLOSE, 0};

INSTANTIATE_TEST_SUITE_P(
    Input, MessageBoxAnswerTest,
    ::testing::Values(TAnswerCase{MB_OK, {Esc}, IDOK}, TAnswerCase{MB_OK, {CloseButton}, IDOK},
                      TAnswerCase{MB_OKCANCEL, {Esc}, IDCANCEL},
                      TAnswerCase{MB_OKCANCEL, {CloseButton}, IDCANCEL},
                      TAnswerCase{MB_YESNO | MB_DEFBUTTON2, {Enter}, IDNO},
                      TAnswerCase{MB_YESNO, {CloseButton, Esc, Enter}, IDYES},
                      TAnswerCase{MB_YESNO, {Esc}, 99},
                      TAnswerCase{MB_YESNOCANCEL, {Tab, Enter}, IDNO},
                      TAnswerCase{MB_YESNOCANCEL, {{WM_SYSKEYDOWN, 'N', 1 | KF_ALTDOWN}}, IDNO},
                      TAnswerCase{MB_ABORTRETRYIGNORE, {{WM_KEYDOWN, 'I'}}, IDIGNORE},
                      TAnswerCase{MB_RETRYCANCEL, {Tab, SpaceDown, SpaceUp}, IDCANCEL}));

} // namespace
