/*
 * Builds the dbus-daemon command line, with fd naming where the address is printed.
 */
#include "sim/testing/sessionbus.h"

TSessionBus::TSessionBus()
    : Daemon([](const std::string& fd) {
        return std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                        "--print-address=" + fd};
      }) {}
