#include "sim/testing/sandbox.h"

#include "platform/win/wow32.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// Turns a waitpid status into the shell's convention: exit(3) gives 3, and death by SIGKILL (9)
// gives 128 + 9 = 137.
int ExitCodeOf(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

// The environment of this process with env on top, as spawn wants it.
class TSpawnEnvironment {
public:
  explicit TSpawnEnvironment(const TEnvironment& env) {
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      // Compares whole names up to the '=', so that setting PATH does not drop an inherited
      // PATH_X.
      std::string name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const auto& [key, value] : env)
        replaced = replaced || key == name;
      if (!replaced)
        Entries.push_back(entry);
    }
    for (const auto& [key, value] : env)
      Entries.push_back(key + "=" + value);
    // Pointers are taken only once Entries is complete, because a growing vector moves its strings
    // and would leave earlier pointers dangling. They stay good as long as this object lives.
    for (std::string& entry : Entries)
      Pointers.push_back(entry.data());
    Pointers.push_back(nullptr);
  }
  char** Get() { return Pointers.data(); }

private:
  std::vector<std::string> Entries;
  std::vector<char*> Pointers;
};

// The pointers lead into path and args, so both must outlive the result. The const_cast is there
// because posix_spawn takes char* elements; the null ends the list.
std::vector<char*> Arguments(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The name must not be empty, as front() reads its first character. The PATH is not searched: a
// name without a leading slash is taken from the bin folder.
std::string ProgramPath(const std::string& program) {
  return program.front() == '/' ? program : TSandbox::BinDir() + "/" + program;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace

bool ProcessEnded(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("State:", 0) == 0)
      return line.find('Z') != std::string::npos;
  return true;
}

TBackground::TBackground(pid_t pid, std::string outPath, std::string errPath)
    : ProcessId(pid), OutPath(std::move(outPath)), ErrPath(std::move(errPath)) {}

TBackground::~TBackground() {
  // A program that Wait has not reaped is killed and then waited for, so that no zombie stays
  // behind.
  if (!Ended) {
    kill(ProcessId, SIGKILL);
    waitpid(ProcessId, nullptr, 0);
  }
}

bool TBackground::Signal(int signal) {
  // Once Wait has reaped the program its pid may be given to another process, so Ended must be
  // tested before kill.
  return !Ended && kill(ProcessId, signal) == 0;
}

TRunResult TBackground::Wait(std::chrono::milliseconds timeout) {
  TRunResult result;
  if (Ended)
    throw std::logic_error("TBackground::Wait called twice");
  TClock::time_point deadline = TClock::now() + timeout;
  int status = 0;
  // WNOHANG makes waitpid return 0 while the program runs, so the loop can watch the deadline
  // between short sleeps.
  while (waitpid(ProcessId, &status, WNOHANG) == 0) {
    if (TClock::now() >= deadline) {
      result.TimedOut = true;
      kill(ProcessId, SIGKILL);
      // SIGKILL cannot be ignored, so this blocking wait ends; it also fills status, from which
      // the exit code becomes 137.
      waitpid(ProcessId, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Ended = true;
  result.ExitCode = ExitCodeOf(status);
  result.Out = ReadWhole(OutPath);
  result.Err = ReadWhole(ErrPath);
  return result;
}

TSandbox::TSandbox() {
  std::string pattern = (fs::temp_directory_path() / "tarvox-sandbox-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern holds the real path afterwards. A failure
  // throws before the environment has been touched.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error(std::string("cannot make a sandbox: ") + std::strerror(errno));
  RootPath = pattern;
  const std::pair<const char*, std::string> settings[] = {
      {"TARVOX_ROOT", RootPath},
      {"TARVOX_DESKTOP", "headless"},
      {"TARVOX_TRACE", RootPath + "/trace.log"},
  };
  for (const auto& [name, value] : settings) {
    const char* old = std::getenv(name);
    // The old value is saved before setenv replaces it; nullopt records that the variable was
    // unset, which differs from being empty.
    SavedEnvironment.emplace_back(name,
                                  old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  // The heap of an earlier machine must not serve this one.
  Heap16::Close();
}

TSandbox::~TSandbox() {
  // Stop runs a program that needs TARVOX_ROOT and the folder, so it comes before the environment
  // is restored and the folder removed.
  if (Started)
    Stop();
  Heap16::Close();
  for (const auto& [name, old] : SavedEnvironment) {
    if (old)
      setenv(name.c_str(), old->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::error_code ignored;
  // The error_code overload reports failure without throwing a filesystem error out of the
  // destructor.
  fs::remove_all(RootPath, ignored);
}

std::string TSandbox::BinDir() {
  return TARVOX_BIN_DIR;
}

std::string TSandbox::Path(std::string_view relative) const {
  return RootPath + "/" + std::string(relative);
}

void TSandbox::WriteFile(std::string_view relative, std::string_view content) const {
  fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), std::streamsize(content.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

std::string TSandbox::ReadFile(std::string_view relative) const {
  return ReadWhole(Path(relative));
}

bool TSandbox::Exists(std::string_view relative) const {
  return fs::exists(Path(relative));
}

std::string TSandbox::WriteMachine(std::string_view description) {
  MachinePath = Path("machine.txt");
  WriteFile("machine.txt", description);
  return MachinePath;
}

TRunResult TSandbox::Install() {
  return Run("tarvoxsim", {"install"});
}

TRunResult TSandbox::Start() {
  // Set before the run, so that the destructor calls Stop even when the start command fails or
  // times out.
  Started = true;
  if (MachinePath.empty())
    return Run("tarvoxsim", {"start"});
  return Run("tarvoxsim", {"start", MachinePath});
}

TRunResult TSandbox::Stop() {
  return Run("tarvoxsim", {"stop"});
}

TRunResult TSandbox::Run(const std::string& program, const std::vector<std::string>& args,
                         const TEnvironment& env, std::chrono::milliseconds timeout) const {
  TRunResult result;
  int out[2];
  int err[2];
  // O_CLOEXEC closes the original descriptors when the program starts; the copies made by adddup2
  // below lack the flag and stay open as its stdout and stderr.
  if (pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot make a pipe");
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    throw std::runtime_error("cannot make a pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::string path = ProgramPath(program);
  std::vector<char*> argv = Arguments(path, args);
  TSpawnEnvironment environment(env);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environment.Get());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends, or read would never report the end of the output.
  close(out[1]);
  close(err[1]);
  // posix_spawn returns the error number itself. A failed start does not throw here: ExitCode
  // stays -1 and Err says why.
  if (rc != 0) {
    close(out[0]);
    close(err[0]);
    result.Err = "cannot start " + path + ": " + std::strerror(rc);
    return result;
  }

  // Read both pipes until the program has ended and they are drained. A
  // program may leave a child holding them; once the program has ended, its
  // output is taken for complete after a short grace.
  TClock::time_point deadline = TClock::now() + timeout;
  TClock::time_point graceEnd = TClock::time_point::max();
  int status = 0;
  bool exited = false;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.Out, &result.Err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    TClock::time_point now = TClock::now();
    if (!exited && now >= deadline) {
      result.TimedOut = true;
      kill(pid, SIGKILL);
    }
    if (exited && now >= graceEnd)
      break;
    // Watching both pipes together keeps a program from blocking on a full stderr while stdout is
    // being read. The 10 ms bound lets the deadline and the exit be checked even when nothing is
    // written.
    poll(fds, 2, 10);
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char chunk[4096];
      ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, and the loop ends once both are -1.
        fds[i].fd = -1;
      }
    }
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      graceEnd = TClock::now() + std::chrono::milliseconds(200);
    }
  }
  for (pollfd& fd : fds)
    if (fd.fd >= 0)
      close(fd.fd);
  if (!exited)
    waitpid(pid, &status, 0);
  result.ExitCode = ExitCodeOf(status);
  return result;
}

std::unique_ptr<TBackground> TSandbox::Spawn(const std::string& program,
                                             const std::vector<std::string>& args,
                                             const TEnvironment& env) const {
  // The number keeps the output files of several programs apart: the first writes background-1.out
  // and background-1.err.
  int n = ++Spawned;
  std::string outPath = Path("background-" + std::to_string(n) + ".out");
  std::string errPath = Path("background-" + std::to_string(n) + ".err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // With files instead of pipes, the program cannot block on output that nobody reads before Wait.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string path = ProgramPath(program);
  std::vector<char*> argv = Arguments(path, args);
  TSpawnEnvironment environment(env);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environment.Get());
  posix_spawn_file_actions_destroy(&actions);
  // Unlike Run, this throws when the program cannot start, as there is no process for a
  // TBackground to own.
  if (rc != 0)
    throw std::runtime_error("cannot start " + path + ": " + std::strerror(rc));
  return std::make_unique<TBackground>(pid, outPath, errPath);
}

std::vector<std::string> TSandbox::TraceLines() const {
  std::vector<std::string> lines;
  // Reads the whole file anew on each call; a trace that does not exist yet gives no lines.
  std::istringstream in(ReadFile("trace.log"));
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}
