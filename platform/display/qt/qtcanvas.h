// The platform's canvas over a QPainter: what the display draws with.
#pragma once

#include <QFont>
#include <QPainter>

#include "platform/vcl/graphics.h"

// The face, size and style a platform font is drawn with: the faces the
// designs name map to metric-compatible ones.
QFont QtFont(const TFont& font);
// A text as the font shows it: UTF-8 (a byte that starts no valid sequence
// standing for itself), and for the Symbol face its characters mapped to
// their Unicode forms.
QString QtText(std::string_view text, const TFont& font);

class TQtCanvas : public TCanvas {
public:
  // Draws on the painter, within the clip rectangle (device coordinates).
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
};
