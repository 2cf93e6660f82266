/*
 * Tests the canvas, font and colour code by drawing on small bitmaps and reading the pixels back.
 * Row turns a stretch of pixels into letters, so a whole edge or clip shows up in one string
 * comparison. The font tests need no canvas: they compare heights, sizes and text measures with
 * fixed numbers. Each test builds its own canvas or font, so none depends on another.
 */
#include <gtest/gtest.h>

#include "platform/graphics/graphics.h"

namespace {

// The pixels of a row as letters: one per colour of the legend, '?' for
// any other.
std::string Row(const TBitmapCanvas& c, int y, int x0, int x1,
                std::initializer_list<std::pair<char, TColor>> legend) {
  // x1 is exclusive, and when two legend entries resolve to the same RGB the later letter wins.
  std::string s;
  for (int x = x0; x < x1; ++x) {
    char ch = '?';
    for (auto [letter, color] : legend)
      if (c.Pixel(x, y) == ColorToRGB(color))
        ch = letter;
    s += ch;
  }
  return s;
}

TEST(GraphicsTest, SystemColoursFollowTheStandardScheme) {
  EXPECT_EQ(ColorToRGB(clBtnFace), clSilver);
  EXPECT_EQ(ColorToRGB(clBtnShadow), clGray);
  EXPECT_EQ(ColorToRGB(clActiveCaption), clNavy);
  EXPECT_EQ(ColorToRGB(clBtnText), clBlack);
  EXPECT_EQ(ColorToRGB(clNavy), 0x800000); // blue in the high byte
  // A plain RGB number passes through unchanged: 14803425 is 0xE1E1E1.
  EXPECT_EQ(ColorToRGB(14803425), 0xE1E1E1);
}

TEST(GraphicsTest, FontSizeAndHeightConvertAt96PixelsPerInch) {
  TFont font;
  EXPECT_EQ(font.Size(), 8);
  font.SetSize(10);
  // Height is minus the size times 96/72: 10 points give 13.33, rounded to -13; back again, 24 *
  // 72/96 is 18.
  EXPECT_EQ(font.Height(), -13);
  font.SetHeight(-24);
  EXPECT_EQ(font.Size(), 18);
  int changes = 0;
  font.OnChange = [&](TObject*) { ++changes; };
  TFont other;
  other.SetName("Arial");
  // The first Assign changes the font and reports it once; the second finds nothing different and
  // stays silent.
  font.Assign(other);
  font.Assign(other);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(font.Name(), "Arial");
}

TEST(GraphicsTest, FramesAndRectanglesKeepToTheirPixels) {
  TBitmapCanvas c(8, 6, clWhite);
  TRect r{1, 1, 7, 5};
  Frame3D(c, r, clWhite, clBlack, 1);
  Frame3D(c, r, clSilver, clGray, 1);
  // Each frame shrinks r by its width on every side: {1,1,7,5} becomes {2,2,6,4}, then {3,3,5,3},
  // which has no height left.
  EXPECT_EQ(r, (TRect{3, 3, 5, 3}));
  auto legend = {std::pair{'w', clWhite}, {'k', clBlack}, {'s', clSilver}, {'g', clGray}};
  // The far corners belong to the bottom-right colour.
  EXPECT_EQ(Row(c, 1, 0, 8, legend), "wwwwwwkw");
  EXPECT_EQ(Row(c, 2, 0, 8, legend), "wwsssgkw");
  EXPECT_EQ(Row(c, 4, 0, 8, legend), "wkkkkkkw");

  TBitmapCanvas d(6, 4, clWhite);
  d.Pen()->SetColor(clBlack);
  d.Brush()->SetColor(clLime);
  // Right and bottom are exclusive, so the pen's border lies on columns 0 and 5 and the brush
  // fills 1 to 4.
  d.Rectangle(0, 0, 6, 4);
  EXPECT_EQ(Row(d, 0, 0, 6, {{'k', clBlack}, {'l', clLime}}), "kkkkkk");
  EXPECT_EQ(Row(d, 1, 0, 6, {{'k', clBlack}, {'l', clLime}}), "kllllk");
}

TEST(GraphicsTest, OriginAndClipNestAndRestore) {
  TBitmapCanvas c(10, 3, clWhite);
  c.Brush()->SetColor(clBlack);
  c.Save();
  c.Translate(2, 0);
  c.IntersectClip({0, 0, 3, 3});
  EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 3, 3}));
  // The clip cuts -5..20 down to 0..3, and the origin moves that to pixels 2 to 4. After Restore,
  // 8 means pixel 8 again.
  c.FillRect({-5, 0, 20, 1});
  c.Restore();
  c.FillRect({8, 0, 9, 1});
  EXPECT_EQ(Row(c, 0, 0, 10, {{'.', clWhite}, {'x', clBlack}}), "..xxx...x.");
}

TEST(GraphicsTest, LinesLeaveOutTheirEndPoint) {
  TBitmapCanvas c(5, 5, clWhite);
  c.MoveTo(0, 0);
  c.LineTo(4, 4);
  c.MoveTo(0, 4);
  // Paints x 0 to 2. Pixel (4,4) stays white in the same row, since the diagonal stopped at (3,3).
  c.LineTo(3, 4);
  auto legend = {std::pair{'.', clWhite}, {'x', clBlack}};
  EXPECT_EQ(Row(c, 3, 0, 5, legend), "...x.");
  EXPECT_EQ(Row(c, 4, 0, 5, legend), "xxx..");
}

TEST(GraphicsTest, CaptionsShowTheirHotkeyUnderlined) {
  for (auto [caption, shown] : {std::pair{"&Fader", "Fader"},
                                {" Immer im &Vordergrund", " Immer im Vordergrund"},
                                {"A&&B", "A&B"},
                                {"End&", "End"}})
    EXPECT_EQ(StripHotkey(caption), shown) << caption;

  TBitmapCanvas c(60, 20, clWhite);
  c.Brush()->SetStyle(bsClear);
  c.Translate(5, 2);
  // "&&" yields a literal "&", and the third "&" marks B as the hotkey.
  c.CaptionOut(0, 0, "A&&&B");
  ASSERT_EQ(c.Texts().size(), 1u);
  EXPECT_EQ(c.Texts()[0].Text, "A&B");
  EXPECT_EQ(c.Texts()[0].X, 5);
  // The line runs under "B", one pixel below the base line.
  int left = 5 + c.TextWidth("A&"), right = 5 + c.TextWidth("A&B");
  int y = 2 + DefaultTextMetric(*c.Font()).Ascent + 1;
  EXPECT_EQ(c.Pixel(left, y), clBlack);
  EXPECT_EQ(c.Pixel(right - 1, y), clBlack);
  EXPECT_EQ(c.Pixel(left - 1, y), clWhite);
}

TEST(GraphicsTest, TextMeasuresFollowTheSansSerifFace) {
  TFont font;
  // A negative height leaves out the internal leading, a positive one is the whole cell: 15 splits
  // into 12 + 3, just as -13 does.
  struct TCase {
    int Height;
    int Ascent, Descent;
  } cases[] = {{-11, 10, 2}, {-13, 12, 3}, {-24, 22, 5}, {15, 12, 3}};
  for (const TCase& c : cases) {
    font.SetHeight(c.Height);
    TTextMetric m = DefaultTextMetric(font);
    EXPECT_EQ(m.Ascent, c.Ascent) << c.Height;
    EXPECT_EQ(m.Descent, c.Descent) << c.Height;
  }
  font.SetHeight(-11);
  EXPECT_EQ(DefaultTextWidth(font, "Sound System"), 72);
  font.SetStyle(fsBold);
  EXPECT_GT(DefaultTextWidth(font, "Sound System"), 72);
  // UTF-8 letters count once; a stray byte stands for itself.
  font.SetStyle(0);
  EXPECT_EQ(DefaultTextWidth(font, "f\xC3\xBCr"), DefaultTextWidth(font, "fur"));
  EXPECT_EQ(DefaultTextWidth(font, "\xFC"), DefaultTextWidth(font, "u"));
}

TEST(GraphicsTest, CircleIsClosedAndFilled) {
  TBitmapCanvas c(12, 12, clWhite);
  c.Brush()->SetColor(clLime);
  c.Ellipse(0, 0, 12, 12);
  for (int i = 0; i < 12; ++i) {
    int left = 0;
    // The scan stops only at a painted pixel, so it relies on the circle reaching all 12 rows. 11
    // - left is the mirrored column.
    while (c.Pixel(left, i) == clWhite)
      ++left;
    EXPECT_EQ(c.Pixel(left, i), clBlack) << "row " << i;
    EXPECT_EQ(c.Pixel(11 - left, i), clBlack) << "row " << i;
  }
  EXPECT_EQ(c.Pixel(6, 6), clLime);
  EXPECT_EQ(c.Pixel(0, 0), clWhite);
}

} // namespace
