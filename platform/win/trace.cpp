/*
 * Builds one line per event and appends it to the trace file. The first call of Enabled or Event
 * creates the process's single TSink, which reads TARVOX_TRACE and opens the file; a later change
 * of the variable has no effect in that process. Text and Number turn values into strings, and
 * Event escapes the quoted ones.
 */
#include "platform/win/trace.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace Trace {
namespace {

struct TSink {
  // Stays negative when the variable is unset or empty or the file cannot be opened; Event then
  // does nothing.
  int Fd = -1;
  std::string Program;
  std::mutex Lock;

  TSink() {
    const char* path = std::getenv("TARVOX_TRACE");
    if (path == nullptr || *path == '\0')
      return;
    // O_APPEND puts each write at the file's current end, so processes sharing the file do not
    // overwrite each other.
    Fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string full = n > 0 ? std::string(exe, size_t(n)) : std::string("?");
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so "?" is kept whole.
    Program = full.substr(full.find_last_of('/') + 1);
  }
};

TSink& Sink() {
  static TSink sink;
  return sink;
}

} // namespace

TField Text(std::string_view name, std::string_view value) {
  // The field keeps a view of the name but a copy of the value, so the name must outlive the
  // field.
  return TField{name, std::string(value), true};
}

TField Number(std::string_view name, long long value) {
  return TField{name, std::to_string(value), false};
}

bool Enabled() {
  return Sink().Fd >= 0;
}

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '"':
      out += "\\\"";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      out += c;
    }
  }
  return out;
}

void Event(std::string_view event, std::initializer_list<TField> fields) {
  TSink& sink = Sink();
  if (sink.Fd < 0)
    return;
  std::string line = sink.Program;
  line += ' ';
  line += event;
  for (const TField& f : fields) {
    line += ' ';
    line += f.Name;
    line += '=';
    if (f.Quoted) {
      line += '"';
      line += Escape(f.Value);
      line += '"';
    } else {
      line += f.Value;
    }
  }
  line += '\n';
  // Held over the whole loop, so that a line needing several writes is not mixed with another
  // thread's.
  std::lock_guard<std::mutex> guard(sink.Lock);
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = write(sink.Fd, p, left);
    if (n <= 0)
      break;
    p += n;
    left -= size_t(n);
  }
}

} // namespace Trace
