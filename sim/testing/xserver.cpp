/*
 * Builds the Xvfb command line around a descriptor, and looks programs up through the shell.
 */
#include "sim/testing/xserver.h"

#include <cstdlib>

bool OnPath(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TXServer::TXServer()
    : Server([](const std::string& fd) {
        return std::vector<std::string>{"Xvfb",        "-displayfd", fd,    "-screen", "0",
                                        "1024x768x24", "-nolisten",  "tcp", "-noreset"};
      }) {
  // Xvfb reports a bare number, so 1 becomes ":1".
  if (!Server.Line().empty())
    Name = ":" + Server.Line();
}
