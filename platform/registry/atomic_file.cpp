#include "platform/registry/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// The most links followed from a path, as the kernel allows.
constexpr int MaxLinkHops = 40;

std::runtime_error WriteError(const std::string& path, int error) {
  return std::runtime_error("cannot write " + path + ": " + std::strerror(error));
}

// The file a path names after following its symbolic links, also when the
// last of them points to nothing yet.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < MaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return current;
    std::string target(size_t(st.st_size > 0 ? st.st_size : 4096), '\0');
    ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n <= 0 || size_t(n) > target.size())
      return current;
    target.resize(size_t(n));
    if (target.front() != '/') {
      size_t slash = current.find_last_of('/');
      if (slash != std::string::npos)
        target = current.substr(0, slash + 1) + target;
    }
    current = target;
  }
  throw WriteError(path, ELOOP);
}

// The process's umask, read without changing it.
mode_t CurrentUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found)
      return mode_t(mask);
  }
  return 022;
}

// Opens the temporary file and takes its lock. A writer that renamed the
// file this one waited for has made it the target, so the lock is taken
// again until it is held on the file that bears the temporary's name.
int LockTemporary(const std::string& temp) {
  while (true) {
    int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
      return -1;
    int rc;
    do
      rc = flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    struct stat held, named;
    if (rc != 0 || fstat(fd, &held) != 0) {
      int error = errno;
      close(fd);
      errno = error;
      return -1;
    }
    if (lstat(temp.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      return fd;
    close(fd);
  }
}

int WriteAll(int fd, std::string_view content) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return n < 0 ? errno : EIO;
    p += n;
    left -= size_t(n);
  }
  return 0;
}

// The names in a list of extended attributes that belong to the user
// namespace; the file's attributes the system keeps are not the writer's
// to carry over.
std::vector<std::string> UserAttributes(const std::vector<char>& list) {
  std::vector<std::string> names;
  for (size_t at = 0; at < list.size();) {
    std::string name(list.data() + at);
    at += name.size() + 1;
    if (name.rfind("user.", 0) == 0)
      names.push_back(name);
  }
  return names;
}

std::vector<char> AttributeList(int fd, const char* path) {
  for (;;) {
    ssize_t size = fd >= 0 ? flistxattr(fd, nullptr, 0) : listxattr(path, nullptr, 0);
    if (size <= 0)
      return {};
    std::vector<char> list(size_t(size) + 1, '\0');
    ssize_t n = fd >= 0 ? flistxattr(fd, list.data(), size_t(size))
                        : listxattr(path, list.data(), size_t(size));
    if (n >= 0) {
      list.resize(size_t(n));
      return list;
    }
    if (errno != ERANGE)
      return {};
  }
}

// Gives the temporary the user attributes of the file it replaces (such
// as its DOS attributes) and no others: a temporary a dead writer left may
// still carry those of its own file. 0, or the error; a file system
// without extended attributes has none to carry.
int CarryAttributes(const std::string& target, int fd) {
  for (const std::string& name : UserAttributes(AttributeList(fd, nullptr)))
    if (fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA)
      return errno;
  for (const std::string& name : UserAttributes(AttributeList(-1, target.c_str()))) {
    std::vector<char> value;
    ssize_t n;
    do {
      n = getxattr(target.c_str(), name.c_str(), nullptr, 0);
      if (n < 0)
        return errno == ENODATA ? 0 : errno;
      value.resize(size_t(n));
      n = getxattr(target.c_str(), name.c_str(), value.data(), value.size());
    } while (n < 0 && errno == ERANGE);
    if (n < 0)
      return errno;
    if (fsetxattr(fd, name.c_str(), value.data(), size_t(n), 0) != 0)
      return errno;
  }
  return 0;
}

} // namespace

void WriteFileAtomically(const std::string& path, std::string_view content, int mode) {
  std::string target = FollowLinks(path);
  std::string temp = target + ".tmp";
  int fd = LockTemporary(temp);
  if (fd < 0)
    throw WriteError(path, errno);
  struct stat old;
  mode_t newMode = stat(target.c_str(), &old) == 0 ? old.st_mode & 07777
                                                   : mode_t(mode) & ~CurrentUmask() & 07777;
  int error = 0;
  if (ftruncate(fd, 0) != 0)
    error = errno;
  if (error == 0)
    error = WriteAll(fd, content);
  if (error == 0 && fchmod(fd, newMode) != 0)
    error = errno;
  if (error == 0)
    error = CarryAttributes(target, fd);
  if (error == 0 && fsync(fd) != 0)
    error = errno;
  if (error == 0 && rename(temp.c_str(), target.c_str()) != 0)
    error = errno;
  // Removed while the lock is held, so that no other writer has it.
  if (error != 0)
    unlink(temp.c_str());
  close(fd);
  if (error != 0)
    throw WriteError(path, error);
}
