/*
 * Draws the shared parts of controls straight onto the caller's canvas in system colours and keeps
 * nothing between calls. Edges are one-pixel Frame3D rings that each shrink the caller's rect, so
 * the outer ring has to come first and a fill of rect afterwards covers just the inside. Marks
 * come from character patterns in which a letter picks the colour of a pixel and a dot leaves the
 * pixel alone. Drawing a caption puts the brush style and font colour back; the button face and
 * the check box leave the brush solid in their last fill colour.
 */
#include "platform/vcl/look.h"

namespace {

// The radio circle: o the outer ring, i the inner ring, w the inside.
constexpr const char* RadioPattern[12] = {
    "....oooo....", "..ooiiiioo..", ".oiiwwwwiio.", ".oiwwwwwwio.", "oiwwwwwwwwio", "oiwwwwwwwwio",
    "oiwwwwwwwwio", "oiwwwwwwwwio", ".oiwwwwwwio.", ".oiiwwwwiio.", "..ooiiiioo..", "....oooo....",
};
constexpr const char* RadioDot[4] = {".xx.", "xxxx", "xxxx", ".xx."};
constexpr const char* CheckPattern[7] = {
    "......x", ".....xx", "x...xxx", "xx.xxx.", "xxxxx..", ".xxx...", "..x....",
};

// The row count comes from the array type and each row ends at its terminating zero, so patterns
// of different sizes need no size arguments.
template <size_t N>
void DrawPattern(TCanvas& canvas, int x, int y, const char* const (&rows)[N], char mark,
                 TColor color) {
  for (size_t row = 0; row < N; ++row)
    for (int col = 0; rows[row][col]; ++col)
      if (rows[row][col] == mark)
        canvas.SetPixel(x + col, y + int(row), color);
}

} // namespace

void DrawButtonFace(TCanvas& canvas, TRect& rect, bool pushed) {
  if (pushed) {
    Frame3D(canvas, rect, cl3DDkShadow, clBtnHighlight, 1);
    Frame3D(canvas, rect, clBtnShadow, cl3DLight, 1);
  } else {
    Frame3D(canvas, rect, clBtnHighlight, cl3DDkShadow, 1);
    Frame3D(canvas, rect, cl3DLight, clBtnShadow, 1);
  }
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(clBtnFace);
  canvas.FillRect(rect);
}

void DrawSunkenEdge(TCanvas& canvas, TRect& rect) {
  Frame3D(canvas, rect, clBtnShadow, clBtnHighlight, 1);
  Frame3D(canvas, rect, cl3DDkShadow, cl3DLight, 1);
}

void DrawCheckBoxMark(TCanvas& canvas, int x, int y, bool checked, bool grayed, bool pushed,
                      bool disabled) {
  // The edge takes two pixels on each side, which leaves 9 × 9 inside; the 7 × 7 mark at offset 3
  // therefore has one free pixel around it.
  TRect box = Bounds(x, y, 13, 13);
  DrawSunkenEdge(canvas, box);
  canvas.Brush()->SetStyle(bsSolid);
  canvas.Brush()->SetColor(grayed || pushed || disabled ? clBtnFace : clWindow);
  canvas.FillRect(box);
  if (checked || grayed)
    DrawPattern(canvas, x + 3, y + 3, CheckPattern, 'x',
                grayed || disabled ? clGrayText : clWindowText);
}

void DrawRadioMark(TCanvas& canvas, int x, int y, bool checked, bool grey, bool disabled) {
  for (int row = 0; row < 12; ++row) {
    for (int col = 0; col < 12; ++col) {
      // The diagonal from bottom left to top right splits the rings into a shaded and a lit half:
      // row 0, column 4 gives 4 and is shaded, row 11, column 7 gives 18 and is lit.
      bool upper = row + col < 11;
      TColor color;
      switch (RadioPattern[row][col]) {
      case 'o':
        color = upper ? clBtnShadow : clBtnHighlight;
        break;
      case 'i':
        color = upper ? cl3DDkShadow : cl3DLight;
        break;
      case 'w':
        color = grey || disabled ? clBtnFace : clWindow;
        break;
      default:
        continue;
      }
      canvas.SetPixel(x + col, y + row, color);
    }
  }
  if (checked)
    DrawPattern(canvas, x + 4, y + 4, RadioDot, 'x', disabled ? clGrayText : clWindowText);
}

void DrawCaption(TCanvas& canvas, int x, int y, const std::string& caption, bool enabled) {
  TBrushStyle style = canvas.Brush()->Style();
  canvas.Brush()->SetStyle(bsClear);
  if (enabled) {
    canvas.CaptionOut(x, y, caption);
  } else {
    TColor color = canvas.Font()->Color();
    // The light copy goes first, one pixel down and right, so that the shadow copy drawn over it
    // stays whole and only a light rim shows.
    canvas.Font()->SetColor(clBtnHighlight);
    canvas.CaptionOut(x + 1, y + 1, caption);
    canvas.Font()->SetColor(clBtnShadow);
    canvas.CaptionOut(x, y, caption);
    canvas.Font()->SetColor(color);
  }
  canvas.Brush()->SetStyle(style);
}

void DrawFocusFrame(TCanvas& canvas, const TRect& rect, TColor background) {
  // System colours must become real RGB values before their bits can be flipped; white then gives
  // 0, which is black.
  TColor dot = ColorToRGB(background) ^ 0xFFFFFF;
  for (int x = rect.Left; x < rect.Right; ++x) {
    if ((x - rect.Left) % 2 == 0) {
      canvas.SetPixel(x, rect.Top, dot);
      canvas.SetPixel(x, rect.Bottom - 1, dot);
    }
  }
  for (int y = rect.Top; y < rect.Bottom; ++y) {
    if ((y - rect.Top) % 2 == 0) {
      canvas.SetPixel(rect.Left, y, dot);
      canvas.SetPixel(rect.Right - 1, y, dot);
    }
  }
}

TPoint CaptionExtent(TCanvas& canvas, const std::string& caption) {
  // The hotkey marker is not drawn as a character, so "&Yes" is measured as "Yes".
  std::string shown = StripHotkey(caption);
  return {canvas.TextWidth(shown), canvas.TextHeight(shown)};
}
