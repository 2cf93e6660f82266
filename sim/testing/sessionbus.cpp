#include "sim/testing/sessionbus.h"

#include <cstdlib>
#include <filesystem>

TSessionBus::TFolder::TFolder() {
  char pattern[] = "/tmp/tarvox-runtime-XXXXXX";
  if (mkdtemp(pattern))
    Path = pattern;
}

TSessionBus::TFolder::~TFolder() {
  std::error_code ignored;
  if (!Path.empty())
    std::filesystem::remove_all(Path, ignored);
}

TSessionBus::TSessionBus()
    : Daemon([this](const std::string& fd) {
        return std::vector<std::string>{"env",
                                        "XDG_RUNTIME_DIR=" + Runtime.Path,
                                        "dbus-daemon",
                                        "--session",
                                        "--nofork",
                                        "--nopidfile",
                                        "--print-address=" + fd};
      }) {}
