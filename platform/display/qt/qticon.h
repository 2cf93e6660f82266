// Icons of the platform as Qt shows them.
#pragma once

#include <QIcon>
#include <QImage>

#include "platform/user/icons.h"

// One image of an icon.
QImage QtImage(const TIconImage& image);
// Every image of a loaded icon; an empty icon for a handle that is not
// loaded.
QIcon QtIcon(HICON icon);
