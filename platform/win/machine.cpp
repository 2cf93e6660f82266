#include "platform/win/machine.h"

#include "platform/win/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Machine {
namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0')
    return home;
  const passwd* pw = getpwuid(getuid());
  if (pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir != '\0')
    return pw->pw_dir;
  throw std::runtime_error("cannot find the machine's root: neither TARVOX_ROOT, XDG_DATA_HOME "
                           "nor HOME is set, and the user has no home folder");
}

// The entry of folder dir whose name equals name without regard to case;
// the smallest such name when several do, so that the choice is stable.
// Empty when none does.
std::string FindEntryIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr)
    return {};
  std::string found;
  while (const dirent* e = readdir(d)) {
    if (SameText(name, e->d_name) && (found.empty() || found > e->d_name))
      found = e->d_name;
  }
  closedir(d);
  return found;
}

// The names of a path with slashes, without empty ones.
std::vector<std::string> Split(const std::string& unixPath) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= unixPath.size();) {
    size_t end = std::min(unixPath.find('/', start), unixPath.size());
    if (end > start)
      parts.push_back(unixPath.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string Join(bool absolute, const std::vector<std::string>& names) {
  std::string path = absolute ? "/" : "";
  for (size_t i = 0; i < names.size(); ++i)
    path += (i > 0 ? "/" : "") + names[i];
  return path;
}

// The names of the machine's root, "." and ".." taken as they read; none
// when there is no machine or the path is not of its kind (absolute or
// relative), so that nothing holds such a path below it.
std::vector<std::string> RootNames(bool absolute) {
  std::string root;
  try {
    root = RootDir();
  } catch (const std::runtime_error&) {
    return {};
  }
  if ((root.front() == '/') != absolute)
    return {};
  std::vector<std::string> names;
  for (const std::string& part : Split(root)) {
    if (part == "." || (part == ".." && absolute && names.empty()))
      continue;
    if (part == ".." && !names.empty() && names.back() != "..")
      names.pop_back();
    else
      names.push_back(part);
  }
  return names;
}

void MakeFolders(const std::string& path, mode_t lastMode) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string parent = path.substr(0, slash);
    if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot create the folder " + parent + ": " + std::strerror(errno));
  }
  if (mkdir(path.c_str(), lastMode) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create the folder " + path + ": " + std::strerror(errno));
}

} // namespace

std::string RootDir() {
  const char* root = std::getenv("TARVOX_ROOT");
  if (root != nullptr && *root != '\0')
    return WithoutTrailingSlashes(root);
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && *data != '\0')
    return WithoutTrailingSlashes(data) + "/tarvox";
  return WithoutTrailingSlashes(HomeDir()) + "/.local/share/tarvox";
}

std::string WindowsDir() {
  return RootDir() + "/WINDOWS";
}

std::string SystemDir() {
  return RootDir() + "/WINDOWS/SYSTEM";
}

std::string RuntimeDir() {
  std::string dir = RootDir() + "/run";
  MakeFolders(dir, 0700);
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0)
    throw std::runtime_error("cannot use the runtime folder " + dir + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode))
    throw std::runtime_error("the runtime folder " + dir + " is not a folder");
  if (st.st_uid != geteuid())
    throw std::runtime_error("the runtime folder " + dir + " belongs to another user");
  if ((st.st_mode & 077) != 0)
    throw std::runtime_error("the runtime folder " + dir +
                             " is open to group or others; it must have mode 0700");
  return dir;
}

std::string ResolvePath(const std::string& path) {
  std::string unixPath = path;
  std::replace(unixPath.begin(), unixPath.end(), '\\', '/');
  bool absolute = !unixPath.empty() && unixPath.front() == '/';
  std::vector<std::string> root = RootNames(absolute);

  std::vector<std::string> names;
  // The leading names that ".." cannot take away: the machine's root once
  // the path has reached it.
  size_t floor = 0;
  // The leading names that name existing entries; a name after one that
  // matches nothing is kept as given.
  size_t matched = 0;
  for (const std::string& part : Split(unixPath)) {
    if (part == ".")
      continue;
    if (part == "..") {
      if (names.size() > floor && names.back() != "..") {
        names.pop_back();
        matched = std::min(matched, names.size());
      } else if (!absolute) {
        matched += matched == names.size();
        names.push_back(part);
      }
      continue;
    }
    std::string name = part;
    if (matched == names.size()) {
      std::string dir = Join(absolute, names);
      std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
      struct stat st;
      if (lstat((prefix + part).c_str(), &st) != 0)
        name = FindEntryIgnoringCase(dir, part);
      if (name.empty())
        name = part;
      else
        ++matched;
    }
    names.push_back(name);
    if (floor == 0 && !root.empty() && names == root)
      floor = names.size();
  }
  if (names.empty() && !absolute && !unixPath.empty())
    return ".";
  return Join(absolute, names);
}

} // namespace Machine
