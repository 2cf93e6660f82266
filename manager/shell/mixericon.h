// The program's icon resource "MIXERICON": the card, drawn at 32 × 32 and
// 16 × 16 pixels.
#pragma once

#include <vector>

#include "platform/user/icons.h"

std::vector<TIconImage> MixerIconImages();
// The same drawing at any size, for the desktop's icon theme.
TIconImage MixerIconImage(int size);
