// Files of the machine as the kernel shows them to programs: deleting under
// the sharing rules, the DOS attributes, and searching a folder.
//
// Sharing. A running program of the machine may hold a file in use
// (TFileInUse): the card's driver holds its module while the card runs, and
// every program holds its own program file. Such a file cannot be deleted
// (ERROR_SHARING_VIOLATION); every other file can, read-only ones too. A
// file is held through a shared lock on it (flock), and a delete takes the
// exclusive lock for the moment of the unlink; a file reached through a
// symbolic link is held and tested at its target, while the delete removes
// the link itself.
//
// DOS attributes. Read-only is the owner's write permission: a file without
// it is read-only, and setting the attribute takes the write permission
// from everybody. Hidden, system and archive are kept in the extended
// attribute "user.tarvox.dosattrib" (the bits as a hexadecimal number, such
// as "0x06"); a name beginning with "." is hidden as well. On a file system
// without extended attributes every file reads as neither hidden (unless
// its name makes it so), system nor archive, and setting those attributes
// fails with ERROR_NOT_SUPPORTED; read-only works everywhere.
//
// Names resolve as the machine's names do (Machine::ResolvePath): without
// regard to case, with backslashes or slashes.
#pragma once

#include <string>

#include "platform/win/kernel.h"
#include "platform/win/wintypes.h"

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr HANDLE INVALID_HANDLE_VALUE = HANDLE(0xFFFFFFFF);

// Deletes a file; FALSE with the error set when it does not exist, is a
// folder (ERROR_ACCESS_DENIED), is held in use (ERROR_SHARING_VIOLATION) or
// cannot be removed.
BOOL DeleteFileA(LPCSTR lpFileName);

// The attributes of a file or folder; INVALID_FILE_ATTRIBUTES with the
// error set when there is none. A file with no attribute reads as
// FILE_ATTRIBUTE_NORMAL.
DWORD GetFileAttributesA(LPCSTR lpFileName);
// Sets read-only, hidden, system and archive as given (NORMAL clears them
// all); the other bits are ignored.
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH];
  char cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAA) == 320);

// Searches the folder of lpFileName for the entries whose names match its
// last part, where "*" stands for any run of characters and "?" for any one
// character, without regard to case. Every entry is found whatever its
// attributes, "." and ".." included where they match; the entries come in
// the order of their names. An entry whose name no Windows file name can
// hold (a control character or one of \ / : * ? " < > |) is left out, so
// that nobody takes a backslash in it for a folder. INVALID_HANDLE_VALUE
// with ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND when
// the folder is missing.
HANDLE FindFirstFileA(LPCSTR lpFileName, WIN32_FIND_DATAA* lpFindFileData);
// The next entry; FALSE with ERROR_NO_MORE_FILES after the last.
BOOL FindNextFileA(HANDLE hFindFile, WIN32_FIND_DATAA* lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// Holds a file in use for the object's life, as a running program holds
// the files it has open without letting others delete them. A file that
// does not exist or cannot be opened is not held.
class TFileInUse {
public:
  explicit TFileInUse(const std::string& fileName);
  ~TFileInUse();
  TFileInUse(const TFileInUse&) = delete;
  TFileInUse& operator=(const TFileInUse&) = delete;

  bool Held() const { return Fd >= 0; }

private:
  int Fd = -1;
};

// Holds the running program's own file in use until the program ends, as
// the system does for every program it runs. Calling it again does nothing.
void HoldProgramFile();
