/*
 * Makes one process the holder of a program's notification icon and lets a later start reach it.
 * The holder takes a file lock, listens on a Unix socket beside it and answers from a thread of
 * its own; the later start connects, sends a request line and waits for the answer line. The lock
 * decides who holds the place and the socket only carries the request, so the holder makes and
 * removes the socket file while it has the lock.
 */
#include "platform/user/iconreach.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/user/winuser.h"
#include "platform/win/machine.h"
#include "platform/win/unixline.h"

namespace {

// How long a start waits for the running program's answer.
constexpr int AnswerTimeoutMs = 2000;
const char OpenRequest[] = "open\n";
const char OpenAnswer[] = "ok\n";

// With folder "/r" and a program started as "foo", the suffix ".lock" gives "/r/icon-foo.lock". A
// start under another file name gets another place.
std::string PlaceName(const std::string& folder, const char* suffix) {
  return folder + "/icon-" + program_invocation_short_name + suffix;
}

class TIconPlace {
public:
  // Ends the thread too: destroying a std::thread that is still joinable would terminate the
  // process.
  ~TIconPlace() { Release(); }

  bool Claim(const NOTIFYICONDATAA& data) {
    // One icon a program: a place still held is that of an icon gone.
    Release();
    std::string folder;
    try {
      folder = Machine::RuntimeDir();
    } catch (const std::exception&) {
      return true;
    }
    int lock = open(PlaceName(folder, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
      return true;
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
      close(lock);
      return errno != EWOULDBLOCK;
    }
    std::string path = PlaceName(folder, ".socket");
    sockaddr_un address;
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Whoever held the lock before is gone: so is its socket.
    unlink(path.c_str());
    if (listener < 0 || !UnixAddress(path, address) ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0) {
      if (listener >= 0)
        close(listener);
      close(lock);
      return true;
    }
    Stop = eventfd(0, EFD_CLOEXEC);
    if (Stop < 0) {
      unlink(path.c_str());
      close(listener);
      close(lock);
      return true;
    }
    Lock = lock;
    Listener = listener;
    Path = path;
    // Serve reads Data without a lock: it is set before the thread starts and changed only after
    // Release has joined it.
    Data = data;
    Server = std::thread([this] { Serve(); });
    return true;
  }

  void Release() {
    if (Listener < 0)
      return;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(Stop, &one, sizeof one);
    // The thread polls Listener and Stop, so it must end before they are closed. The lock goes
    // last, or the unlink could remove the socket file of a new holder.
    Server.join();
    unlink(Path.c_str());
    close(Listener);
    close(Stop);
    close(Lock);
    Listener = Stop = Lock = -1;
  }

private:
  // Answers the program's next starts until the place is given up. Only
  // posts to the icon's window.
  void Serve() {
    while (true) {
      pollfd fds[2] = {{Listener, POLLIN, 0}, {Stop, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR)
          continue;
        return;
      }
      if (fds[1].revents)
        return;
      int fd = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0)
        continue;
      ucred peer{};
      socklen_t length = sizeof peer;
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid() &&
          ReadLine(fd, AnswerTimeoutMs, 16) == OpenRequest) {
        PostTrayMouse(Data, TrayDoubleClick);
        send(fd, OpenAnswer, sizeof OpenAnswer - 1, MSG_NOSIGNAL);
      }
      close(fd);
    }
  }

  int Lock = -1;
  int Listener = -1;
  int Stop = -1;
  std::string Path;
  NOTIFYICONDATAA Data{};
  std::thread Server;
};

TIconPlace& Place() {
  static TIconPlace place;
  return place;
}

} // namespace

bool ClaimIconReach(const NOTIFYICONDATAA& data) {
  return Place().Claim(data);
}

void ReleaseIconReach() {
  Place().Release();
}

bool OpenRunningInstance() {
  // Nothing is made: a machine that is not there has no such program.
  std::string path = PlaceName(Machine::RootDir() + "/run", ".socket");
  sockaddr_un address;
  if (!UnixAddress(path, address))
    return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  // A step runs only when the one before it worked. sizeof less one leaves out the closing zero,
  // so "open\n" is five bytes, and a shorter send counts as failure.
  bool opened = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                send(fd, OpenRequest, sizeof OpenRequest - 1, MSG_NOSIGNAL) ==
                    ssize_t(sizeof OpenRequest - 1) &&
                ReadLine(fd, AnswerTimeoutMs, 16) == OpenAnswer;
  close(fd);
  return opened;
}
