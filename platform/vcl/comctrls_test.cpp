#include <gtest/gtest.h>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/design.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

TEST(PageControlTest, PagesAreShownOneAtATime) {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 400, 300);
  form->Show();
  auto* pages = new TPageControl(form);
  pages->SetBounds(6, 5, 300, 200);
  pages->SetParent(form);
  auto* audio = new TTabSheet(form);
  audio->SetCaption("Audio");
  audio->SetPageControl(pages);
  auto* midi = new TTabSheet(form);
  midi->SetCaption("Midi");
  midi->SetPageControl(pages);
  // Adding pages chooses none of them: the active page stays null until SetActivePage. Indexes
  // follow the order of adding, so Midi is 1, and 2 is the first index out of range.
  EXPECT_EQ(pages->ActivePage(), nullptr);
  EXPECT_EQ(midi->PageIndex(), 1);
  EXPECT_THROW(pages->Pages(2), EListError);
  EXPECT_THROW(pages->Pages(-1), EListError);

  pages->SetActivePage(audio);
  EXPECT_TRUE(audio->Visible());
  EXPECT_FALSE(midi->Visible());
  int changes = 0;
  pages->OnChange = [&](TObject*) { ++changes; };
  // A click on the second tab.
  TPoint o = pages->OriginIn(form);
  int x = DefaultTextWidth(*pages->Font(), "Audio") + 12 + 8;
  form->MouseInput(maDown, mbLeft, ssLeft, o.X + x, o.Y + 8);
  EXPECT_EQ(pages->ActivePage(), midi);
  EXPECT_EQ(changes, 1);
  // The click focused the control, which takes Left and Right.
  EXPECT_TRUE(pages->Focused());
  // The first Left goes from Midi to Audio. The second finds no page before it and must neither
  // wrap round nor fire OnChange, so the count goes from 1 to 2 and stays there.
  form->KeyInput(true, VK_LEFT, 1);
  form->KeyInput(true, VK_LEFT, 1);
  EXPECT_EQ(pages->ActivePage(), audio);
  EXPECT_EQ(changes, 2);
  // Freeing the active page leaves no page active; the remaining one does not take its place by
  // itself.
  audio->Free();
  EXPECT_EQ(pages->ActivePage(), nullptr);
  EXPECT_EQ(pages->PageCount(), 1);
  form->Free();
}

// Pages in pages, as a settings dialog nests them: Ctrl+Tab and
// Ctrl+PageDown go to the next page, round, with Shift or PageUp to the one
// before, in the innermost page control that holds the focus. The focus on a
// page that goes moves to the first control of the new one, or to the page
// control where that page has none.
TEST(PageControlTest, CtrlTabAndCtrlPageKeysSwitchTheInnermostPagesWithTheFocus) {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 500, 400);
  form->Show();
  auto* outer = Place<TPageControl>(form, form, "pgMain", 6, 5, 450, 300);
  auto* ok = Place<TButton>(form, form, "btnOk", 10, 320, 75, 25);
  auto page = [form](TPageControl* pages, const char* caption) {
    auto* sheet = new TTabSheet(form);
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
    return sheet;
  };
  auto box = [form](TWinControl* parent) {
    return Place<TCheckBox>(form, parent, "", 10, 10, 100, 17);
  };
  TTabSheet* audio = page(outer, "Audio");
  TTabSheet* midi = page(outer, "Midi");
  TCheckBox* onAudio = box(audio);
  TCheckBox* onMidi = box(midi);
  auto* inner = Place<TPageControl>(form, midi, "pgFilterView", 10, 40, 400, 200);
  TTabSheet* byCommand = page(inner, "Befehl");
  TTabSheet* byChannel = page(inner, "Kanal");
  TTabSheet* matrix = page(inner, "Matrix");
  TCheckBox* onCommand = box(byCommand);
  TCheckBox* onChannel = box(byChannel);
  outer->SetActivePage(midi);
  inner->SetActivePage(byCommand);
  std::vector<std::string> changes;
  // The log takes the caption of the page active at the time of the event, so it shows which page
  // control fired and that ActivePage had already changed by then.
  outer->OnChange = [&](TObject*) { changes.push_back(outer->ActivePage()->Caption()); };
  inner->OnChange = [&](TObject*) { changes.push_back(inner->ActivePage()->Caption()); };

  // The modifier keys travel as flag bits added to the 1; a row with 1 alone sends the key without
  // Ctrl.
  constexpr LPARAM Ctrl = 1 | KF_CTRLDOWN, CtrlShift = Ctrl | KF_SHIFTDOWN;
  // The rows run in order on one form, numbered from 0. In row 0 the focus moves to the check box
  // on Kanal; Matrix in row 1 has no control, so inner takes the focus and keeps it through row 4.
  // Row 5 starts on onMidi, which lies outside inner, so outer switches, from its last page round
  // to Audio. The last two rows change nothing: one key comes without Ctrl, the other while a
  // button outside both page controls has the focus.
  const struct {
    TWinControl* FocusFirst; // nullptr: where the step before left it
    WORD Key;
    LPARAM Flags;
    TTabSheet* Outer;
    TTabSheet* Inner;
    TWinControl* Focus;
    const char* Change; // the page whose OnChange ran, or none
  } steps[] = {
      {onCommand, VK_TAB, Ctrl, midi, byChannel, onChannel, "Kanal"},
      {nullptr, VK_NEXT, Ctrl, midi, matrix, inner, "Matrix"},
      {nullptr, VK_TAB, Ctrl, midi, byCommand, inner, "Befehl"},
      {nullptr, VK_TAB, CtrlShift, midi, matrix, inner, "Matrix"},
      {nullptr, VK_PRIOR, Ctrl, midi, byChannel, inner, "Kanal"},
      {onMidi, VK_TAB, Ctrl, audio, byChannel, onAudio, "Audio"},
      {nullptr, VK_PRIOR, Ctrl, midi, byChannel, onMidi, "Midi"},
      {nullptr, VK_NEXT, 1, midi, byChannel, onMidi, nullptr},
      {ok, VK_TAB, Ctrl, midi, byChannel, ok, nullptr},
  };
  for (const auto& step : steps) {
    if (step.FocusFirst)
      step.FocusFirst->SetFocus();
    changes.clear();
    form->KeyInput(true, step.Key, step.Flags);
    form->KeyInput(false, step.Key, step.Flags);
    SCOPED_TRACE(std::to_string(&step - steps));
    EXPECT_EQ(outer->ActivePage(), step.Outer);
    EXPECT_EQ(inner->ActivePage(), step.Inner);
    EXPECT_EQ(form->ActiveControl(), step.Focus);
    // Comparing the whole list also catches a second event from one key, or one from the wrong
    // page control.
    EXPECT_EQ(changes,
              step.Change ? std::vector<std::string>{step.Change} : std::vector<std::string>{});
  }
  form->Free();
}

// A focused page control is heard as its active page's tab: the tab has
// the focus, and a screen reader hears of it when the control gets the
// focus and when the page changes meanwhile; of the control itself, which
// it does not list, it hears nothing.
TEST(PageControlTest, AScreenReaderHearsTheFocusOnTheActiveTab) {
  // The display's window, which is told what the screen reader hears.
  struct TSpyWindow : TNativeWindow {
    explicit TSpyWindow(std::vector<uint64_t>& heard) : Heard(heard) {}
    void AccessibleChanged(uint64_t id, TAccessibleChange change) override {
      if (change == TAccessibleChange::Focus)
        Heard.push_back(id);
    }
    std::vector<uint64_t>& Heard;
  };
  struct TSpyDesktop : TDesktop {
    std::unique_ptr<TNativeWindow> CreateNativeWindow(HWND, TWindowClient&) override {
      return std::make_unique<TSpyWindow>(Heard);
    }
    std::vector<uint64_t> Heard;
  };
  auto owned = std::make_unique<TSpyDesktop>();
  std::vector<uint64_t>& heard = owned->Heard;
  SetDesktop(std::move(owned));
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 400, 300);
  form->Show();
  auto* box = Place<TCheckBox>(form, form, "", 8, 250, 100, 17);
  auto* pages = Place<TPageControl>(form, form, "", 6, 5, 300, 200);
  auto* first = new TTabSheet(form);
  first->SetCaption("Ansicht nach Befehl");
  first->SetPageControl(pages);
  auto* second = new TTabSheet(form);
  second->SetCaption("Ansicht nach Kanal");
  second->SetPageControl(pages);
  pages->SetActivePage(first);
  box->SetFocus();
  heard.clear();
  pages->SetFocus();
  form->KeyInput(true, VK_RIGHT, 1);
  EXPECT_EQ(heard, (std::vector<uint64_t>{first->AccessibleId(), second->AccessibleId()}));
  TAccessibleNode node;
  ASSERT_TRUE(form->DescribeAccessible(second->AccessibleId(), node));
  EXPECT_TRUE(node.Focused);
  ASSERT_TRUE(form->DescribeAccessible(first->AccessibleId(), node));
  EXPECT_FALSE(node.Focused);
  box->SetFocus();
  ASSERT_TRUE(form->DescribeAccessible(second->AccessibleId(), node));
  EXPECT_FALSE(node.Focused);
  form->Free();
  SetDesktop(nullptr);
}

TEST(ProgressBarTest, PositionStaysInItsRangeAndRepaintsOnlyWhenItMoves) {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 300, 100);
  form->Show();
  auto* bar = new TProgressBar(form);
  bar->SetParent(form);
  bar->SetBounds(12, 32, 253, 16);
  EXPECT_EQ(bar->Min(), 0);
  EXPECT_EQ(bar->Max(), 100);
  EXPECT_EQ(bar->Position(), 0);
  TBitmapCanvas canvas(form->ClientWidth(), form->ClientHeight());
  // Painting empties the update region, so what the next check finds there comes from SetPosition
  // alone.
  form->PaintUpdate(canvas);

  bar->SetPosition(60);
  EXPECT_FALSE(form->UpdateRegion().empty());
  form->PaintUpdate(canvas);
  bar->SetPosition(60);
  EXPECT_TRUE(form->UpdateRegion().empty()) << "no change, no repaint";

  // Positions outside 0 to 100 are clamped, not refused. The last case leaves 40, from where
  // StepIt goes on by 10 to 50 and StepBy(-20) back to 30.
  const struct {
    int Set;
    int Expected;
  } cases[] = {{150, 100}, {-5, 0}, {40, 40}};
  for (const auto& c : cases) {
    bar->SetPosition(c.Set);
    EXPECT_EQ(bar->Position(), c.Expected) << c.Set;
  }
  bar->StepIt();
  EXPECT_EQ(bar->Position(), 50);
  bar->StepBy(-20);
  EXPECT_EQ(bar->Position(), 30);
  bar->SetMin(50);
  EXPECT_EQ(bar->Position(), 50) << "a new range takes the position along";
  // A maximum below the minimum is raised to it, so 10 gives 50 here.
  bar->SetMax(10);
  EXPECT_EQ(bar->Max(), 50);
  // The blocks: two thirds of the bar's height wide.
  EXPECT_EQ(bar->BarRect(), (TRect{2, 2, 251, 14}));
  // BarRect is 12 high (14 - 2), and two thirds of that are 8.
  EXPECT_EQ(bar->BlockWidth(), 8);
  form->Free();
}

// Flat buttons instead of tabs: the pages lie below them without a frame,
// and a click on a button shows its page.
TEST(PageControlTest, FlatButtonsChooseThePages) {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 500, 300);
  form->Show();
  auto* pages = new TPageControl(form);
  pages->SetBounds(8, 16, 407, 196);
  pages->SetParent(form);
  pages->SetStyle(tsFlatButtons);
  std::vector<TTabSheet*> sheets;
  for (const char* caption : {"Ansicht nach Befehl", "Ansicht nach Kanal", "Ansicht als Matrix"}) {
    auto* sheet = new TTabSheet(form);
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
    sheets.push_back(sheet);
  }
  pages->SetActivePage(sheets[0]);
  // The third page is not the active one here, so these checks also require that hidden pages are
  // laid out.
  EXPECT_EQ(sheets[2]->Left(), 0);
  EXPECT_EQ(sheets[2]->Width(), 407);
  EXPECT_GT(sheets[2]->Top(), pages->TabRect(2).Bottom);
  EXPECT_GT(pages->TabRect(2).Left, pages->TabRect(1).Right);
  int changes = 0;
  pages->OnChange = [&](TObject*) { ++changes; };
  TPoint o = pages->OriginIn(form);
  TRect matrix = pages->TabRect(2);
  form->MouseInput(maDown, mbLeft, ssLeft, o.X + matrix.Left + 4, o.Y + matrix.Top + 4);
  form->MouseInput(maUp, mbLeft, 0, o.X + matrix.Left + 4, o.Y + matrix.Top + 4);
  EXPECT_EQ(pages->ActivePage(), sheets[2]);
  EXPECT_TRUE(sheets[2]->Visible());
  EXPECT_FALSE(sheets[0]->Visible());
  EXPECT_EQ(changes, 1);
  // Between two buttons: nothing.
  form->MouseInput(maDown, mbLeft, ssLeft, o.X + matrix.Left - 4, o.Y + matrix.Top + 4);
  EXPECT_EQ(pages->ActivePage(), sheets[2]);
  form->Free();
}

} // namespace
