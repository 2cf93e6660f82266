// The platform's canvas over a QPainter: what the display draws with.
#pragma once

#include <QFont>
#include <QPainter>

#include "platform/graphics/graphics.h"

// The face, size and style a platform font is drawn with: the faces the
// designs name map to metric-compatible ones, at the size a display that
// shows each window pixel as scale × scale device pixels needs.
QFont QtFont(const TFont& font, double scale = 1.0);
// A text as the font shows it: UTF-8 (a byte that starts no valid sequence
// standing for itself), and for the Symbol face its characters mapped to
// their Unicode forms.
QString QtText(std::string_view text, const TFont& font);

// A display may show each window pixel as several device pixels (a scale
// of 1.25, 1.5, 2: a high-resolution screen, QT_SCALE_FACTOR). Fills then
// cover the device pixels of their window pixels; texts are set in a font
// of the device's size at their grown place, so that their letters keep
// together.
class TQtCanvas : public TCanvas {
public:
  // Draws on the painter, within the clip rectangle (window pixels).
  TQtCanvas(QPainter& painter, const TRect& clip);

protected:
  void DoFillRect(const TRect& r, TColor rgb) override;
  void DoText(int x, int y, std::string_view text, const TFont& font) override;
  void DoImage(int x, int y, int width, int height, const uint32_t* pixels) override;
  int DoTextWidth(const TFont& font, std::string_view text) override;
  TTextMetric DoTextMetric(const TFont& font) override;
  void ClipChanged() override;

private:
  QPainter& FPainter;
  // Device pixels per window pixel.
  double FScale;
};
