// A server started for one test that tells, on a descriptor it is handed,
// one line once it listens (its address, its display number).
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class TAnnouncingServer {
public:
  // Starts the program args(fd) names, with its arguments, fd being the
  // number of the descriptor it announces on; its output is thrown away.
  // Waits up to 15 s for the line. Stopped when the object goes.
  explicit TAnnouncingServer(
      const std::function<std::vector<std::string>(const std::string& fd)>& args);
  ~TAnnouncingServer();
  TAnnouncingServer(const TAnnouncingServer&) = delete;
  TAnnouncingServer& operator=(const TAnnouncingServer&) = delete;

  // The line without its end; empty when the server did not come up.
  const std::string& Line() const { return FLine; }

private:
  pid_t FPid = -1;
  std::string FLine;
};
