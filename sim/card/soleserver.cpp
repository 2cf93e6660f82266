/*
 * Keeps one server process per pid file and gives it a listening Unix socket and a descriptor for
 * its signals. An flock held on the open pid file decides who runs; the pid in it only serves the
 * error message. Lock has to come before WritePid, which writes through the locked descriptor, and
 * before Listen, which removes whatever socket file it finds.
 */
#include "sim/card/soleserver.h"

#include "platform/win/machine.h"
#include "platform/win/unixline.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

TSoleServer::~TSoleServer() {
  // The socket goes before the lock, or a successor could already have bound the path that is
  // unlinked here.
  StopListening();
  if (FSignalFd >= 0)
    close(FSignalFd);
  if (FLockFd >= 0) {
    unlink(FPidPath.c_str());
    close(FLockFd);
  }
}

void TSoleServer::StopListening() {
  if (FListenFd < 0)
    return;
  close(FListenFd);
  unlink(FSocketPath.c_str());
  FListenFd = -1;
}

void TSoleServer::WatchSignals(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : signals)
    sigaddset(&set, s);
  // Blocked signals stay pending for the signalfd; unblocked, their usual action would still run.
  sigprocmask(SIG_BLOCK, &set, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  FSignalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (FSignalFd < 0)
    throw SystemError("cannot watch for signals");
}

void TSoleServer::Lock(const std::string& pidPath, const std::string& who) {
  FPidPath = pidPath;
  int fd = open(pidPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    throw SystemError("cannot open " + pidPath);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // The spare zero byte keeps the text terminated; a holder that has not yet called WritePid
    // leaves it empty, and the message then omits the pid.
    char text[32] = {};
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    std::string pid = n > 0 ? std::string(text, strnlen(text, size_t(n))) : "";
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' '))
      pid.pop_back();
    throw std::runtime_error(who + " already runs on " + Machine::RootDir() +
                             (pid.empty() ? "" : " (pid " + pid + ")"));
  }
  FLockFd = fd;
  if (ftruncate(FLockFd, 0) != 0)
    throw SystemError("cannot write " + pidPath);
}

void TSoleServer::WritePid() {
  std::string pid = std::to_string(getpid()) + "\n";
  if (pwrite(FLockFd, pid.data(), pid.size(), 0) != ssize_t(pid.size()))
    throw SystemError("cannot write " + FPidPath);
}

void TSoleServer::Listen(const std::string& socketPath, int backlog) {
  sockaddr_un addr;
  if (!UnixAddress(socketPath, addr))
    throw std::runtime_error("the socket path is too long for a Unix socket: " + socketPath);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    throw SystemError("cannot make a socket");
  // bind fails on an existing path, even one left by a dead process.
  unlink(socketPath.c_str());
  // The umask makes the socket file accessible to its owner only.
  mode_t oldMask = umask(0077);
  int rc = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  umask(oldMask);
  if (rc != 0 || listen(fd, backlog) != 0) {
    // Built before close, which may change errno.
    std::runtime_error error = SystemError("cannot listen on " + socketPath);
    close(fd);
    throw error;
  }
  FSocketPath = socketPath;
  FListenFd = fd;
}
