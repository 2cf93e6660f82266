// A form's painting: the update region it collects and paints, and
// painting that changes nothing.
#include "platform/vcl/forms.h"

#include <exception>

#include "platform/user/msgloop.h"

namespace {

// More update rectangles than this are painted as one.
constexpr size_t MaxUpdateRects = 32;

} // namespace

void TForm::InvalidateClientArea(const TRect& rect) {
  if (rect.IsEmpty())
    return;
  bool wasEmpty = FUpdateRegion.empty();
  // Rectangles in one column or row that touch or lie a pixel apart become
  // one, as the segments of a meter do; those the new one covers go.
  TRect r = rect;
  for (bool grown = true; grown;) {
    grown = false;
    for (size_t i = 0; i < FUpdateRegion.size();) {
      const TRect& u = FUpdateRegion[i];
      if (u.ContainsRect(r))
        return;
      bool column =
          u.Left == r.Left && u.Right == r.Right && u.Top <= r.Bottom + 1 && r.Top <= u.Bottom + 1;
      bool row =
          u.Top == r.Top && u.Bottom == r.Bottom && u.Left <= r.Right + 1 && r.Left <= u.Right + 1;
      if (column || row || r.ContainsRect(u)) {
        grown = grown || !r.ContainsRect(u);
        r = r.Union(u);
        FUpdateRegion[i] = FUpdateRegion.back();
        FUpdateRegion.pop_back();
      } else {
        ++i;
      }
    }
  }
  FUpdateRegion.push_back(r);
  if (FUpdateRegion.size() > MaxUpdateRects) {
    TRect all;
    for (const TRect& u : FUpdateRegion)
      all = all.Union(u);
    FUpdateRegion.assign(1, all);
  }
  if (wasEmpty && FNative)
    FNative->Invalidate();
}

void TForm::PaintUpdate(TCanvas& canvas) {
  std::vector<TRect> region;
  region.swap(FUpdateRegion);
  for (const TRect& r : region) {
    canvas.Save();
    canvas.IntersectClip(r);
    Painting(canvas, [&] { PaintClient(canvas); });
    canvas.Restore();
  }
}

void TForm::PaintWindow(TCanvas& canvas) {
  FUpdateRegion.clear();
  canvas.Save();
  Painting(canvas, [&] { PaintControl(canvas); });
  canvas.Restore();
}

void TForm::Painting(TCanvas& canvas, const std::function<void()>& paint) {
  // Painting only paints: what a control's painting raises goes to the
  // application's error box later, from a message of its own, as from a
  // message handler. One error waits at a time.
  size_t depth = canvas.SaveDepth();
  try {
    paint();
  } catch (...) {
    while (canvas.SaveDepth() > depth)
      canvas.Restore();
    if (!HandleAllocated())
      throw;
    if (!FPaintError) {
      FPaintError = std::current_exception();
      PostMessageA(Handle(), CM_PAINTERROR, 0, 0);
    }
  }
}
