/*
 * Runs a simulated machine's session as one loop over two descriptors, the socket that takes exit
 * requests and the one that delivers signals. Start brings up the card's driver and then, through
 * LogOn, the programs of the Run key, which are remembered in Programs. SIGCHLD leads to Reap,
 * which takes ended programs off that list, so EndPrograms can wait for it to become empty. A stop
 * signal or a granted shut-down only sets StopAsked, and Run does the actual ending. Open has to
 * come before Run, because the loop needs both descriptors.
 */
#include "sim/tarvoxsim/session.h"

#include "platform/profile/profileapi.h"
#include "platform/registry/registry_file.h"
#include "platform/user/winuser.h"
#include "platform/win/machine.h"
#include "platform/win/session.h"
#include "platform/win/text.h"
#include "platform/win/trace.h"
#include "platform/win/unixline.h"
#include "sim/card/soleserver.h"
#include "sim/tarvoxsim/control.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

// How long programs have to end once the session asks them to.
constexpr auto EndTimeout = std::chrono::seconds(5);
// How long a peer has to send its request.
constexpr int RequestTimeoutMs = 2000;

const char* const RunKey = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const DriverModule = "tarvox.DRV";

// Flushed line by line, since stdout into a pipe or file is otherwise held back until its buffer
// is full.
void Say(const std::string& text) {
  std::printf("session: %s\n", text.c_str());
  std::fflush(stdout);
}

void Complain(const std::string& text) {
  std::fprintf(stderr, "tarvoxsim: session: %s\n", text.c_str());
}

// Reads errno, so it has to be called before anything else can change it.
std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A zero-separated list from the profile functions.
std::vector<std::string> ProfileList(const char* section, const char* file) {
  std::vector<char> buffer(32768);
  // A null key asks for the names of all keys in the section instead of one value.
  DWORD n =
      GetPrivateProfileStringA(section, nullptr, "", buffer.data(), DWORD(buffer.size()), file);
  std::vector<std::string> items;
  // Each step skips a name and its zero: for "a\0b\0" with n = 4, i goes 0, 2, 4 and the items are
  // "a" and "b".
  for (size_t i = 0; i < n;) {
    std::string item(buffer.data() + i);
    i += item.size() + 1;
    if (!item.empty())
      items.push_back(item);
  }
  return items;
}

// The driver is installed while its module is in the system directory and
// [drivers] of system.ini names it.
bool DriverInstalled() {
  if (!IsFile(Machine::ResolvePath(Machine::SystemDir() + "/" + DriverModule)))
    return false;
  // The value decides, whatever its key is called.
  for (const std::string& key : ProfileList("drivers", "system.ini")) {
    char value[256];
    GetPrivateProfileStringA("drivers", key.c_str(), "", value, sizeof value, "system.ini");
    if (SameText(value, DriverModule))
      return true;
  }
  return false;
}

struct TCommand {
  std::string Program; // as written
  std::string Params;
};

// A Run entry: the program, in quotes when it holds blanks, then its
// parameters.
TCommand ParseCommand(const std::string& line) {
  // For the line "a b" -q with its quotes, start is 0 and the closing quote is at 4, so Program is
  // the three characters a b; end becomes 5 and Params is -q.
  size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos)
    return {};
  TCommand c;
  size_t end;
  if (line[start] == '"') {
    end = line.find('"', start + 1);
    // Without a closing quote, a count of npos makes substr take the rest of the line as the
    // program.
    c.Program = line.substr(start + 1, end == std::string::npos ? end : end - start - 1);
    end = end == std::string::npos ? line.size() : end + 1;
  } else {
    // npos is the largest size_t, so the minimum turns "no blank found" into the end of the line.
    end = std::min(line.find(' ', start), line.size());
    c.Program = line.substr(start, end - start);
  }
  size_t params = line.find_first_not_of(' ', end);
  if (params != std::string::npos) {
    c.Params = line.substr(params);
    while (!c.Params.empty() && c.Params.back() == ' ')
      c.Params.pop_back();
  }
  return c;
}

// The machine's file for a program named as Windows names it: a path on
// drive C: lies under the root; a bare name is looked for in the Windows
// and the system directory. Empty when there is no such program.
std::string ProgramFile(const std::string& program) {
  std::vector<std::string> candidates;
  // At least one character must follow the "C:\" prefix. Another drive letter, or a path with
  // separators but no drive, yields no candidate and so an empty result.
  if (program.size() > 3 && std::isalpha(static_cast<unsigned char>(program[0])) &&
      program[1] == ':' && (program[2] == '\\' || program[2] == '/')) {
    if (SameLetter(program[0], 'C'))
      candidates.push_back(Machine::RootDir() + "/" + program.substr(3));
  } else if (!program.empty() && program.find_first_of("\\/") == std::string::npos) {
    // The order is the precedence: the Windows directory before the system directory, and in each
    // the name as written before the name with .exe added.
    for (const std::string& dir : {Machine::WindowsDir(), Machine::SystemDir()}) {
      candidates.push_back(dir + "/" + program);
      candidates.push_back(dir + "/" + program + ".exe");
    }
  }
  for (const std::string& candidate : candidates) {
    std::string path = Machine::ResolvePath(candidate);
    if (IsFile(path) && access(path.c_str(), X_OK) == 0)
      return path;
  }
  return {};
}

class TSession {
public:
  explicit TSession(std::string machineFile) : MachineFile(std::move(machineFile)) {}
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  void Open();
  int Run();

private:
  struct TProgram {
    // Also the id of the program's process group, which is why EndPrograms can signal -Pid.
    pid_t Pid;
    std::string Name;
  };

  void Start();
  void LogOn();
  void StartProgram(const std::string& entry, const std::string& command);
  enum class TEnding {
    // The end-of-session messages; a program still there after the
    // timeout stops the request.
    Ask,
    // The end-of-session messages; a program still there after the
    // timeout is killed.
    AskThenKill,
    // Killed at once, without the messages, as a forced request ends them.
    Kill,
  };
  // Ends the session's programs; false when one did not end when asked.
  bool EndPrograms(TEnding how);
  void StopCard();
  // Reaps every child that has ended and notes a stop signal.
  void HandleSignals();
  void Reap();
  // A request taken from a peer; false when there was none.
  bool TakeRequest(UINT& flags);

  std::string MachineFile;
  // Once set it is never cleared; Run looks at it at the end of each round.
  bool StopAsked = false;
  // Holds the started programs whose end has not been collected yet.
  std::vector<TProgram> Programs;
  TSoleServer Server;
};

// Signals are watched before any child exists, so no SIGCHLD is missed. The lock comes before the
// pid file and the socket, so that a second session is turned away before it touches those of the
// first.
void TSession::Open() {
  Server.WatchSignals({SIGTERM, SIGINT, SIGHUP, SIGCHLD});
  Server.Lock(MachineSession::PidPath(), "a session");
  Server.WritePid();
  Server.Listen(MachineSession::SocketPath(), 8);
}

void TSession::Start() {
  Trace::Event("session-start", {});
  if (DriverInstalled()) {
    // A program of its own, so that the card shares none of our files.
    std::string self = "/proc/self/exe";
    std::vector<char*> argv = {self.data(), const_cast<char*>("start")};
    if (!MachineFile.empty())
      argv.push_back(MachineFile.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A child inherits the signal mask, and signals read through a descriptor are kept blocked
    // here. Without the empty mask the card would start with SIGTERM blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so the message is made from that and not from
    // errno.
    int error = posix_spawn(&pid, self.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    // Waits for the "start" command itself and takes exit code 0 as success. Its SIGCHLD still
    // arrives later, when Reap finds nothing left to collect for it.
    int status = 0;
    if (error != 0)
      Complain(std::string("cannot start the card: ") + std::strerror(error));
    else if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      Say("the card runs");
    else
      Complain("the card did not start");
  } else {
    Say("the card's driver is not installed");
  }
  // Runs in every case: a card that is missing or fails does not keep the programs from starting.
  LogOn();
}

void TSession::LogOn() {
  std::vector<TRegistryFile::TValue> entries;
  try {
    // Read afresh at each log-on, so changes to the registry file count from the next log-off or
    // restart.
    entries = TRegistryFile::Load(RegistryFilePath()).Values(RunKey);
  } catch (const std::exception& e) {
    Complain(std::string("cannot read the programs to start: ") + e.what());
    return;
  }
  for (const TRegistryFile::TValue& entry : entries)
    if (!entry.IsDword)
      StartProgram(entry.Name, entry.Text);
}

void TSession::StartProgram(const std::string& entry, const std::string& command) {
  TCommand c = ParseCommand(command);
  std::string path = ProgramFile(c.Program);
  if (path.empty()) {
    Complain("cannot start " + entry + ": " + command + " is not there");
    return;
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Ignored signals stay ignored across exec, unlike caught ones, so these are set back to their
  // default action explicitly.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGPIPE})
    sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A group of its own, so that ending it ends what it started too.
  posix_spawnattr_setpgroup(&attr, 0);
  // posix_spawn heeds only those attributes whose flag is set here.
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  // The parameters are passed unsplit as one argument: "a.exe -x -y" gives the path and then "-x
  // -y".
  std::vector<char*> argv = {path.data()};
  if (!c.Params.empty())
    argv.push_back(c.Params.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int error = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (error != 0) {
    Complain("cannot start " + entry + ": " + std::strerror(error));
    return;
  }
  Trace::Event("process-started", {Trace::Text("program", path), Trace::Text("params", c.Params)});
  // For a bare name find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  std::string name = c.Program.substr(c.Program.find_last_of("\\/") + 1);
  // Even a program that ends at once is found by Reap, since SIGCHLD is acted on only when
  // HandleSignals reads it.
  Programs.push_back({pid, name});
  Say("started " + name + " (" + entry + ")");
}

void TSession::Reap() {
  int status = 0;
  pid_t pid;
  // Several ended children can share one pending SIGCHLD, so this goes on until waitpid reports
  // none.
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    for (auto it = Programs.begin(); it != Programs.end(); ++it) {
      if (it->Pid != pid)
        continue;
      Say(it->Name + (WIFSIGNALED(status) ? " was killed" : " ended"));
      // The erase invalidates the iterator, so the loop has to be left right after it.
      Programs.erase(it);
      break;
    }
  }
}

void TSession::HandleSignals() {
  signalfd_siginfo info;
  // Drains all waiting signals; this needs a descriptor that does not block, whose read fails once
  // it is empty.
  while (read(Server.SignalFd(), &info, sizeof info) == ssize_t(sizeof info)) {
    if (info.ssi_signo == SIGCHLD)
      Reap();
    else
      StopAsked = true;
  }
}

bool TSession::EndPrograms(TEnding how) {
  if (how != TEnding::Kill) {
    // The platform turns SIGTERM into the end-of-session messages.
    for (const TProgram& p : Programs)
      kill(-p.Pid, SIGTERM);
    // One deadline for all programs together, not one for each.
    TClock::time_point deadline = TClock::now() + EndTimeout;
    while (!Programs.empty()) {
      // Rounded down to whole milliseconds, so a remainder of 0.6 ms counts as 0 and ends the
      // wait.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
      if (left.count() <= 0)
        break;
      // SIGCHLD wakes the poll and Reap shortens Programs. A stop signal arriving meanwhile sets
      // StopAsked, which the caller must check afterwards.
      pollfd p{Server.SignalFd(), POLLIN, 0};
      if (poll(&p, 1, int(left.count())) > 0)
        HandleSignals();
    }
    if (Programs.empty())
      return true;
    // Programs that did end stay ended; the others remain in Programs and are asked again by the
    // next request.
    if (how == TEnding::Ask) {
      for (const TProgram& p : Programs)
        Complain(p.Name + " did not end; the request is given up");
      return false;
    }
  }
  for (const TProgram& p : Programs) {
    kill(-p.Pid, SIGKILL);
    // Collected here directly, so that no ended child is left over and Reap does not report it a
    // second time.
    waitpid(p.Pid, nullptr, 0);
    Say(p.Name + " was ended");
  }
  Programs.clear();
  return true;
}

void TSession::StopCard() {
  if (CardDaemonRuns() && StopCardDaemon() == 0)
    Say("the card stopped");
}

bool TSession::TakeRequest(UINT& flags) {
  // Close-on-exec keeps the connection from being inherited by programs started later.
  int fd = accept4(Server.ListenFd(), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0)
    return false;
  ucred peer{};
  socklen_t length = sizeof peer;
  bool taken = false;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
    Complain("refused a request of another user");
  } else {
    std::string line = ReadLine(fd, RequestTimeoutMs, 64);
    size_t end = line.find('\n');
    // The line feed must be the last byte: "exit 6\n" has end = 6 and size 7 and is parsed as
    // "exit 6", while anything after the line feed is refused.
    taken = end != std::string::npos && end + 1 == line.size() &&
            MachineSession::ParseExitRequest(std::string_view(line).substr(0, end), flags);
    const char* answer = taken ? "ok\n" : "refused\n";
    // "ok" means the request was accepted, not carried out, as it is sent before any program is
    // ended. MSG_NOSIGNAL turns a peer that has gone into an error instead of SIGPIPE.
    send(fd, answer, std::strlen(answer), MSG_NOSIGNAL);
    if (!taken)
      Complain("refused a request that is none");
  }
  close(fd);
  return taken;
}

int TSession::Run() {
  Say("starts on " + Machine::RootDir());
  Start();
  while (true) {
    pollfd fds[2] = {{Server.ListenFd(), POLLIN, 0}, {Server.SignalFd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      throw SystemError("cannot wait");
    }
    // Signals come first, so a stop that arrives together with a request wins and the request is
    // not taken.
    if (fds[1].revents != 0)
      HandleSignals();
    UINT flags = 0;
    if (!StopAsked && fds[0].revents != 0 && TakeRequest(flags)) {
      // The flags are bits: 6 is EWX_REBOOT (2) with EWX_FORCE (4), a restart that kills.
      // EWX_LOGOFF is 0 and cannot be tested for, so it falls to the last branch.
      TEnding how = (flags & EWX_FORCE) != 0 ? TEnding::Kill : TEnding::Ask;
      if (flags & (EWX_SHUTDOWN | EWX_POWEROFF)) {
        Say("shutting down");
        if (EndPrograms(how))
          StopAsked = true;
      } else if (flags & EWX_REBOOT) {
        Say("restarting");
        // A stop signal may have come while EndPrograms waited; then nothing is started again.
        if (EndPrograms(how) && !StopAsked) {
          StopCard();
          Start();
        }
      } else {
        Say("logging off");
        if (EndPrograms(how) && !StopAsked)
          LogOn();
      }
    }
    if (StopAsked) {
      // After a granted shut-down Programs is already empty and this returns at once; after a stop
      // signal it does the ending.
      EndPrograms(TEnding::AskThenKill);
      StopCard();
      Trace::Event("session-end", {});
      Say("ended");
      return 0;
    }
  }
}

} // namespace

// Exceptions from Open and from the loop pass through to the caller.
int RunSession(const std::string& machineFile) {
  TSession session(machineFile);
  session.Open();
  return session.Run();
}
