// Icon resources and loaded icons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/wintypes.h"

// One image of an icon: Size × Size pixels, rows from the top, each pixel
// 0xAARRGGBB.
struct TIconImage {
  int Size = 0;
  std::vector<uint32_t> Pixels;
};

// A program registers its icon resources by name (before LoadIconA).
void RegisterIconResource(const std::string& name, std::vector<TIconImage> images);

// The images of a loaded icon, largest first; nullptr for a handle that is
// not (or no longer) loaded.
const std::vector<TIconImage>* IconImages(HICON icon);
