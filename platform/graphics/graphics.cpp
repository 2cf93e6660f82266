/*
 * Draws and measures without a window system: colours, fonts, pens and brushes that report their
 * changes, text widths from built-in tables, caption hotkeys, and a canvas. The canvas breaks its
 * shapes down into rectangles for Fill, which shifts them by the origin, cuts them to the clip and
 * passes them to DoFillRect in device coordinates. Text and images reach DoText and DoImage
 * shifted but not cut, so those have to heed the clip themselves. Save and Restore keep origin and
 * clip together on a stack. TBitmapCanvas ends the path in an array of pixels and a list of the
 * texts drawn.
 */
#include "platform/graphics/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace {

// The standard Windows 95 scheme, by system colour index, as $00BBGGRR.
constexpr TColor SystemColors[] = {
    0xC0C0C0, // scroll bar
    0x808000, // desktop
    0x800000, // active caption
    0x808080, // inactive caption
    0xC0C0C0, // menu
    0xFFFFFF, // window
    0x000000, // window frame
    0x000000, // menu text
    0x000000, // window text
    0xFFFFFF, // caption text
    0xC0C0C0, // active border
    0xC0C0C0, // inactive border
    0x808080, // application workspace
    0x800000, // highlight
    0xFFFFFF, // highlight text
    0xC0C0C0, // button face
    0x808080, // button shadow
    0x808080, // grey text
    0x000000, // button text
    0xC0C0C0, // inactive caption text
    0xFFFFFF, // button highlight
    0x000000, // 3-D dark shadow
    0xC0C0C0, // 3-D light
    0x000000, // tool tip text
    0xE1FFFF, // tool tip background
};

// Advance widths of the sans-serif face in 1/2048 em for the characters 32
// to 255, regular and bold. The face is metric-compatible with the one the
// designs name, so texts measure as they did.
constexpr uint16_t RegularWidths[224] = {
    569,  569,  727,  1139, 1139, 1821, 1366, 391,  682,  682,  797,  1196, 569,  682,  569,  569,
    1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 569,  569,  1196, 1196, 1196, 1139,
    2079, 1366, 1366, 1479, 1479, 1366, 1251, 1593, 1479, 569,  1024, 1366, 1139, 1706, 1479, 1593,
    1366, 1593, 1479, 1366, 1251, 1479, 1366, 1933, 1366, 1366, 1251, 569,  569,  569,  961,  1139,
    682,  1139, 1139, 1024, 1139, 1139, 569,  1139, 1139, 455,  455,  1024, 455,  1706, 1139, 1139,
    1139, 1139, 682,  1024, 569,  1139, 1024, 1479, 1024, 1024, 1024, 684,  532,  684,  1196, 748,
    748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,
    748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,
    569,  682,  1139, 1139, 1139, 1139, 532,  1139, 682,  1509, 758,  1139, 1196, 682,  1509, 1131,
    819,  1124, 682,  682,  682,  1180, 1100, 569,  682,  682,  748,  1139, 1708, 1708, 1708, 1251,
    1366, 1366, 1366, 1366, 1366, 1366, 2048, 1479, 1366, 1366, 1366, 1366, 569,  569,  569,  569,
    1479, 1479, 1593, 1593, 1593, 1593, 1593, 1196, 1593, 1479, 1479, 1479, 1479, 1366, 1366, 1251,
    1139, 1139, 1139, 1139, 1139, 1139, 1821, 1024, 1139, 1139, 1139, 1139, 569,  569,  569,  569,
    1139, 1139, 1139, 1139, 1139, 1139, 1139, 1124, 1251, 1139, 1139, 1139, 1139, 1024, 1139, 1024,
};
constexpr uint16_t BoldWidths[224] = {
    569,  682,  971,  1139, 1139, 1821, 1479, 487,  682,  682,  797,  1196, 569,  682,  569,  569,
    1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 682,  682,  1196, 1196, 1196, 1251,
    1997, 1479, 1479, 1479, 1479, 1366, 1251, 1593, 1479, 569,  1139, 1479, 1251, 1706, 1479, 1593,
    1366, 1593, 1479, 1366, 1251, 1479, 1366, 1933, 1366, 1366, 1251, 682,  569,  682,  1196, 1139,
    682,  1139, 1251, 1139, 1251, 1139, 682,  1251, 1251, 569,  569,  1139, 569,  1821, 1251, 1251,
    1251, 1251, 797,  1139, 682,  1251, 1139, 1593, 1139, 1139, 1024, 797,  573,  797,  1196, 748,
    748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,
    748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,  748,
    569,  682,  1139, 1139, 1139, 1139, 573,  1139, 682,  1509, 758,  1139, 1196, 682,  1509, 1131,
    819,  1124, 682,  682,  682,  1180, 1139, 569,  682,  682,  748,  1139, 1708, 1708, 1708, 1251,
    1479, 1479, 1479, 1479, 1479, 1479, 2048, 1479, 1366, 1366, 1366, 1366, 569,  569,  569,  569,
    1479, 1479, 1593, 1593, 1593, 1593, 1593, 1196, 1593, 1479, 1479, 1479, 1479, 1366, 1366, 1251,
    1139, 1139, 1139, 1139, 1139, 1139, 1821, 1139, 1139, 1139, 1139, 1139, 569,  569,  569,  569,
    1251, 1251, 1251, 1251, 1251, 1251, 1251, 1124, 1251, 1251, 1251, 1251, 1251, 1139, 1251, 1139,
};
// The em and the face's ascent and descent in the units of the tables; ascent and descent together
// make 2288 units, somewhat more than the em.
constexpr int UnitsPerEm = 2048;
constexpr int FaceAscent = 1854;
constexpr int FaceDescent = 434;

// The em size in pixels of a font height (see TFont).
double EmPixels(int height) {
  // A negative height is the em size itself. A positive one is the height of the whole line,
  // ascent and descent included, so 16 gives 16 * 2048 / 2288, about 14.3 pixels. Zero stands for
  // an em of 11 pixels.
  if (height < 0)
    return -height;
  if (height > 0)
    return double(height) * UnitsPerEm / (FaceAscent + FaceDescent);
  return 11;
}

// The next character of UTF-8 text; a byte that starts no valid sequence
// stands for itself.
uint32_t NextChar(std::string_view text, size_t& i) {
  // The caller makes sure that i lies within the text. Each path moves i on by at least one byte,
  // so loops over damaged text still end.
  uint8_t b = uint8_t(text[i]);
  // How many bytes follow the first one. 0xC0, 0xC1 and 0xF5 upwards begin no valid UTF-8, so they
  // count as single bytes, as do ASCII and stray continuation bytes.
  int extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
  // A sequence cut off by the end of the text is taken byte by byte too, which keeps the reads
  // below inside the text.
  if (extra == 0 || i + extra >= text.size()) {
    ++i;
    return b;
  }
  // The mask keeps the payload of the first byte: 5, 4 or 3 bits for 1, 2 or 3 following bytes.
  // For C3 A9 that is 3, and (3 << 6) | 0x29 gives 0xE9.
  uint32_t c = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    uint8_t next = uint8_t(text[i + k]);
    // Just the first byte is used up here, so the byte that broke the sequence is read again as
    // the start of the next character.
    if ((next & 0xC0) != 0x80) {
      ++i;
      return b;
    }
    c = (c << 6) | (next & 0x3F);
  }
  i += size_t(extra) + 1;
  return c;
}

} // namespace

TRect TRect::Intersect(const TRect& r) const {
  TRect x{std::max(Left, r.Left), std::max(Top, r.Top), std::min(Right, r.Right),
          std::min(Bottom, r.Bottom)};
  // Every empty result becomes the same zero rectangle, so two empty clips compare equal wherever
  // they came from.
  if (x.IsEmpty())
    return {};
  return x;
}

TRect TRect::Union(const TRect& r) const {
  // An empty rectangle adds nothing; its coordinates would otherwise stretch the result towards a
  // place that covers no pixels.
  if (IsEmpty())
    return r;
  if (r.IsEmpty())
    return *this;
  return {std::min(Left, r.Left), std::min(Top, r.Top), std::max(Right, r.Right),
          std::max(Bottom, r.Bottom)};
}

// Computes a * b / c with the product in 64 bits, rounded to the nearest whole number and halves
// away from zero. The rounding is done on absolute values and the sign put back last: for -7, 1, 2
// it is (7 + 1) / 2 = 4, so -4. A zero divisor gives -1.
int MulDiv(int a, int b, int c) {
  if (c == 0)
    return -1;
  long long p = (long long)a * b;
  long long q = (std::llabs(p) + std::llabs((long long)c) / 2) / std::llabs((long long)c);
  return int((p < 0) != (c < 0) ? -q : q);
}

TColor ColorToRGB(TColor color) {
  // A negative value names a system colour by its low byte: index 15 is the button face, 0xC0C0C0.
  // An index past the table gives black.
  if (color < 0) {
    size_t index = size_t(color & 0xFF);
    return index < std::size(SystemColors) ? SystemColors[index] : clBlack;
  }
  return color & 0xFFFFFF;
}

// The setters call this after storing a value that differs from the old one, so the handler sees
// the new state, and setting the same value again from the handler does not call it once more.
void TGraphicsObject::Changed() {
  if (OnChange)
    OnChange(this);
}

void TFont::SetName(const std::string& value) {
  if (value == FName)
    return;
  FName = value;
  Changed();
}

void TFont::SetHeight(int value) {
  if (value == FHeight)
    return;
  FHeight = value;
  Changed();
}

void TFont::SetStyle(TFontStyles value) {
  if (value == FStyle)
    return;
  FStyle = value;
  Changed();
}

void TFont::SetColor(TColor value) {
  if (value == FColor)
    return;
  FColor = value;
  Changed();
}

// Copies all fields before the one call of Changed, so a listener hears once and never sees half
// of each font. The source's OnChange is not taken over.
void TFont::Assign(const TFont& source) {
  if (SameAs(source))
    return;
  FName = source.FName;
  FHeight = source.FHeight;
  FStyle = source.FStyle;
  FColor = source.FColor;
  Changed();
}

void TPen::SetColor(TColor value) {
  if (value == FColor)
    return;
  FColor = value;
  Changed();
}

void TPen::SetWidth(int value) {
  if (value == FWidth)
    return;
  FWidth = value;
  Changed();
}

void TPen::SetStyle(TPenStyle value) {
  if (value == FStyle)
    return;
  FStyle = value;
  Changed();
}

void TPen::Assign(const TPen& source) {
  if (FColor == source.FColor && FWidth == source.FWidth && FStyle == source.FStyle)
    return;
  FColor = source.FColor;
  FWidth = source.FWidth;
  FStyle = source.FStyle;
  Changed();
}

void TBrush::SetColor(TColor value) {
  if (value == FColor)
    return;
  FColor = value;
  Changed();
}

void TBrush::SetStyle(TBrushStyle value) {
  if (value == FStyle)
    return;
  FStyle = value;
  Changed();
}

void TBrush::Assign(const TBrush& source) {
  if (FColor == source.FColor && FStyle == source.FStyle)
    return;
  FColor = source.FColor;
  FStyle = source.FStyle;
  Changed();
}

int DefaultTextWidth(const TFont& font, std::string_view text) {
  const uint16_t* widths = (font.Style() & fsBold) ? BoldWidths : RegularWidths;
  // Widths are added up in font units and rounded once at the end, so rounding errors do not pile
  // up. "AB" in the regular face at height -11 is 2732 * 11 / 2048, rounded to 15 pixels, where
  // two letters rounded singly would make 14.
  long long units = 0;
  for (size_t i = 0; i < text.size();) {
    uint32_t c = NextChar(text, i);
    // Control characters take no room; characters beyond the tables count as wide as a digit.
    units += c >= 32 && c < 256 ? widths[c - 32] : c < 32 ? 0 : 1139;
  }
  return int(std::lround(double(units) * EmPixels(font.Height()) / UnitsPerEm));
}

TTextMetric DefaultTextMetric(const TFont& font) {
  double em = EmPixels(font.Height());
  // Ascent and descent are rounded separately. Height 16 gives 13 and 3, which is 16 again; height
  // -11 gives 10 and 2.
  return {int(std::lround(em * FaceAscent / UnitsPerEm)),
          int(std::lround(em * FaceDescent / UnitsPerEm))};
}

// Drops each "&" that marks a hotkey and keeps the character after it, even if that is another
// "&", so "Save && &Exit" becomes "Save & Exit". A lone "&" at the end vanishes.
std::string StripHotkey(std::string_view caption) {
  std::string shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size())
      ++i;
    else if (caption[i] == '&')
      continue;
    shown += caption[i];
  }
  return shown;
}

std::string CaptionName(std::string_view caption) {
  std::string name = StripHotkey(caption);
  size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos)
    return "";
  // A character other than a space has been found by now, so the search from the end finds one as
  // well.
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

char32_t UpperChar(char32_t c) {
  // In Latin-1 the capitals lie 0x20 below the small letters. 0xF7 is the division sign, no
  // letter, and the capital of 0xFF lies outside Latin-1, at 0x178. Other characters come back
  // unchanged.
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
    return c - 0x20;
  if (c == 0xFF)
    return 0x178;
  return c;
}

// Finds the character after the first single "&", in upper case so that keys can be compared
// without regard to case. Pairs "&&" are stepped over as CaptionOut does; the two must agree, or
// the underlined letter would not be the one that works. Without a hotkey the result is 0.
char32_t HotkeyChar(std::string_view caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&')
      continue;
    if (caption[i + 1] != '&') {
      size_t at = i + 1;
      return UpperChar(NextChar(caption, at));
    }
    ++i;
  }
  return 0;
}

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

// Takes device coordinates, whatever the origin, and replaces the clip instead of narrowing it.
// States already saved keep their own clip, which a later Restore brings back.
void TCanvas::SetDeviceClip(const TRect& r) {
  FClip = r;
  ClipChanged();
}

// Saves origin and clip alone; pen, brush, font and pen position keep their changes through
// Restore.
void TCanvas::Save() {
  FStates.emplace_back(FOrigin, FClip);
}

void TCanvas::Restore() {
  if (FStates.empty())
    return;
  FOrigin = FStates.back().first;
  // Compared before the clip is overwritten, and reported after the stack is popped, so
  // ClipChanged runs with the restored state complete.
  bool clipChanged = !(FClip == FStates.back().second);
  FClip = FStates.back().second;
  FStates.pop_back();
  if (clipChanged)
    ClipChanged();
}

void TCanvas::Translate(int dx, int dy) {
  FOrigin.X += dx;
  FOrigin.Y += dy;
}

// Takes the rectangle in current coordinates, relative to the origin. The clip can shrink here but
// not grow; Restore or SetDeviceClip widens it again.
void TCanvas::IntersectClip(const TRect& r) {
  TRect clip = FClip.Intersect(r.Offset(FOrigin.X, FOrigin.Y));
  if (clip == FClip)
    return;
  FClip = clip;
  ClipChanged();
}

void TCanvas::Fill(TRect r, TColor color) {
  // Shifted first, because the clip is in device coordinates. System colours are resolved in the
  // same step, so DoFillRect gets plain RGB and a rectangle that is not empty.
  r = r.Offset(FOrigin.X, FOrigin.Y).Intersect(FClip);
  if (!r.IsEmpty())
    DoFillRect(r, ColorToRGB(color));
}

void TCanvas::FillRect(const TRect& r) {
  if (FBrush.Style() != bsClear)
    Fill(r, FBrush.Color());
}

// Draws a frame one pixel wide in the brush's colour, whatever the brush's style. The sides leave
// out the top and bottom rows, which already hold the corners.
void TCanvas::FrameRect(const TRect& r) {
  if (r.IsEmpty())
    return;
  TColor c = FBrush.Color();
  Fill({r.Left, r.Top, r.Right, r.Top + 1}, c);
  Fill({r.Left, r.Bottom - 1, r.Right, r.Bottom}, c);
  Fill({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, c);
  Fill({r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}, c);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  TRect r{x1, y1, x2, y2};
  if (r.IsEmpty())
    return;
  // A pen of width 0 still draws one pixel. The brush fills what lies inside the outline, so the
  // two do not overlap.
  int w = FPen.Style() == psClear ? 0 : std::max(1, FPen.Width());
  if (FBrush.Style() != bsClear)
    Fill(r.Inflate(-w, -w), FBrush.Color());
  // Each round draws a ring one pixel further in. With a pen of 3, a 5 by 5 rectangle gets rings
  // of 5, 3 and 1 pixels and is all outline; a thicker pen stops once nothing is left.
  for (int i = 0; i < w; ++i) {
    TRect f = r.Inflate(-i, -i);
    if (f.IsEmpty())
      break;
    TColor c = FPen.Color();
    Fill({f.Left, f.Top, f.Right, f.Top + 1}, c);
    Fill({f.Left, f.Bottom - 1, f.Right, f.Bottom}, c);
    Fill({f.Left, f.Top + 1, f.Left + 1, f.Bottom - 1}, c);
    Fill({f.Right - 1, f.Top + 1, f.Right, f.Bottom - 1}, c);
  }
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  int w = x2 - x1, h = y2 - y1;
  if (w <= 0 || h <= 0)
    return;
  // Each row's span of the ellipse inscribed in the rectangle, measured at
  // the row's centre.
  double a = w / 2.0, b = h / 2.0;
  std::vector<std::pair<int, int>> spans(static_cast<size_t>(h));
  for (int row = 0; row < h; ++row) {
    // The row's centre scaled to between -1 and 1. For a 4 by 4 ellipse the first row gives -0.75
    // and the span 1 to 3, the second -0.25 and the span 0 to 4.
    double dy = (row + 0.5 - b) / b;
    double half = a * std::sqrt(std::max(0.0, 1 - dy * dy));
    int left = int(std::lround(a - half)), right = int(std::lround(a + half));
    // At least one pixel wide, so no row of a narrow ellipse goes missing.
    spans[size_t(row)] = {x1 + left, x1 + std::max(right, left + 1)};
  }
  bool pen = FPen.Style() != psClear;
  for (int row = 0; row < h; ++row) {
    auto [l, r] = spans[size_t(row)];
    if (FBrush.Style() != bsClear)
      Fill({l, y1 + row, r, y1 + row + 1}, FBrush.Color());
    if (!pen)
      continue;
    // The outline reaches across to the neighbouring rows' ends, so that
    // it stays closed where the curve runs flat.
    int innerL = l + 1, innerR = r - 1;
    for (int n : {row - 1, row + 1}) {
      // The first and last rows have no neighbour on one side and are outline from end to end. The
      // crossed limits stay crossed, since the other neighbour can only move them further apart.
      if (n < 0 || n >= h) {
        innerL = r;
        innerR = l;
        continue;
      }
      innerL = std::max(innerL, spans[size_t(n)].first);
      innerR = std::min(innerR, spans[size_t(n)].second);
    }
    if (innerL >= innerR) {
      Fill({l, y1 + row, r, y1 + row + 1}, FPen.Color());
    } else {
      Fill({l, y1 + row, innerL, y1 + row + 1}, FPen.Color());
      Fill({innerR, y1 + row, r, y1 + row + 1}, FPen.Color());
    }
  }
}

void TCanvas::Line(TPoint a, TPoint b, TColor color) {
  if (a.Y == b.Y) {
    // The end point is left out in either direction: from 2 to 5 paints 2, 3 and 4, from 5 to 2
    // paints 5, 4 and 3. A line from a point to itself paints that one pixel.
    Fill({std::min(a.X, b.X + 1), a.Y, std::max(a.X + 1, b.X), a.Y + 1}, color);
    return;
  }
  if (a.X == b.X) {
    Fill({a.X, std::min(a.Y, b.Y + 1), a.X + 1, std::max(a.Y + 1, b.Y)}, color);
    return;
  }
  // Bresenham, without the end point.
  int dx = std::abs(b.X - a.X), sx = a.X < b.X ? 1 : -1;
  int dy = -std::abs(b.Y - a.Y), sy = a.Y < b.Y ? 1 : -1;
  // dy is negative here, so err weighs both axes at once and one loop serves all slopes. From
  // (0,0) to (3,1) it paints (0,0), (1,0) and (2,1).
  int err = dx + dy;
  for (TPoint p = a; !(p == b);) {
    Fill({p.X, p.Y, p.X + 1, p.Y + 1}, color);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      p.X += sx;
    }
    if (e2 <= dx) {
      err += dx;
      p.Y += sy;
    }
  }
}

void TCanvas::LineTo(int x, int y) {
  if (FPen.Style() != psClear)
    Line(FPenPos, {x, y}, FPen.Color());
  // Moves even when the pen is clear, so the next line starts at the right place. That line also
  // paints the end point left out by this one.
  FPenPos = {x, y};
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  Fill({x, y, x + 1, y + 1}, color);
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  // The background covers the measured cell of the text, with x and y as its top left corner; a
  // clear brush leaves what is beneath.
  if (FBrush.Style() != bsClear)
    Fill(Bounds(x, y, TextWidth(text), TextHeight(text)), FBrush.Color());
  if (!FClip.IsEmpty())
    DoText(x + FOrigin.X, y + FOrigin.Y, text, FFont);
}

// Cuts the text and its background to the rectangle. The part of the rectangle outside the text's
// cell is not filled.
void TCanvas::TextRect(const TRect& r, int x, int y, std::string_view text) {
  Save();
  IntersectClip(r);
  TextOut(x, y, text);
  Restore();
}

void TCanvas::CaptionOut(int x, int y, std::string_view caption) {
  std::string shown = StripHotkey(caption);
  TextOut(x, y, shown);
  // The hotkey: the character after the first single "&".
  size_t skipped = 0;
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&')
      continue;
    if (caption[i + 1] == '&') {
      ++i;
      ++skipped;
      continue;
    }
    // Each "&&" before this point became one character in the shown text, so the index moves back
    // by their number. In "A&&B&C" the single "&" is at 4 with one pair skipped, which gives 3,
    // the "C" of "A&BC".
    size_t at = i - skipped;
    size_t end = at;
    // Steps over the whole UTF-8 character, so the line spans a letter of several bytes and substr
    // does not cut it apart.
    NextChar(shown, end);
    int left = TextWidth(std::string_view(shown).substr(0, at));
    int right = TextWidth(std::string_view(shown).substr(0, end));
    int base = y + DoTextMetric(FFont).Ascent + 1;
    Fill({x + left, base, x + right, base + 1}, FFont.Color());
    break;
  }
}

int TCanvas::TextWidth(std::string_view text) {
  return DoTextWidth(FFont, text);
}

int TCanvas::TextHeight(std::string_view) {
  return DoTextMetric(FFont).Height();
}

void TCanvas::DrawImage(int x, int y, int width, int height, const uint32_t* pixels) {
  // An image wholly outside the clip is dropped; one partly inside is passed on whole.
  if (width > 0 && height > 0 &&
      Bounds(x + FOrigin.X, y + FOrigin.Y, width, height).Intersects(FClip))
    DoImage(x + FOrigin.X, y + FOrigin.Y, width, height, pixels);
}

// Paints pixel by pixel without blending: alpha below 128 is left out, the rest is opaque. The
// position already includes the origin, so this calls DoFillRect directly, as Fill would add the
// origin a second time.
void TCanvas::DoImage(int x, int y, int width, int height, const uint32_t* pixels) {
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      uint32_t argb = pixels[size_t(row) * size_t(width) + size_t(col)];
      if ((argb >> 24) < 128)
        continue;
      TRect r = Bounds(x + col, y + row, 1, 1).Intersect(FClip);
      // Swaps red and blue, since TColor has blue in the high byte: 0xFF112233 becomes 0x332211.
      if (!r.IsEmpty())
        DoFillRect(r, TColor(((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF)));
    }
  }
}

int TCanvas::DoTextWidth(const TFont& font, std::string_view text) {
  return DefaultTextWidth(font, text);
}

TTextMetric TCanvas::DoTextMetric(const TFont& font) {
  return DefaultTextMetric(font);
}

// Draws nested one-pixel rings and shrinks the caller's rect with each, so that afterwards it
// holds the space inside the frame. The bottom colour gets the top right and bottom left corners.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
  TColor brush = canvas.Brush()->Color();
  TBrushStyle style = canvas.Brush()->Style();
  // FillRect paints nothing with a clear brush, so the style is made solid here and put back at
  // the end with the colour.
  canvas.Brush()->SetStyle(bsSolid);
  for (int i = 0; i < width && !rect.IsEmpty(); ++i) {
    const TRect& r = rect;
    canvas.Brush()->SetColor(topColor);
    canvas.FillRect({r.Left, r.Top, r.Right - 1, r.Top + 1});
    canvas.FillRect({r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1});
    canvas.Brush()->SetColor(bottomColor);
    canvas.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom});
    canvas.FillRect({r.Left, r.Bottom - 1, r.Right - 1, r.Bottom});
    rect = rect.Inflate(-1, -1);
  }
  canvas.Brush()->SetColor(brush);
  canvas.Brush()->SetStyle(style);
}

// Negative sizes become 0 and give a canvas without pixels. FPixels is sized from FWidth and
// FHeight, so these have to be declared before it in the class.
TBitmapCanvas::TBitmapCanvas(int width, int height, TColor background)
    : FWidth(std::max(0, width)), FHeight(std::max(0, height)),
      FPixels(size_t(FWidth) * size_t(FHeight), ColorToRGB(background)) {
  SetDeviceClip({0, 0, FWidth, FHeight});
}

TColor TBitmapCanvas::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
    return clNone;
  return FPixels[size_t(y) * size_t(FWidth) + size_t(x)];
}

void TBitmapCanvas::DoFillRect(const TRect& r, TColor rgb) {
  // Cut to the bitmap once more, because SetDeviceClip takes any rectangle, even one larger than
  // the bitmap, and the writes below must stay inside the array.
  TRect c = r.Intersect({0, 0, FWidth, FHeight});
  for (int y = c.Top; y < c.Bottom; ++y)
    std::fill_n(FPixels.begin() + std::ptrdiff_t(size_t(y) * size_t(FWidth) + size_t(c.Left)),
                c.Width(), rgb);
}

// Records the text with its position, font, colour and clip, and changes no pixels. The characters
// are copied, as the view need not outlive the call.
void TBitmapCanvas::DoText(int x, int y, std::string_view text, const TFont& font) {
  FTexts.push_back({x, y, std::string(text), font.Name(), font.Height(), font.Style(),
                    ColorToRGB(font.Color()), DeviceClip()});
}
