#include <gtest/gtest.h>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"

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
  midi->Free();
  EXPECT_EQ(pages->ActivePage(), nullptr);
  EXPECT_EQ(pages->PageCount(), 1);
  form->Free();
}

} // namespace
