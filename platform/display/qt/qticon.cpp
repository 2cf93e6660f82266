/*
 * Copies the pixels of a loaded icon into Qt images and gathers them in one QIcon, from which Qt
 * picks the size it needs.
 */
#include "platform/display/qt/qticon.h"

#include <QPixmap>

QImage QtImage(const TIconImage& image) {
  // A 16-pixel image must bring exactly 256 pixels; otherwise the result is a null image, which
  // QtIcon skips.
  if (image.Size <= 0 || image.Pixels.size() != size_t(image.Size) * size_t(image.Size))
    return {};
  QImage result(image.Size, image.Size, QImage::Format_ARGB32);
  for (int y = 0; y < image.Size; ++y)
    for (int x = 0; x < image.Size; ++x)
      result.setPixel(x, y, image.Pixels[size_t(y) * size_t(image.Size) + size_t(x)]);
  return result;
}

QIcon QtIcon(HICON icon) {
  QIcon result;
  if (const std::vector<TIconImage>* images = IconImages(icon))
    for (const TIconImage& image : *images)
      if (QImage q = QtImage(image); !q.isNull())
        result.addPixmap(QPixmap::fromImage(q));
  return result;
}
