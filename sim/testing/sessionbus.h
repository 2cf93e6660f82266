// A private D-Bus session bus (dbus-daemon) for one desktop test: what a
// desktop session has for its programs to find each other, the notification
// area's host and the accessibility bus among them.
#pragma once

#include "sim/testing/announcing.h"

#include <string>

// Starts dbus-daemon with the session's configuration; it tells its address
// through a pipe once it listens. Stopped when the object goes.
class TSessionBus {
public:
  TSessionBus();
  TSessionBus(const TSessionBus&) = delete;
  TSessionBus& operator=(const TSessionBus&) = delete;

  // What DBUS_SESSION_BUS_ADDRESS takes; empty when the bus did not come up.
  const std::string& Address() const { return Daemon.Line(); }

private:
  TAnnouncingServer Daemon;
};
