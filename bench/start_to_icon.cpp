// How long a program takes from its start to its first sign of life, and
// what it holds in memory then. It starts the program and waits for one of
//   --window TITLE   a top-level window whose title begins with TITLE to be
//                    mapped on the X server DISPLAY names;
//   --trace EVENT    a line of the program's trace (TARVOX_TRACE, set to a
//                    file of this run) that begins with the event's name;
// then prints one line, "<milliseconds> <resident KiB> <qt> <CPU ms>": the
// time from the start to the sign, the memory the program holds then, 1
// when a Qt library is mapped into it, and the CPU time its threads took
// so far (not that of the programs it started); and ends the program with
// SIGTERM.
//
//   bench_start_to_icon (--window TITLE | --trace EVENT) -- PROGRAM [ARGS...]
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using TClock = std::chrono::steady_clock;
constexpr int TimeoutMs = 20000;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "bench_start_to_icon: %s\n", message.c_str());
  std::exit(1);
}

pid_t Start(char** argv) {
  pid_t pid = fork();
  if (pid < 0)
    Fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    execvp(argv[0], argv);
    std::fprintf(stderr, "bench_start_to_icon: %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  return pid;
}

// The window's title, from _NET_WM_NAME or else WM_NAME.
std::string Title(xcb_connection_t* c, xcb_window_t window, xcb_atom_t netWmName) {
  for (xcb_atom_t atom : {netWmName, xcb_atom_t(XCB_ATOM_WM_NAME)}) {
    if (atom == XCB_ATOM_NONE)
      continue;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    if (!reply)
      continue;
    std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                      size_t(xcb_get_property_value_length(reply)));
    free(reply);
    if (!title.empty())
      return title;
  }
  return {};
}

// The start and the moment the program gave its sign, taken as it is seen:
// what follows (closing the connection or the watch) may take a while.
struct TTimes {
  TClock::time_point Start;
  TClock::time_point Seen;
};

// Waits until a window whose title begins with prefix is mapped; false
// when the time runs out or the program ends first.
bool WaitForWindow(char** argv, const std::string& prefix, pid_t& pid, TTimes& times) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c))
    Fail("cannot open the display");
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
  const char name[] = "_NET_WM_NAME";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  xcb_atom_t netWmName = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(atom);
  xcb_flush(c);
  times.Start = TClock::now();
  pid = Start(argv);
  bool found = false;
  // A window may be mapped before its title is set: look at each mapped
  // window again whenever a title changes.
  std::vector<xcb_window_t> mapped;
  while (!found) {
    int left =
        TimeoutMs -
        int(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - times.Start)
                .count());
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    if (left <= 0 || waitpid(pid, nullptr, WNOHANG) == pid)
      break;
    if (poll(&fd, 1, std::min(left, 50)) <= 0)
      continue;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
        auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (Title(c, map->window, netWmName).rfind(prefix, 0) == 0) {
          times.Seen = TClock::now();
          found = true;
        }
      }
      free(event);
      if (found)
        break;
    }
  }
  xcb_disconnect(c);
  return found;
}

// Waits until the trace file has a line that begins with the event.
bool WaitForTrace(char** argv, const std::string& event, pid_t& pid, TTimes& times) {
  char path[] = "/tmp/bench_start_to_icon.XXXXXX";
  int file = mkstemp(path);
  if (file < 0)
    Fail(std::string("a trace file: ") + std::strerror(errno));
  close(file);
  setenv("TARVOX_TRACE", path, 1);
  int watch = inotify_init1(IN_CLOEXEC);
  inotify_add_watch(watch, path, IN_MODIFY);
  times.Start = TClock::now();
  pid = Start(argv);
  bool found = false;
  std::ifstream trace(path);
  while (!found) {
    int left =
        TimeoutMs -
        int(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - times.Start)
                .count());
    if (left <= 0 || waitpid(pid, nullptr, WNOHANG) == pid)
      break;
    pollfd fd{watch, POLLIN, 0};
    if (poll(&fd, 1, std::min(left, 50)) > 0) {
      char buffer[4096];
      [[maybe_unused]] ssize_t n = read(watch, buffer, sizeof buffer);
    }
    std::string line;
    trace.clear();
    while (std::getline(trace, line))
      // A trace line is "<program> <event> <fields>".
      if (!found && line.find(' ' + event + ' ') != std::string::npos) {
        times.Seen = TClock::now();
        found = true;
      }
  }
  close(watch);
  unlink(path);
  return found;
}

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// The CPU time the process's threads have taken, from the scheduler's
// nanoseconds (the clock ticks of /proc/PID/stat are too coarse).
double CpuMs(pid_t pid) {
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir)
    return -1;
  double ns = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
    double running = 0;
    if (schedstat >> running)
      ns += running;
  }
  closedir(dir);
  return ns / 1e6;
}

bool QtMapped(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libQt") != std::string::npos)
      return true;
  return false;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0)
    Fail("usage: bench_start_to_icon (--window TITLE | --trace EVENT) -- PROGRAM [ARGS...]");
  std::string mode = argv[1], what = argv[2];
  if (mode != "--window" && mode != "--trace")
    Fail("the first argument is --window or --trace, not " + mode);
  pid_t pid = -1;
  TTimes times;
  bool found = mode == "--window" ? WaitForWindow(argv + 4, what, pid, times)
                                  : WaitForTrace(argv + 4, what, pid, times);
  auto elapsed = std::chrono::duration<double, std::milli>(times.Seen - times.Start).count();
  long resident = ResidentKiB(pid);
  bool qt = QtMapped(pid);
  double cpu = CpuMs(pid);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!found)
    Fail(std::string(argv[4]) + " showed no " + what);
  std::printf("%.1f %ld %d %.1f\n", elapsed, resident, qt ? 1 : 0, cpu);
  return 0;
}
