/*
 * Fills in socket addresses and reads one short line from a socket under a time and size limit.
 */
#include "platform/win/unixline.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

bool UnixAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // Equal length fails too, because the terminating zero needs the last byte.
  if (path.size() >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string ReadLine(int fd, int timeoutMs, size_t most) {
  using TClock = std::chrono::steady_clock;
  // Fixed once, so a peer that sends byte by byte cannot stretch the wait.
  TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  while (line.find('\n') == std::string::npos && line.size() < most) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    if (left.count() <= 0)
      break;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      break;
    char chunk[64];
    // Never takes more than most allows, but bytes after a newline in the same chunk stay in the
    // result.
    ssize_t n = recv(fd, chunk, std::min(sizeof chunk, most - line.size()), 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    line.append(chunk, size_t(n));
  }
  return line;
}
