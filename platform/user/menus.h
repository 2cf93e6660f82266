// What the platform itself needs of the menu table.
#pragma once

#include "platform/win/wintypes.h"

// Drops the menus of a window that goes.
void DestroyWindowMenus(HWND hWnd);
