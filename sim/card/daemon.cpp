#include "sim/card/daemon.h"

#include "platform/win/machine.h"
#include "sim/card/card.h"
#include "sim/card/client.h"
#include "sim/card/protocol.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace CardProtocol;

namespace {

// More connections than this at once are closed as they come.
constexpr size_t MaxConnections = 256;
// A connection whose replies pile up beyond this is not read until it takes
// them.
constexpr size_t MaxPendingOutput = 64 * 1024;

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

void Log(const std::string& text) {
  std::fprintf(stderr, "tarvoxsim: %s\n", text.c_str());
}

class TCardDaemon {
public:
  explicit TCardDaemon(const TMachineDescription& machine) : Description(machine) {}
  ~TCardDaemon();

  // Takes the machine: the lock, the kept configuration, the socket. Throws
  // std::runtime_error.
  void Open();
  // Serves until a stop signal arrives.
  void Serve();

private:
  struct TConnection {
    int Fd = -1;
    TFrameReader Reader{true};
    std::vector<uint8_t> Out;
  };

  void Accept();
  // False when the connection is to be closed.
  bool Receive(TConnection& c);
  bool Flush(TConnection& c);

  TMachineDescription Description;
  std::unique_ptr<TCard> Card;
  std::string SocketPath;
  std::string PidPath;
  int LockFd = -1;
  int ListenFd = -1;
  int SignalFd = -1;
  std::vector<std::unique_ptr<TConnection>> Connections;
};

TCardDaemon::~TCardDaemon() {
  for (auto& c : Connections)
    close(c->Fd);
  if (ListenFd >= 0) {
    close(ListenFd);
    unlink(SocketPath.c_str());
  }
  if (SignalFd >= 0)
    close(SignalFd);
  if (LockFd >= 0) {
    // Removed while the lock is still held, so that a stop that waits for
    // the lock finds socket and pid file gone.
    unlink(PidPath.c_str());
    close(LockFd);
  }
}

void TCardDaemon::Open() {
  // From here on a stop signal only ends the loop, which cleans up.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGHUP);
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  SignalFd = signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
  if (SignalFd < 0)
    throw SystemError("cannot watch for signals");

  std::string root = Machine::RootDir();
  SocketPath = CardSocketPath();
  PidPath = CardPidPath();

  int fd = open(PidPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    throw SystemError("cannot open " + PidPath);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char text[32] = {};
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    std::string pid = n > 0 ? std::string(text, strnlen(text, size_t(n))) : "";
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' '))
      pid.pop_back();
    throw std::runtime_error("a card daemon already runs on " + root +
                             (pid.empty() ? "" : " (pid " + pid + ")"));
  }
  LockFd = fd;
  // A pid left by a daemon that was killed must not name us meanwhile.
  if (ftruncate(LockFd, 0) != 0)
    throw SystemError("cannot write " + PidPath);

  Card = std::make_unique<TCard>(Description, CardStatePath());

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (SocketPath.size() >= sizeof addr.sun_path)
    throw std::runtime_error("the socket path is too long for a Unix socket: " + SocketPath);
  std::memcpy(addr.sun_path, SocketPath.c_str(), SocketPath.size() + 1);
  int listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd < 0)
    throw SystemError("cannot make a socket");
  // We hold the lock, so a socket file left there is a dead daemon's.
  unlink(SocketPath.c_str());
  mode_t oldMask = umask(0077);
  int rc = bind(listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  umask(oldMask);
  if (rc != 0 || listen(listenFd, SOMAXCONN) != 0) {
    std::runtime_error error = SystemError("cannot listen on " + SocketPath);
    close(listenFd);
    throw error;
  }
  ListenFd = listenFd;

  std::string pid = std::to_string(getpid()) + "\n";
  if (pwrite(LockFd, pid.data(), pid.size(), 0) != ssize_t(pid.size()))
    throw SystemError("cannot write " + PidPath);
}

void TCardDaemon::Accept() {
  while (true) {
    int fd = accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR)
        continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED)
        Log(std::string("accept failed: ") + std::strerror(errno));
      return;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
      Log(std::string("cannot identify a peer: ") + std::strerror(errno));
      close(fd);
      continue;
    }
    if (peer.uid != geteuid()) {
      Log("refused pid " + std::to_string(peer.pid) + " of uid " + std::to_string(peer.uid));
      close(fd);
      continue;
    }
    if (Connections.size() >= MaxConnections) {
      Log("too many connections; refused pid " + std::to_string(peer.pid));
      close(fd);
      continue;
    }
    auto c = std::make_unique<TConnection>();
    c->Fd = fd;
    Connections.push_back(std::move(c));
  }
}

bool TCardDaemon::Receive(TConnection& c) {
  uint8_t chunk[8192];
  while (c.Out.size() < MaxPendingOutput) {
    ssize_t n = recv(c.Fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) {
      // The peer is done sending; let it have what is still owed, then go.
      Flush(c);
      return false;
    }
    c.Reader.Append({chunk, size_t(n)});
    TFrame request;
    TFrameReader::TResult result;
    while ((result = c.Reader.Next(request)) == TFrameReader::Complete) {
      TFrame reply = Card->Answer(request);
      if (reply.Status != StatusOk)
        Log("refused a request: " + Card->LastError());
      std::vector<uint8_t> bytes = EncodeFrame(reply.Command, reply.Status, reply.Payload);
      c.Out.insert(c.Out.end(), bytes.begin(), bytes.end());
    }
    if (result == TFrameReader::Malformed) {
      Log("dropped a connection: " + c.Reader.Error());
      return false;
    }
  }
  return true;
}

bool TCardDaemon::Flush(TConnection& c) {
  size_t sent = 0;
  while (sent < c.Out.size()) {
    ssize_t n = send(c.Fd, c.Out.data() + sent, c.Out.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        return false;
      break;
    }
    sent += size_t(n);
  }
  c.Out.erase(c.Out.begin(), c.Out.begin() + std::ptrdiff_t(sent));
  return true;
}

void TCardDaemon::Serve() {
  std::vector<pollfd> fds;
  while (true) {
    fds.clear();
    fds.push_back({SignalFd, POLLIN, 0});
    fds.push_back({ListenFd, POLLIN, 0});
    for (auto& c : Connections) {
      short events = c->Out.size() < MaxPendingOutput ? POLLIN : 0;
      if (!c->Out.empty())
        events |= POLLOUT;
      fds.push_back({c->Fd, events, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR)
        continue;
      throw SystemError("poll failed");
    }
    if (fds[0].revents != 0) {
      signalfd_siginfo info{};
      if (read(SignalFd, &info, sizeof info) == ssize_t(sizeof info)) {
        Log(std::string("stopped by ") + strsignal(int(info.ssi_signo)));
        return;
      }
    }
    // Connections first, so that the indices of fds still match.
    std::vector<std::unique_ptr<TConnection>> kept;
    for (size_t i = 0; i < Connections.size(); ++i) {
      TConnection& c = *Connections[i];
      short revents = fds[i + 2].revents;
      bool keep = true;
      if (revents & (POLLIN | POLLHUP | POLLERR))
        keep = Receive(c);
      if (keep && !c.Out.empty())
        keep = Flush(c);
      if (keep)
        kept.push_back(std::move(Connections[i]));
      else
        close(c.Fd);
    }
    Connections = std::move(kept);
    if (fds[1].revents & POLLIN)
      Accept();
  }
}

} // namespace

std::string CardPidPath() {
  return Machine::RuntimeDir() + "/card.pid";
}

std::string CardLogPath() {
  return Machine::RuntimeDir() + "/card.log";
}

int RunCardDaemon(const TMachineDescription& machine, int readyFd) {
  try {
    TCardDaemon daemon(machine);
    daemon.Open();
    if (readyFd >= 0) {
      int log = open(CardLogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (log < 0)
        log = open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (log >= 0) {
        dup2(log, STDERR_FILENO);
        close(log);
      }
      char ready = 1;
      if (write(readyFd, &ready, 1) != 1)
        Log(std::string("cannot report readiness: ") + std::strerror(errno));
      close(readyFd);
    }
    daemon.Serve();
    return 0;
  } catch (const std::exception& e) {
    Log(e.what());
    return 1;
  }
}
