/*
 * Makes loading, changing and saving the registry one step among processes, by holding an flock on
 * a separate file throughout. The lock object comes first in ChangeRegistry and so is released
 * last, after the save or when an exception passes through.
 */
#include "platform/registry/registry_change.h"

#include "platform/win/machine.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

// Changes take milliseconds; a lock held longer than this belongs to a
// program that hangs.
constexpr auto LockTimeout = std::chrono::seconds(10);

class TRegistryLock {
public:
  TRegistryLock() {
    std::string path = Machine::RuntimeDir() + "/registry.lock";
    Fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (Fd < 0)
      throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    auto deadline = std::chrono::steady_clock::now() + LockTimeout;
    while (flock(Fd, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        close(Fd);
        throw std::runtime_error("the registry stays locked by another program (" + path + ")");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~TRegistryLock() { close(Fd); }
  TRegistryLock(const TRegistryLock&) = delete;
  TRegistryLock& operator=(const TRegistryLock&) = delete;

private:
  int Fd = -1;
};

} // namespace

// The change must not call ChangeRegistry itself: the second descriptor would wait for the first
// until the timeout and then throw.
bool ChangeRegistry(const std::function<bool(TRegistryFile&)>& change) {
  TRegistryLock lock;
  std::string path = RegistryFilePath();
  TRegistryFile reg = TRegistryFile::Load(path);
  if (!change(reg))
    return false;
  reg.Save(path);
  return true;
}
