/*
 * Names the session's files in the runtime folder, writes and parses its request line, and
 * delivers a request to it. RequestExit connects to the socket, sends what ExitRequest builds and
 * succeeds only on the exact answer. No state is kept between calls; each path comes from
 * RuntimeDir, which creates or checks the folder and may throw.
 */
#include "platform/win/session.h"

#include "platform/win/machine.h"
#include "platform/win/unixline.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace MachineSession {
namespace {

constexpr int AnswerTimeoutMs = 5000;

class TFd {
public:
  explicit TFd(int fd) : Fd(fd) {}
  ~TFd() {
    if (Fd >= 0)
      close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Fd;
};

} // namespace

std::string SocketPath() {
  return Machine::RuntimeDir() + "/session.sock";
}

std::string PidPath() {
  return Machine::RuntimeDir() + "/session.pid";
}

std::string ExitRequest(UINT flags) {
  return "exit " + std::to_string(flags) + "\n";
}

bool ParseExitRequest(std::string_view line, UINT& flags) {
  constexpr std::string_view Prefix = "exit ";
  if (line.substr(0, Prefix.size()) != Prefix)
    return false;
  std::string_view number = line.substr(Prefix.size());
  if (number.empty() || number.front() < '0' || number.front() > '9')
    return false;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), flags);
  // The number must fill the rest of the line and fit a UINT: "6x", "6\n" and "4294967296" all
  // fail, though the first two have already set flags to 6.
  return error == std::errc() && end == number.data() + number.size();
}

bool RequestExit(UINT flags, std::string& error) {
  std::string path;
  try {
    path = SocketPath();
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  sockaddr_un addr;
  if (!UnixAddress(path, addr)) {
    error = "the session's socket path is too long: " + path;
    return false;
  }
  TFd sock(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (sock.Fd < 0 || connect(sock.Fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // ENOENT means there is no socket file, ECONNREFUSED that nobody listens on the one found.
    error = errno == ENOENT || errno == ECONNREFUSED
                ? "no session runs on " + Machine::RootDir()
                : std::string("cannot reach the session: ") + std::strerror(errno);
    return false;
  }
  std::string request = ExitRequest(flags);
  // Without MSG_NOSIGNAL, a session that has hung up would end this program with SIGPIPE.
  if (send(sock.Fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
    error = std::string("cannot reach the session: ") + std::strerror(errno);
    return false;
  }
  if (ReadLine(sock.Fd, AnswerTimeoutMs, 64) != "ok\n") {
    error = "the session did not take the request";
    return false;
  }
  return true;
}

} // namespace MachineSession
