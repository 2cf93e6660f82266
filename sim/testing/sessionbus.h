// A private D-Bus session bus (dbus-daemon) for one desktop test: what a
// desktop session has for its programs to find each other, the notification
// area's host and the accessibility bus among them.
#pragma once

#include "sim/testing/announcing.h"

#include <string>

// Starts dbus-daemon with the session's configuration, in a private runtime
// folder of its own (XDG_RUNTIME_DIR, mode 0700), where the services it
// starts put their sockets: the accessibility bus of one test is its own.
// The daemon tells its address through a pipe once it listens. Stopped, and
// the folder removed, when the object goes.
class TSessionBus {
public:
  TSessionBus();
  TSessionBus(const TSessionBus&) = delete;
  TSessionBus& operator=(const TSessionBus&) = delete;

  // What DBUS_SESSION_BUS_ADDRESS takes; empty when the bus did not come up.
  const std::string& Address() const { return Daemon.Line(); }
  // What XDG_RUNTIME_DIR takes for the programs on the bus.
  const std::string& RuntimeDir() const { return Runtime.Path; }

private:
  // Made first and removed last, after the daemon.
  struct TFolder {
    TFolder();
    ~TFolder();
    std::string Path;
  } Runtime;
  TAnnouncingServer Daemon;
};
