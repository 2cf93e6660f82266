// The remover's window as the display draws it, in the middle of a run.
#include <gtest/gtest.h>

#include "platform/display/qt/render.h"
#include "remover/mainf.h"

namespace {

constexpr uint32_t Navy = 0xFF000080, Face = 0xFFC0C0C0, Shadow = 0xFF808080, White = 0xFFFFFFFF;

TEST(RemoverWindowRender, TheProgressBarShowsSixtyPercentInBlocks) {
  TfrmMain* form = TForm::Create<TfrmMain>(nullptr);
  EXPECT_EQ(form->Caption(), "Tarvo 4 MidiRemover");
  EXPECT_EQ(form->ClientWidth(), 275);
  EXPECT_EQ(form->ClientHeight(), 87);
  form->ProgressBar->SetPosition(60);
  form->lbAction->SetCaption("Deleting common driver files ... ");
  TRenderedImage image = RenderForm(*form);
  TRect client = form->ClientBounds();
  TPoint o = form->ProgressBar->OriginIn(form);
  auto at = [&](int x, int y) { return image.Pixel(client.Left + o.X + x, client.Top + o.Y + y); };

  // The thin sunken edge, then blocks two thirds of the inside high wide
  // with gaps of two, up to 60 % of the inside; the rest is empty.
  EXPECT_EQ(at(0, 0), Shadow);
  EXPECT_EQ(at(252, 15), White);
  const TRect bar = form->ProgressBar->BarRect();
  int step = form->ProgressBar->BlockWidth() + TProgressBar::BlockGap;
  int filled = bar.Width() * 60 / 100;
  int y = bar.Top + bar.Height() / 2;
  int blocks = 0;
  for (int x = bar.Left; x < bar.Left + filled; x += step, ++blocks) {
    EXPECT_EQ(at(x + 1, y), Navy) << x;
    EXPECT_EQ(at(x + step - 1, y), Face) << "the gap after " << x;
  }
  EXPECT_EQ(blocks, 15);
  EXPECT_EQ(at(bar.Left + blocks * step + 2, y), Face);
  EXPECT_EQ(at(bar.Right - 2, y), Face);

  // The action text is drawn below the bar.
  TPoint a = form->lbAction->OriginIn(form);
  int dark = 0;
  for (int yy = 0; yy < 13; ++yy)
    for (int xx = 0; xx < 160; ++xx)
      dark += image.Pixel(client.Left + a.X + xx, client.Top + a.Y + yy) == 0xFF000000;
  EXPECT_GT(dark, 50);
  form->Free();
}

} // namespace
