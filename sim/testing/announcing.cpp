/*
 * Starts a server as a child process and reads the one line it announces through a pipe. The
 * constructor passes the number of the pipe's write end to the caller's function, which builds the
 * command line around it, then waits for the line; the destructor ends the child.
 */
#include "sim/testing/announcing.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

TAnnouncingServer::TAnnouncingServer(
    const std::function<std::vector<std::string>(const std::string& fd)>& args) {
  int fds[2];
  if (pipe(fds) != 0)
    return;
  std::vector<std::string> words = args(std::to_string(fds[1]));
  // The pointers refer into words, which must therefore stay alive and unchanged until the spawn
  // has been made.
  std::vector<char*> argv;
  for (std::string& a : words)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // An FPid of -1 skips the wait below and keeps the destructor from calling kill, where -1 would
  // address every process it may signal.
  if (posix_spawnp(&FPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    FPid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  std::string line;
  // Polling in steps of 100 ms lets the deadline be checked while the server is silent.
  while (FPid > 0 && std::chrono::steady_clock::now() < deadline && poll(&p, 1, 100) >= 0) {
    char c;
    if (!(p.revents & POLLIN))
      continue;
    if (read(fds[0], &c, 1) != 1 || c == '\n')
      break;
    line += c;
  }
  close(fds[0]);
  FLine = line;
}

TAnnouncingServer::~TAnnouncingServer() {
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }
}
