// A virtual X server (Xvfb) for one desktop test, and whether the programs
// such tests need are there.
#pragma once

#include "sim/testing/announcing.h"

#include <string>

// Whether a program is found on the PATH.
bool OnPath(const char* program);

// Starts Xvfb with one 1024 × 768 screen; it tells its display number
// through a pipe once it listens. Stopped when the object goes.
class TXServer {
public:
  TXServer();
  TXServer(const TXServer&) = delete;
  TXServer& operator=(const TXServer&) = delete;

  // ":N", empty when the server did not come up.
  const std::string& Display() const { return Name; }

private:
  TAnnouncingServer Server;
  std::string Name;
};
