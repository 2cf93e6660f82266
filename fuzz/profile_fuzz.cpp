// The private-profile functions: a file of any bytes, then one write. A
// write that reports success reads back; a key that was not written keeps
// its value; a file the write refuses stays as it was.
//
// The input: three bytes (what to do, then the lengths of the section and
// key names), the names, another section and key to watch (each up to a
// zero byte), the value up to a zero byte, and the rest is the file.
#include "platform/profile/profileapi.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos)
    return "";
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
         });
}

// The value as the profile functions read it: trimmed, matching quotes off.
std::string AsRead(std::string_view value) {
  std::string v = Trim(value);
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
    v = v.substr(1, v.size() - 2);
  return v;
}

// Takes text up to a zero byte (or the end) from the input.
std::string Take(std::string_view& input) {
  size_t end = input.find('\0');
  std::string text(input.substr(0, end));
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return text;
}

const std::string& Folder() {
  static const std::string folder = [] {
    // A folder in memory: every write is flushed to disk.
    char pattern[] = "/dev/shm/tarvox-fuzz-XXXXXX";
    char* made = mkdtemp(pattern);
    if (made == nullptr)
      std::abort();
    return std::string(made);
  }();
  return folder;
}

std::string Read(const std::string& path) {
  std::string content;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  char chunk[65536];
  ssize_t n;
  while (fd >= 0 && (n = read(fd, chunk, sizeof chunk)) > 0)
    content.append(chunk, size_t(n));
  if (fd >= 0)
    close(fd);
  return content;
}

std::string Get(const std::string& section, const std::string& key, const std::string& path) {
  char value[4096];
  GetPrivateProfileStringA(section.c_str(), key.c_str(),
                           "\x01"
                           "default",
                           value, sizeof value, path.c_str());
  return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 1)
    return 0;
  char what = input[0] % 3; // 0: set a key, 1: delete a key, 2: delete a section
  input.remove_prefix(1);
  std::string section = Take(input), key = Take(input);
  std::string otherSection = Take(input), otherKey = Take(input);
  std::string value = Take(input);
  std::string path = Folder() + "/fuzz.ini";
  {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, input.data(), input.size()) != ssize_t(input.size()))
      std::abort();
    close(fd);
  }
  std::string otherBefore = Get(otherSection, otherKey, path);
  BOOL done = WritePrivateProfileStringA(section.c_str(), what == 2 ? nullptr : key.c_str(),
                                         what == 0 ? value.c_str() : nullptr, path.c_str());
  if (!done) {
    if (Read(path) != input)
      std::abort();
    return 0;
  }
  std::string now = Get(section, key, path);
  if (what == 0 && now != AsRead(value).substr(0, 4095))
    std::abort();
  if (what != 0 && now != "\x01"
                          "default")
    std::abort();
  bool sameSection = SameText(Trim(section), Trim(otherSection));
  bool touched = sameSection && (what == 2 || SameText(Trim(key), Trim(otherKey)));
  if (!touched && Get(otherSection, otherKey, path) != otherBefore)
    std::abort();
  return 0;
}
