/*
 * Turns the square pixel arrays of a loaded icon into Qt images and gathers them, one pixmap per
 * size, in a QIcon. An array whose length is not Size × Size gives a null image, which the icon
 * leaves out.
 */
#include "platform/display/qt/qticon.h"

#include <QPixmap>
#include <cstring>

QImage QtImage(const TIconImage& image) {
  if (image.Size <= 0 || image.Pixels.size() != size_t(image.Size) * size_t(image.Size))
    return {};
  // The pixels are 0xAARRGGBB words, as the format keeps them: row by row.
  QImage result(image.Size, image.Size, QImage::Format_ARGB32);
  for (int y = 0; y < image.Size; ++y)
    std::memcpy(result.scanLine(y), image.Pixels.data() + size_t(y) * size_t(image.Size),
                size_t(image.Size) * sizeof(uint32_t));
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
