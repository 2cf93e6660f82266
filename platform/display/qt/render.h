// Offscreen rendering: any window (a form) drawn by its own painting into
// an image, with no display needed (Qt's offscreen platform unless another
// is set).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TWindowClient;

// width × height pixels of 0xAARRGGBB, rows from the top.
struct TRenderedImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t Pixel(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

// The whole window, frame and caption bar included, as it looks now.
TRenderedImage RenderForm(TWindowClient& window);
// Writes an image, alpha and all, into a PNG file. False, with the reason
// in error, when the file cannot be written.
bool SaveImagePng(const TRenderedImage& image, const std::string& path, std::string& error);
// Renders the window into a PNG file. False, with the reason in error, when
// the file cannot be written.
bool RenderFormToPng(TWindowClient& window, const std::string& path, std::string& error);
