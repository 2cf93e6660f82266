// A virtual X server (Xvfb) for one desktop test, and whether the programs
// such tests need are there.
#pragma once

#include "sim/testing/announcing.h"

#include <cstdint>
#include <string>
#include <vector>

// Whether a program is found on the PATH.
bool OnPath(const char* program);

// The pixels of a rectangle of a window (its id as xdotool gives it) on the
// display, row by row; empty when they cannot be read.
std::vector<uint32_t> GrabWindow(const std::string& display, const std::string& window, int x,
                                 int y, int width, int height);

// What a system tray does when its background changes under an icon's
// window (the window's id as xdotool gives it): paints the window's parent
// in the colour (0xRRGGBB) and asks the window to be drawn again, with an
// Expose it sends. False when the window is not there.
bool RepaintTrayBackground(const std::string& display, const std::string& window, uint32_t colour);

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
