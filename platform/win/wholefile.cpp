/*
 * Opens the file, checks it through the open descriptor, then reads it in chunks. The first
 * failure recorded in error or problem stops the reading, and both become one answer after the
 * file is closed.
 */
#include "platform/win/wholefile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string ReadWholeFile(const std::string& path, std::string& text, size_t maxSize) {
  text.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return std::string("cannot read: ") + std::strerror(errno);
  int error = 0;
  std::string problem;
  struct stat st;
  if (fstat(fd, &st) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    problem = "not a regular file";
  else if (uintmax_t(st.st_size) > maxSize)
    problem = "has " + std::to_string(st.st_size) + " bytes, more than " + std::to_string(maxSize);
  char chunk[65536];
  // The limit is checked again for each chunk because a file can grow after fstat. text never
  // exceeds maxSize, so the subtraction cannot wrap.
  while (error == 0 && problem.empty()) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0)
      break;
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      error = errno;
    else if (size_t(n) > maxSize - text.size())
      problem = "has more than " + std::to_string(maxSize) + " bytes";
    else
      text.append(chunk, size_t(n));
  }
  close(fd);
  if (error != 0)
    problem = std::string("cannot read: ") + std::strerror(error);
  if (!problem.empty())
    text.clear();
  // Set last, since the calls before it may change errno.
  errno = error;
  return problem;
}
