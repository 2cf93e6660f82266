// The windows' controls for screen readers, through Qt's accessibility (on
// Linux, AT-SPI): the window's widget is one accessible window (a frame, a
// dialog, an alert or a menu, as its client says) holding its client's
// controls as the client nests them (a drop-down list with its list and
// items below it), each with the role, name, states, value and action its
// client describes; focus and changes reach the screen reader as events,
// and the window that is active as Qt's accessibility comes on is told of
// again then.
// What Qt of Debian 12 cannot carry (toggle buttons, level bars, a list's
// chosen item) is given in the forms it can, as the code says where.
#pragma once

#include "platform/display/desktop.h"

class TWindowWidget;

// Makes the window widgets' accessible interfaces known to Qt, and has it
// tell of the active window as its accessibility comes on; once.
void InstallWindowAccessibility();
// Tells a screen reader, when one listens, that something of a control of
// the window changed.
void NotifyAccessible(TWindowWidget* widget, uint64_t id, TAccessibleChange change);

// A window that is one control to a screen reader (the notification icon's
// own window is one push button): it describes itself as a window's client
// describes a control, and does its action; its place, focus and
// visibility are the window's own.
class TAccessibleControlWindow {
public:
  virtual ~TAccessibleControlWindow() = default;
  virtual void DescribeAccessible(TAccessibleNode& node) const = 0;
  virtual void AccessibleAction() = 0;
};
