/*
 * Starts the card daemon as a detached child, stops it, and tells whether one runs. A start forks
 * and then watches two pipes, one for readiness and one for the daemon's messages, until the
 * daemon is up, has failed or is out of time; a last call over the card's socket confirms it.
 * Stopping and probing share no memory with the start: they go by the pid file, whose lock shows a
 * live daemon and whose text names its process.
 */
#include "sim/tarvoxsim/control.h"

#include "platform/win/machine.h"
#include "sim/card/client.h"
#include "sim/card/daemon.h"
#include "sim/card/protocol.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr auto StartTimeout = std::chrono::seconds(10);
// How long a stop waits for the daemon to leave its sound server and end,
// and then for the kill to end it.
constexpr auto StopTimeout = std::chrono::seconds(5);
constexpr auto KillTimeout = std::chrono::seconds(5);

using TClock = std::chrono::steady_clock;

void Error(const std::string& text) {
  std::fprintf(stderr, "tarvoxsim: %s\n", text.c_str());
}

// Cut to whole milliseconds and never negative, because poll takes a negative timeout as "wait for
// ever". With 0.9 ms left it gives 0, which the start loop takes as time up and Ends as one last
// look.
int MillisecondsLeft(TClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// Reads what the pipe holds now; false at its end.
bool ReadAvailable(int fd, std::string& out) {
  // The descriptor must be non-blocking: the loop ends on EAGAIN, and a blocking one would hang
  // here while the writer lives.
  char chunk[4096];
  while (true) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      out.append(chunk, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// The daemon's own process: a session of its own, no terminal, its messages
// into errFd until it is ready.
[[noreturn]] void RunDetached(const TMachineDescription& machine, int readyFd, int errFd) {
  // Works because a freshly forked child leads no process group. The daemon then no longer gets
  // the signals of the starter's terminal.
  setsid();
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
  }
  dup2(errFd, STDERR_FILENO);
  // _exit rather than exit: the child is a copy of the starter and must not run the starter's exit
  // handlers or return into its code.
  _exit(RunCardDaemon(machine, readyFd));
}

// Whether the process has ended by the deadline, as its pid descriptor
// says (readable once it has ended).
bool Ends(int pidFd, TClock::time_point deadline) {
  while (true) {
    pollfd p{pidFd, POLLIN, 0};
    int n = poll(&p, 1, MillisecondsLeft(deadline));
    if (n > 0)
      return true;
    if (n == 0 || errno != EINTR)
      return false;
  }
}

} // namespace

int StartCardDaemon(const TMachineDescription& machine) {
  int ready[2];
  int err[2];
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
      fcntl(err[0], F_SETFL, O_NONBLOCK) != 0) {
    Error(std::string("cannot make a pipe: ") + std::strerror(errno));
    return 1;
  }
  // Text still buffered here would be copied into the child and could be written twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    Error(std::string("cannot start the card daemon: ") + std::strerror(errno));
    return 1;
  }
  if (child == 0) {
    close(ready[0]);
    close(err[0]);
    RunDetached(machine, ready[1], err[1]);
  }
  // The parent must drop its own write ends, else a daemon that dies early never shows as end of
  // file on the ready pipe.
  close(ready[1]);
  close(err[1]);

  std::string messages;
  bool isReady = false;
  bool readyClosed = false;
  TClock::time_point deadline = TClock::now() + StartTimeout;
  // One byte on the ready pipe means the daemon is up; end of file without a byte means it gave
  // up. Messages are drained on each round, since a full pipe would block the daemon in the middle
  // of its start.
  while (!isReady && !readyClosed) {
    pollfd fds[2] = {{ready[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int left = MillisecondsLeft(deadline);
    if (left == 0)
      break;
    if (poll(fds, 2, left) < 0 && errno != EINTR)
      break;
    if (fds[1].revents != 0)
      ReadAvailable(err[0], messages);
    if (fds[0].revents != 0) {
      char byte;
      ssize_t n = read(ready[0], &byte, 1);
      if (n == 1)
        isReady = true;
      else if (n == 0)
        readyClosed = true;
    }
  }
  close(ready[0]);

  if (!isReady) {
    int status = 0;
    if (readyClosed) {
      // It failed; its messages end when it does.
      waitpid(child, &status, 0);
      ReadAvailable(err[0], messages);
    } else {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      messages += "tarvoxsim: the card daemon did not come up within " +
                  std::to_string(StartTimeout.count()) + " s\n";
    }
    close(err[0]);
    std::fputs(messages.c_str(), stderr);
    // The daemon's own exit code is passed on, but never as success: 2 stays 2, while an exit with
    // 0 before readiness, or death by a signal, gives 1.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    return code != 0 ? code : 1;
  }
  // Warnings written before the ready byte may still be in the pipe, so it is read once more
  // before it closes.
  ReadAvailable(err[0], messages);
  close(err[0]);
  std::fputs(messages.c_str(), stderr);

  try {
    TCardClient client;
    client.Call(CardProtocol::CmdGetStates, {});
  } catch (const std::exception& e) {
    Error(std::string("the card daemon does not answer: ") + e.what());
    return 1;
  }
  return 0;
}

int StopCardDaemon() {
  std::string path;
  try {
    path = CardPidPath();
  } catch (const std::exception& e) {
    Error(e.what());
    return 1;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT) {
    Error("cannot open " + path + ": " + std::strerror(errno));
    return 1;
  }
  // A shared lock that is granted means nobody holds the exclusive one, so no daemon runs, even if
  // an old pid file is left. Being shared, two probes at once do not take each other for the
  // daemon.
  if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) == 0) {
    if (fd >= 0)
      close(fd);
    Error("no card daemon runs on " + Machine::RootDir());
    return 0;
  }
  // One byte is kept back, so the zeroed buffer stays terminated for strtol. An empty or
  // unreadable file gives 0, which is refused below: kill with 0 or a negative pid would address
  // whole process groups.
  char text[32] = {};
  ssize_t n = pread(fd, text, sizeof text - 1, 0);
  long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
  if (pid <= 0) {
    close(fd);
    Error(path + " names no process");
    return 1;
  }
  std::string daemon = "the card daemon (pid " + std::to_string(pid) + ")";
  // The process itself, not its lock: the daemon lets go of the lock before
  // its very end.
  int pidFd = int(syscall(SYS_pidfd_open, pid_t(pid), 0));
  // Saved at once, since the flock and close that follow may overwrite errno.
  int watchError = errno;
  // Still locked: the pid is the daemon's, not one taken again since.
  bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0;
  close(fd);
  if (!locked) {
    if (pidFd >= 0)
      close(pidFd);
    return 0; // it ended meanwhile
  }
  if (pidFd < 0) {
    Error("cannot watch " + daemon + ": " + std::strerror(watchError));
    return 1;
  }
  // ESRCH means the daemon ended by itself just now; the wait below then returns at once.
  if (kill(pid_t(pid), SIGTERM) != 0 && errno != ESRCH) {
    Error("cannot stop " + daemon + ": " + std::strerror(errno));
    close(pidFd);
    return 1;
  }
  // The pid descriptor is polled because waitpid serves only for children, and the daemon is
  // usually the child of an earlier, finished start.
  if (Ends(pidFd, TClock::now() + StopTimeout)) {
    close(pidFd);
    return 0;
  }
  Error(daemon + " did not stop within " + std::to_string(StopTimeout.count()) +
        " s; it is killed");
  kill(pid_t(pid), SIGKILL);
  bool ended = Ends(pidFd, TClock::now() + KillTimeout);
  close(pidFd);
  if (ended)
    return 0;
  Error(daemon + " still runs");
  return 1;
}

bool CardDaemonRuns() {
  // Same probe as in StopCardDaemon, but what CardPidPath throws goes on to the caller. A missing
  // or unreadable pid file counts as not running.
  int fd = open(CardPidPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0;
  close(fd);
  return locked;
}
