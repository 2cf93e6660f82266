// What a window that the control window opens (a mixer, a settings
// dialog) needs of its owner, handed to it at construction: the windows
// stand below the control window and reach it only through these.
#pragma once

#include <functional>

#include "platform/vcl/forms.h"

struct TOwnerHooks {
  // The icon the window shows.
  HICON Icon = HICON(0);
  // Every activation and deactivation of the window.
  TNotifyEvent ActiveChanged;
  // The window has closed: the owner frees it once the close is over.
  std::function<void(TForm* window)> Closed;
  // The about box that the window shows on request, while there is one.
  std::function<TForm*()> AboutBox;
};
