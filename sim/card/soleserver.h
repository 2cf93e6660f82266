// What a server that runs alone on the machine holds while it serves: the
// stop signals, read from a descriptor; its pid file, locked, so that a
// second one finds it taken; its listening Unix socket.
#pragma once

#include <initializer_list>
#include <string>

class TSoleServer {
public:
  TSoleServer() = default;
  TSoleServer(const TSoleServer&) = delete;
  TSoleServer& operator=(const TSoleServer&) = delete;
  // Closes the socket and removes its file, then removes the pid file while
  // the lock is still held, so that one who waits for the lock finds both
  // gone.
  ~TSoleServer();

  // Blocks the signals, which from now on only SignalFd reports; a write to
  // a peer that has gone fails instead of raising SIGPIPE.
  void WatchSignals(std::initializer_list<int> signals);
  // Locks the pid file and empties it, so that a pid left by one that was
  // killed names nobody. Throws "<who> already runs on <root> (pid <n>)"
  // when another holds it.
  void Lock(const std::string& pidPath, const std::string& who);
  void WritePid();
  // Listens on a socket only the user may reach; a socket file left there
  // is a dead server's, as the lock is ours.
  void Listen(const std::string& socketPath, int backlog);
  // Closes the socket and removes its file, ahead of the rest.
  void StopListening();

  int SignalFd() const { return FSignalFd; }
  int ListenFd() const { return FListenFd; }

private:
  std::string FSocketPath;
  std::string FPidPath;
  int FLockFd = -1;
  int FListenFd = -1;
  int FSignalFd = -1;
};
