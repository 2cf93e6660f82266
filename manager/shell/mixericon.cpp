#include "manager/shell/mixericon.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t Clear = 0x00000000;
constexpr uint32_t Board = 0xFF1E7B3C;
constexpr uint32_t BoardEdge = 0xFF0F4A22;
constexpr uint32_t Gold = 0xFFD9A520;
constexpr uint32_t Bracket = 0xFFC0C0C0;
constexpr uint32_t BracketEdge = 0xFF707070;
constexpr uint32_t Jack = 0xFF202020;
constexpr uint32_t Chip = 0xFF181818;
constexpr uint32_t ChipMark = 0xFFE0E0E0;

class TPainter {
public:
  explicit TPainter(int size) : Image{size, std::vector<uint32_t>(size_t(size * size), Clear)} {}

  // A rectangle in fractions of the size, with an optional outline.
  void Rect(double x0, double y0, double x1, double y1, uint32_t fill, uint32_t edge = 0) {
    // The right and bottom edges are exclusive, so shapes that share a fraction do not overlap: at
    // 32 pixels 0.19 rounds to 6, the bracket ends at column 5 and the board starts at column 6.
    int l = Px(x0), t = Px(y0), r = Px(x1) - 1, b = Px(y1) - 1;
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x)
        Set(x, y, edge && (x == l || x == r || y == t || y == b) ? edge : fill);
  }

  void Disc(double cx, double cy, double radius, uint32_t colour) {
    double x0 = cx * Image.Size, y0 = cy * Image.Size, r = radius * Image.Size;
    // Only the pixels around the disc can lie in it: a pixel centre more
    // than the radius away in x or y is further than that in all.
    int left = std::max(0, int(std::floor(x0 - r)) - 1);
    int right = std::min(Image.Size - 1, int(std::ceil(x0 + r)) + 1);
    int top = std::max(0, int(std::floor(y0 - r)) - 1);
    int bottom = std::min(Image.Size - 1, int(std::ceil(y0 + r)) + 1);
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x)
        if (std::hypot(x + 0.5 - x0, y + 0.5 - y0) <= r)
          Set(x, y, colour);
  }

  TIconImage Image;

private:
  int Px(double f) const { return int(std::lround(f * Image.Size)); }
  void Set(int x, int y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < Image.Size && y < Image.Size)
      Image.Pixels[size_t(y * Image.Size + x)] = colour;
  }
};

TIconImage Draw(int size) {
  TPainter p(size);
  // The board with its contact fingers.
  p.Rect(0.19, 0.19, 0.97, 0.78, Board, BoardEdge);
  // Five fingers, at 0.38, 0.505, 0.63, 0.755 and 0.88; each is two pixels wide at size 32 and one
  // at 16.
  for (double x = 0.38; x < 0.9; x += 4.0 / 32)
    p.Rect(x, 0.78, x + 2.0 / 32, 0.88, Gold);
  // The converter chip.
  p.Rect(0.47, 0.34, 0.78, 0.6, Chip);
  p.Rect(0.5, 0.38, 0.5 + 2.0 / 32, 0.38 + 2.0 / 32, ChipMark);
  // The slot bracket with the four analog jacks.
  p.Rect(0.03, 0.06, 0.19, 0.94, Bracket, BracketEdge);
  for (double y : {0.22, 0.38, 0.54, 0.7}) {
    // At 16 pixels the smaller radius is 0.56 of a pixel, which leaves one dark pixel per jack.
    p.Disc(0.11, y, size >= 32 ? 0.06 : 0.035, Jack);
    if (size >= 32)
      p.Disc(0.11, y, 0.02, BracketEdge);
  }
  return p.Image;
}

} // namespace

std::vector<TIconImage> MixerIconImages() {
  return {Draw(32), Draw(16)};
}

TIconImage MixerIconImage(int size) {
  return Draw(size);
}
