#include "platform/display/qt/qtcanvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

#include "platform/win/text.h"

namespace {

// The Symbol face's characters 0x20 to 0xFF in Unicode; 0 where the
// character stays as it is.
constexpr char16_t SymbolChars[224] = {
    0,      0,      0x2200, 0,      0x2203, 0,      0,      0x220B, 0,      0,      0x2217, 0,
    0,      0x2212, 0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0x2245, 0x0391, 0x0392, 0x03A7,
    0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0,
    0x2234, 0,      0x22A5, 0,      0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0,      0,      0,      0x223C, 0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0x20AC, 0x03D2, 0x2032, 0x2264,
    0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9,
    0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3,
    0x23A7, 0x23A8, 0x23A9, 0x23AA, 0,      0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0,
};

// How many device pixels a window pixel takes on what the painter paints:
// the engine's device (a window's backing store, an image) rather than the
// widget a painting is redirected from.
double DeviceScale(QPainter& painter) {
  QPaintEngine* engine = painter.paintEngine();
  QPaintDevice* device = engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
  return device ? device->devicePixelRatioF() : 1.0;
}

QColor QtColor(TColor c) {
  TColor rgb = ColorToRGB(c);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

struct TTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A font as drawn at a scale, built once: the Qt font, its metrics, and the
// widths of the texts measured in it.
struct TFace {
  QFont Font;
  QFontMetrics Metrics;
  std::unordered_map<std::string, int, TTextHash, std::equal_to<>> Widths;
  // The texts wider than their place, with the face set closer for each.
  std::unordered_map<std::string, QFont, TTextHash, std::equal_to<>> Closer;
  explicit TFace(const QFont& font) : Font(font), Metrics(font) {}
};

// So many texts measured in one face make it start its widths afresh.
constexpr size_t MaxWidths = 4096;

TFace& Face(const TFont& font, double scale = 1.0) {
  // Built on the user-interface thread only, as everything that paints.
  static std::map<std::tuple<std::string, int, TFontStyles, double>, std::unique_ptr<TFace>> faces;
  auto& face = faces[{font.Name(), font.Height(), font.Style(), scale}];
  if (!face)
    face = std::make_unique<TFace>(QtFont(font, scale));
  return *face;
}

// A text's width in a face (the font's at some scale), measured once.
int Width(TFace& face, std::string_view text, const TFont& font) {
  auto it = face.Widths.find(text);
  if (it != face.Widths.end())
    return it->second;
  if (face.Widths.size() >= MaxWidths)
    face.Widths.clear();
  int width = face.Metrics.horizontalAdvance(QtText(text, font));
  face.Widths.emplace(text, width);
  return width;
}

// The face for a text that must keep within room pixels: the face itself,
// or where the text is wider, the face with its letters that much closer.
const QFont& Squeezed(TFace& face, std::string_view text, const TFont& font, int room) {
  int width = Width(face, text, font);
  if (width <= room || text.size() < 2)
    return face.Font;
  auto it = face.Closer.find(text);
  if (it != face.Closer.end())
    return it->second;
  if (face.Closer.size() >= MaxWidths)
    face.Closer.clear();
  QString shown = QtText(text, font);
  QFont closer = face.Font;
  // Hinted advances are whole pixels: the spacing goes down by the excess,
  // and by a pixel more each time, until the text fits.
  int excess = width - room;
  int gaps = std::max<int>(1, int(shown.size()) - 1);
  for (int more = 0; width > room && more <= gaps; ++more) {
    closer.setLetterSpacing(QFont::AbsoluteSpacing, -double(excess + more) / gaps);
    width = QFontMetrics(closer).horizontalAdvance(shown);
  }
  return face.Closer.emplace(text, closer).first->second;
}

} // namespace

QFont QtFont(const TFont& font, double scale) {
  const std::string& name = font.Name();
  QString family = QString::fromStdString(name);
  if (SameText(name, "Arial") || SameText(name, "MS Sans Serif") || SameText(name, "Symbol") ||
      SameText(name, "Helvetica"))
    family = "Liberation Sans";
  else if (SameText(name, "Times New Roman"))
    family = "Liberation Serif";
  else if (SameText(name, "Courier New"))
    family = "Liberation Mono";
  QFont q(family);
  // The same em as the platform measures with (see DefaultTextMetric);
  // grown, the whole pixels it fills, so that a text never outgrows the
  // place laid out for it.
  int h = font.Height();
  double em = h < 0 ? -h : h > 0 ? std::round(h * 2048.0 / (1854 + 434)) : 11;
  q.setPixelSize(std::max(1, int(std::floor(em * scale + 1e-9))));
  q.setBold(font.Style() & fsBold);
  q.setItalic(font.Style() & fsItalic);
  q.setUnderline(font.Style() & fsUnderline);
  q.setStrikeOut(font.Style() & fsStrikeOut);
  // Windows 95 drew its texts without smoothing.
  q.setStyleStrategy(QFont::NoAntialias);
  q.setHintingPreference(QFont::PreferFullHinting);
  return q;
}

QString QtText(std::string_view text, const TFont& font) {
  bool symbol = SameText(font.Name(), "Symbol");
  QString result;
  for (size_t i = 0; i < text.size();) {
    TUtf8Char decoded = DecodeUtf8(text, i);
    char32_t c = decoded.Length > 0 ? decoded.CodePoint : char32_t(uint8_t(text[i]));
    i += std::max<size_t>(decoded.Length, 1);
    if (symbol && c >= 0x20 && c < 0x100 && SymbolChars[c - 0x20])
      c = SymbolChars[c - 0x20];
    result += QString::fromUcs4(&c, 1);
  }
  return result;
}

TQtCanvas::TQtCanvas(QPainter& painter, const TRect& clip)
    : FPainter(painter), FScale(DeviceScale(painter)) {
  SetDeviceClip(clip);
}

void TQtCanvas::ClipChanged() {
  const TRect& c = DeviceClip();
  FPainter.setClipRect(QRect(c.Left, c.Top, std::max(0, c.Width()), std::max(0, c.Height())));
}

void TQtCanvas::DoFillRect(const TRect& r, TColor rgb) {
  FPainter.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), QtColor(rgb));
}

void TQtCanvas::DoText(int x, int y, std::string_view text, const TFont& font) {
  QString shown = QtText(text, font);
  FPainter.setPen(QtColor(font.Color()));
  TFace& face = Face(font, FScale);
  FPainter.setFont(face.Font);
  if (FScale == 1.0) {
    FPainter.drawText(x, y + face.Metrics.ascent(), shown);
    return;
  }
  // In the device's pixels, with a font of its size: the window's font
  // grown would place the letters by its own hinted widths, which are not
  // the grown letters' own. Hinted at their size, the letters may come out
  // wider than the text's place grown: they then stand a little closer, so
  // that the text keeps to its place (a right-aligned label's last letter
  // is not cut at the label's edge).
  const QFont& squeezed = Squeezed(face, text, font, DoTextWidth(font, text) * FScale);
  FPainter.setFont(squeezed);
  FPainter.save();
  FPainter.setWorldTransform(QTransform::fromScale(1 / FScale, 1 / FScale), true);
  FPainter.drawText(QPointF(std::round(x * FScale), std::round(y * FScale) + face.Metrics.ascent()),
                    shown);
  FPainter.restore();
}

void TQtCanvas::DoImage(int x, int y, int width, int height, const uint32_t* pixels) {
  QImage image(reinterpret_cast<const uchar*>(pixels), width, height, width * 4,
               QImage::Format_ARGB32);
  FPainter.drawImage(x, y, image);
}

int TQtCanvas::DoTextWidth(const TFont& font, std::string_view text) {
  return Width(Face(font), text, font);
}

TTextMetric TQtCanvas::DoTextMetric(const TFont& font) {
  const QFontMetrics& m = Face(font).Metrics;
  return {m.ascent(), m.descent()};
}
