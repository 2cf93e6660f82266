/*
 * Implements Win32 file calls on POSIX ones. Each call that takes a name turns it into a host path
 * through Resolve, and failures set the last error and return the call's failure value. Attributes
 * are put together from the file's mode, a leading dot in its name and an extended attribute. A
 * search reads its folder once and keeps the results in a table behind a lock, from FindFirstFileA
 * to FindClose. TFileInUse and DeleteFileA meet through flock: a shared lock held on a file makes
 * its deletion fail.
 */
#include "platform/win/files.h"

#include "platform/win/handletable.h"
#include "platform/win/machine.h"
#include "platform/win/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Where hidden, system and archive are kept.
constexpr const char* AttributeName = "user.tarvox.dosattrib";
// Read-only and directory are not kept here, because AttributesOf takes them from the file's mode.
constexpr DWORD StoredBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

DWORD ErrorFromErrno(int error) {
  switch (error) {
  case ENOENT:
    return ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
    return ERROR_PATH_NOT_FOUND;
  case EACCES:
  case EPERM:
  case EISDIR:
    return ERROR_ACCESS_DENIED;
  case EROFS:
    return ERROR_WRITE_PROTECT;
  case ENAMETOOLONG:
    return ERROR_INVALID_NAME;
  case ENOTSUP:
    return ERROR_NOT_SUPPORTED;
  default:
    return ERROR_GEN_FAILURE;
  }
}

template <class T> T Fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

// A missing file whose folder is missing too is a missing path.
DWORD NotFound(const std::string& path) {
  // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0: the folder is empty and the
  // file itself counts as missing.
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  struct stat st;
  return folder.empty() || stat(folder.c_str(), &st) == 0 ? ERROR_FILE_NOT_FOUND
                                                          : ERROR_PATH_NOT_FOUND;
}

bool Resolve(LPCSTR name, std::string& path) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // ResolvePath may throw; callers of a Win32 function expect an error code instead.
  try {
    path = Machine::ResolvePath(name);
  } catch (const std::exception&) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  return true;
}

// The stored bits of the file; 0 where the file system keeps none.
DWORD StoredAttributes(const std::string& path) {
  char text[16] = {};
  // One byte is held back so that the zeroed buffer stays terminated. A longer value makes
  // getxattr fail and counts as no bits.
  ssize_t n = getxattr(path.c_str(), AttributeName, text, sizeof text - 1);
  if (n <= 0)
    return 0;
  return DWORD(std::strtoul(text, nullptr, 16)) & StoredBits;
}

// The attributes of what st describes, named name, found at path.
DWORD AttributesOf(const struct stat& st, const std::string& name, const std::string& path) {
  DWORD attributes = StoredAttributes(path);
  if (S_ISDIR(st.st_mode))
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & S_IWUSR) == 0)
    attributes |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..")
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it stands in when no other bit is set.
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// stat, or for a link that leads nowhere the link itself.
bool StatEntry(const std::string& path, struct stat& st) {
  return stat(path.c_str(), &st) == 0 || lstat(path.c_str(), &st) == 0;
}

std::string BaseName(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

// "*" and "?" against a name, without regard to case.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || SameLetter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

bool Matches(std::string_view pattern, std::string_view name) {
  // "name.*" also finds the name without an extension, as "*.*" finds all.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      MatchesPattern(pattern.substr(0, pattern.size() - 2), name))
    return true;
  return MatchesPattern(pattern, name);
}

// Whether a Windows file name can be this one: none holds a control
// character or any of \ / : * ? " < > |.
bool WindowsCanName(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    // As a signed char, a byte of a UTF-8 sequence is negative and would pass for a control
    // character.
    return static_cast<unsigned char>(c) < 32 ||
           std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
  });
}

FILETIME FileTime(const timespec& t) {
  // 100-nanosecond steps since 1601-01-01.
  constexpr int64_t EpochDifference = 11644473600LL;
  // The seconds are shifted to 1601 while still signed, so times before 1970 come out right too.
  // 1970 itself gives 116444736000000000.
  uint64_t ticks =
      uint64_t(int64_t(t.tv_sec) + EpochDifference) * 10000000ULL + uint64_t(t.tv_nsec / 100);
  return FILETIME{DWORD(ticks & 0xFFFFFFFF), DWORD(ticks >> 32)};
}

struct TSearch {
  std::vector<WIN32_FIND_DATAA> Entries;
  size_t Next = 0;
};

struct TSearches {
  std::mutex Lock;
  // INVALID_HANDLE_VALUE names none.
  THandleTable<TSearch> Open{1, uint32_t(INVALID_HANDLE_VALUE) - 1};
};

TSearches& Searches() {
  static TSearches searches;
  return searches;
}

} // namespace

BOOL DeleteFileA(LPCSTR lpFileName) {
  std::string path;
  if (!Resolve(lpFileName, path))
    return FALSE;
  struct stat st;
  // lstat looks at the link itself, so a link to a folder can be deleted while a folder is
  // refused.
  if (lstat(path.c_str(), &st) != 0)
    return Fail(errno == ENOENT ? NotFound(path) : ErrorFromErrno(errno), FALSE);
  if (S_ISDIR(st.st_mode))
    return Fail(ERROR_ACCESS_DENIED, FALSE);
  // The file a link leads to is what a program holds; a link that leads
  // nowhere, or a file nobody may open, is held by none.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  // Fails at once if a TFileInUse holds its shared lock, which is reported as a sharing violation.
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    return Fail(error == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : ErrorFromErrno(error), FALSE);
  }
  // Done with the lock still held, so no TFileInUse can lock the file between the test and the
  // removal. The error is saved before close can overwrite errno.
  int rc = unlink(path.c_str());
  int error = errno;
  if (fd >= 0)
    close(fd);
  if (rc != 0)
    return Fail(ErrorFromErrno(error), FALSE);
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
  std::string path;
  if (!Resolve(lpFileName, path))
    return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (!StatEntry(path, st))
    return Fail(errno == ENOENT ? NotFound(path) : ErrorFromErrno(errno), INVALID_FILE_ATTRIBUTES);
  return AttributesOf(st, BaseName(path), path);
}

BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
  std::string path;
  if (!Resolve(lpFileName, path))
    return FALSE;
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return Fail(errno == ENOENT ? NotFound(path) : ErrorFromErrno(errno), FALSE);

  mode_t mode = st.st_mode & 07777;
  // Setting read-only takes all three write bits, clearing it returns only the owner's: 0664
  // becomes 0444 and then 0644.
  mode_t wanted = (dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                      ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)
                      : mode | S_IWUSR;
  // Extended attributes of a file are written with its write permission.
  if ((mode & S_IWUSR) == 0 && chmod(path.c_str(), mode | S_IWUSR) != 0)
    return Fail(ErrorFromErrno(errno), FALSE);
  DWORD error = ERROR_SUCCESS;
  DWORD stored = dwFileAttributes & StoredBits;
  // With no bits to keep, the attribute is removed; having had none, or a file system without
  // them, counts as success.
  if (stored != 0) {
    char text[16];
    // Hidden and archive, 0x02 and 0x20, are written as "0x22", which StoredAttributes reads back
    // in base 16.
    std::snprintf(text, sizeof text, "0x%02X", unsigned(stored));
    if (setxattr(path.c_str(), AttributeName, text, std::strlen(text), 0) != 0) {
      // Without extended attributes a dot name is hidden all the same.
      bool dotHidden = stored == FILE_ATTRIBUTE_HIDDEN && BaseName(path)[0] == '.';
      if (!(errno == ENOTSUP && dotHidden))
        error = ErrorFromErrno(errno);
    }
  } else if (removexattr(path.c_str(), AttributeName) != 0 && errno != ENODATA &&
             errno != ENOTSUP) {
    error = ErrorFromErrno(errno);
  }
  if (error != ERROR_SUCCESS)
    wanted = mode; // as it was
  // Runs after a failure as well, to take back the write permission lent above; the first error is
  // the one reported.
  if (chmod(path.c_str(), wanted) != 0 && error == ERROR_SUCCESS)
    error = ErrorFromErrno(errno);
  return error == ERROR_SUCCESS ? TRUE : Fail(error, FALSE);
}

HANDLE FindFirstFileA(LPCSTR lpFileName, WIN32_FIND_DATAA* lpFindFileData) {
  std::string path;
  if (lpFindFileData == nullptr)
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  if (!Resolve(lpFileName, path))
    return INVALID_HANDLE_VALUE;
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  if (pattern.empty())
    return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);

  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr)
    return Fail(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno),
                INVALID_HANDLE_VALUE);
  TSearch search;
  while (const dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    // cFileName has MAX_PATH bytes including the terminating zero, so a longer name is left out
    // rather than cut.
    if (name.size() >= MAX_PATH || !WindowsCanName(name) || !Matches(pattern, name))
      continue;
    std::string full = folder + (folder.back() == '/' ? "" : "/") + name;
    struct stat st;
    if (!StatEntry(full, st))
      continue; // gone meanwhile
    WIN32_FIND_DATAA data{};
    data.dwFileAttributes = AttributesOf(st, name, full);
    data.ftCreationTime = FileTime(st.st_ctim);
    data.ftLastAccessTime = FileTime(st.st_atim);
    data.ftLastWriteTime = FileTime(st.st_mtim);
    // A size of 5 GiB is split into high 1 and low 0x40000000.
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    data.nFileSizeHigh = DWORD(size >> 32);
    data.nFileSizeLow = DWORD(size & 0xFFFFFFFF);
    std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
    search.Entries.push_back(data);
  }
  closedir(dir);
  if (search.Entries.empty())
    return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  // readdir promises no order; sorting by bytes makes the results repeatable, with upper case
  // before lower.
  std::sort(search.Entries.begin(), search.Entries.end(),
            [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
              return std::strcmp(a.cFileName, b.cFileName) < 0;
            });

  *lpFindFileData = search.Entries[0];
  // Entry 0 has just gone to the caller. The lock is needed only from here on, as no other thread
  // can see the search before Add.
  search.Next = 1;
  TSearches& s = Searches();
  std::lock_guard<std::mutex> guard(s.Lock);
  return HANDLE(s.Open.Add(std::move(search)));
}

BOOL FindNextFileA(HANDLE hFindFile, WIN32_FIND_DATAA* lpFindFileData) {
  if (lpFindFileData == nullptr)
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  TSearches& s = Searches();
  // Held to the end of the call, since a FindClose on another thread could remove the entry that
  // search points to.
  std::lock_guard<std::mutex> guard(s.Lock);
  TSearch* search = s.Open.Find(uint32_t(hFindFile));
  if (!search)
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  // The handle stays open at the end of the list until FindClose removes it.
  if (search->Next >= search->Entries.size())
    return Fail(ERROR_NO_MORE_FILES, FALSE);
  *lpFindFileData = search->Entries[search->Next++];
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  TSearches& s = Searches();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (!s.Open.Remove(uint32_t(hFindFile)))
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  return TRUE;
}

// A file that cannot be resolved, opened or locked is no error: the object then simply holds
// nothing. The lock is shared, so several holders of one file can coexist.
TFileInUse::TFileInUse(const std::string& fileName) {
  std::string path;
  try {
    path = Machine::ResolvePath(fileName);
  } catch (const std::exception&) {
    return;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return;
  // A delete holds the exclusive lock only for the moment of its unlink.
  while (flock(fd, LOCK_SH) != 0) {
    // The lock call waits, and a signal may interrupt it; only then is it tried again.
    if (errno != EINTR) {
      close(fd);
      return;
    }
  }
  Fd = fd;
}

TFileInUse::~TFileInUse() {
  // Closing the descriptor gives up the lock.
  if (Fd >= 0)
    close(Fd);
}

void HoldProgramFile() {
  // A local static, so the first call takes the lock on the running program's file and it lasts
  // until the program exits; later calls do nothing.
  static TFileInUse held("/proc/self/exe");
}
