/*
 * Paces lines to stderr with a token bucket and keeps the file behind it bounded. Write first lets
 * Catch settle an owed note, then Take spends one token, and Put appends the line, moving a full
 * file aside beforehand. Time is passed in by the caller.
 */
#include "sim/card/cardlog.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TCardLog::TCardLog(TLimits limits) : Limits(limits), Tokens(limits.Burst), Last(TClock::now()) {}

void TCardLog::UseFile(const std::string& path) {
  FilePath = path;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0)
    fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    // Replacing the descriptor itself redirects everything the process writes to stderr.
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
}

bool TCardLog::Take(TClock::time_point now) {
  std::chrono::duration<double> passed = now - Last;
  Last = now;
  // At 20 a second, half a second earns 10 tokens, capped at Burst.
  Tokens = std::min(Limits.Burst, Tokens + passed.count() * Limits.PerSecond);
  if (Tokens < 1)
    return false;
  Tokens -= 1;
  return true;
}

void TCardLog::Put(const std::string& line) {
  std::string text = "tarvoxsim: " + line + "\n";
  if (!FilePath.empty()) {
    struct stat st;
    if (fstat(STDERR_FILENO, &st) == 0 && size_t(st.st_size) + text.size() > Limits.MaxFileSize &&
        rename(FilePath.c_str(), (FilePath + ".1").c_str()) == 0)
      UseFile(FilePath);
  }
  // One write per line, so that lines of several writers never mix.
  ssize_t written = write(STDERR_FILENO, text.data(), text.size());
  (void)written;
}

void TCardLog::Catch(TClock::time_point now) {
  if (LeftOut == 0 || !Take(now))
    return;
  Put(std::to_string(LeftOut) + " more messages were left out");
  LeftOut = 0;
}

void TCardLog::Write(const std::string& text, TClock::time_point now) {
  Catch(now);
  // While a note is still owed nothing else passes, so the note marks the gap.
  if (LeftOut > 0 || !Take(now)) {
    ++LeftOut;
    return;
  }
  Put(text);
}
