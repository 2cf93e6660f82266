/*
 * Puts file searches, simple file checks and a line reader on top of Win32-style file calls and
 * POSIX descriptors. A search keeps its handle and its filter in the TSearchRec, so FindFirst must
 * fill the record before FindNext goes on with it. The search functions return error codes, while
 * TTextFile raises EInOutError and needs Reset before any reading.
 */
#include "platform/vcl/sysfiles.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/machine.h"

namespace {

// The messages the class library gives the common errors.
std::string ErrorMessage(int error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
    return "File not found";
  case ERROR_PATH_NOT_FOUND:
    return "Path not found";
  case ERROR_ACCESS_DENIED:
    return "File access denied";
  default:
    return "I/O error " + std::to_string(error);
  }
}

// Errors without a counterpart here, such as ELOOP from a link to itself, become
// ERROR_GEN_FAILURE.
int ErrorFromErrno(int error) {
  switch (error) {
  case ENOENT:
    return int(ERROR_FILE_NOT_FOUND);
  case ENOTDIR:
    return int(ERROR_PATH_NOT_FOUND);
  case EACCES:
  case EPERM:
  case EISDIR:
    return int(ERROR_ACCESS_DENIED);
  default:
    return int(ERROR_GEN_FAILURE);
  }
}

// A file time as the DOS date (high word) and time (low word) of local time.
int DosDateTime(const FILETIME& ft) {
  uint64_t ticks = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // A FILETIME counts 100-nanosecond ticks from 1601; the subtraction moves the start to 1970. DOS
  // dates begin in 1980, so earlier times give 0 below.
  time_t seconds = time_t(ticks / 10000000ULL) - time_t(11644473600LL);
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr || local.tm_year < 80)
    return 0;
  // 3 February 2000, 04:05:06 gives the date 20 << 9 | 2 << 5 | 3 = 10307 and the time 4 << 11 | 5
  // << 5 | 3 = 8355; seconds are stored halved.
  unsigned date = unsigned((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  unsigned time = unsigned(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  return int(date << 16 | time);
}

// Skips what the search does not ask for and fills the record; 0, or the
// error of the search's end.
int FindMatching(TSearchRec& F) {
  // One excluded bit is enough to skip an entry. On failure the handle stays open and the caller
  // decides about closing it.
  while (F.FindData.dwFileAttributes & DWORD(F.ExcludeAttr)) {
    if (!FindNextFileA(F.FindHandle, &F.FindData))
      return int(GetLastError());
  }
  DWORD attributes = F.FindData.dwFileAttributes;
  F.Attr = attributes == FILE_ATTRIBUTE_NORMAL ? 0 : int(attributes & faAnyFile);
  F.Size = int(F.FindData.nFileSizeLow);
  F.Time = DosDateTime(F.FindData.ftLastWriteTime);
  F.Name = F.FindData.cFileName;
  return 0;
}

} // namespace

bool FileExists(const std::string& fileName) {
  DWORD attributes = GetFileAttributesA(fileName.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DeleteFile(const std::string& fileName) {
  return DeleteFileA(fileName.c_str()) != FALSE;
}

int FindFirst(const std::string& path, int attr, TSearchRec& F) {
  // Only these four attributes can exclude an entry. With attr = faDirectory the mask is 0x1E
  // without 0x10, or 0x0E, so folders pass and hidden or system entries do not.
  F.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  F.FindHandle = FindFirstFileA(path.c_str(), &F.FindData);
  if (F.FindHandle == INVALID_HANDLE_VALUE)
    return int(GetLastError());
  int result = FindMatching(F);
  if (result != 0)
    FindClose(F);
  return result;
}

int FindNext(TSearchRec& F) {
  if (!FindNextFileA(F.FindHandle, &F.FindData))
    return int(GetLastError());
  return FindMatching(F);
}

void FindClose(TSearchRec& F) {
  // Resetting the handle makes a second call do nothing.
  if (F.FindHandle != INVALID_HANDLE_VALUE) {
    ::FindClose(F.FindHandle);
    F.FindHandle = INVALID_HANDLE_VALUE;
  }
}

TTextFile::~TTextFile() {
  Close();
}

void TTextFile::Check(bool ok, int error) const {
  if (!ok)
    throw EInOutError(ErrorMessage(error), error);
}

void TTextFile::Reset() {
  Close();
  std::string path = Machine::ResolvePath(FFileName);
  // Without waiting for a writer, should the name be a pipe; only plain
  // files are text files here.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  Check(fd >= 0, ErrorFromErrno(errno));
  struct stat st;
  // open accepts a folder for reading, so the file type is checked here. F_SETFL with 0 then
  // removes O_NONBLOCK for the reads. Until fdopen succeeds the descriptor belongs to this
  // function, which must close it before raising; afterwards fclose does.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0 ||
      (FFile = fdopen(fd, "rb")) == nullptr) {
    close(fd);
    Check(false, int(ERROR_ACCESS_DENIED));
  }
}

bool TTextFile::Eof() {
  Check(FFile != nullptr, 103); // the file is not open
  // Looks one character ahead and puts it back, so the next ReadLn still gets it.
  int c = std::getc(FFile);
  Check(c != EOF || !std::ferror(FFile), ErrorFromErrno(errno));
  if (c == EOF)
    return true;
  std::ungetc(c, FFile);
  return false;
}

std::string TTextFile::ReadLn() {
  Check(FFile != nullptr, 103);
  std::string line;
  int c;
  // At the end of the file this yields an empty string, just like a blank line, so callers ask Eof
  // first.
  while ((c = std::getc(FFile)) != EOF && c != '\n')
    line += char(c);
  Check(c != EOF || !std::ferror(FFile), ErrorFromErrno(errno));
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

void TTextFile::Close() {
  if (FFile != nullptr) {
    std::fclose(FFile);
    FFile = nullptr;
  }
}
