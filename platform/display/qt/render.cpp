/*
 * Paints a window's own drawing into an image in memory, and writes such images out as pixel
 * arrays or PNG files. RenderForm and RenderFormToPng both go through Render, which first sees to
 * it that a GUI application exists. SaveImagePng starts from pixels already at hand and paints no
 * window.
 */
#include "platform/display/qt/render.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "platform/display/desktop.h"
#include "platform/display/qt/qtcanvas.h"

namespace {

// Fonts need a GUI application; without a display the offscreen platform
// serves.
void EnsureGuiApplication() {
  if (QGuiApplication::instance())
    return;
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt keeps references to argc and argv for as long as the application lives, so they are static
  // like the application itself.
  static int argc = 1;
  static char name[] = "tarvox";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

QImage Render(TWindowClient& window) {
  EnsureGuiApplication();
  TRect bounds = window.WindowBounds();
  // At least one pixel each way: a QImage without width or height is null and could be neither
  // painted on nor saved.
  QImage image(std::max(1, bounds.Width()), std::max(1, bounds.Height()), QImage::Format_RGB32);
  // A new QImage holds undefined pixels; what the window leaves unpainted comes out white.
  image.fill(Qt::white);
  QPainter painter(&image);
  TQtCanvas canvas(painter, {0, 0, image.width(), image.height()});
  window.PaintWindow(canvas);
  return image;
}

} // namespace

TRenderedImage RenderForm(TWindowClient& window) {
  QImage image = Render(window);
  TRenderedImage result{image.width(), image.height(), {}};
  result.Pixels.reserve(size_t(image.width()) * size_t(image.height()));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      result.Pixels.push_back(image.pixel(x, y));
  return result;
}

bool RenderFormToPng(TWindowClient& window, const std::string& path, std::string& error) {
  QImage image = Render(window);
  if (!image.save(QString::fromStdString(path), "PNG")) {
    error = "cannot write the image " + path;
    return false;
  }
  return true;
}

bool SaveImagePng(const TRenderedImage& image, const std::string& path, std::string& error) {
  // Not premultiplied, so a half-transparent pixel keeps its colour values as they were given.
  QImage q(std::max(1, image.Width), std::max(1, image.Height), QImage::Format_ARGB32);
  q.fill(Qt::transparent);
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x)
      q.setPixel(x, y, image.Pixel(x, y));
  if (!q.save(QString::fromStdString(path), "PNG")) {
    error = "cannot write the image " + path;
    return false;
  }
  return true;
}
