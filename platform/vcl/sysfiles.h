// The class library's file functions: whether a file is there, deleting
// it, searching a folder by name and attributes, and reading a text file
// line by line.
#pragma once

#include <cstdio>
#include <string>

#include "platform/graphics/sysutils.h"
#include "platform/win/files.h"

// An input or output error of a file function; ErrorCode is the system's
// error (2 file not found, 5 access denied ...).
class EInOutError : public Exception {
public:
  EInOutError(std::string message, int errorCode)
      : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};

bool FileExists(const std::string& fileName);
bool DeleteFile(const std::string& fileName);

constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faAnyFile = 0x3F;

struct TSearchRec {
  int Time = 0; // the last write as a DOS date and time
  int Size = 0;
  int Attr = 0;
  std::string Name;
  int ExcludeAttr = 0;
  HANDLE FindHandle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA FindData{};
};

// Finds the first entry matching path (a folder and a name with "*" and
// "?"); 0 when one is found, else the system's error. Entries without the
// hidden, system and directory attributes are always found, entries with
// them only when attr names each of theirs. Every search that found an
// entry is ended with FindClose.
int FindFirst(const std::string& path, int attr, TSearchRec& F);
int FindNext(TSearchRec& F);
void FindClose(TSearchRec& F);

// A text file read a line at a time. Lines end with LF or CR LF; the
// last line needs no end.
class TTextFile {
public:
  explicit TTextFile(std::string fileName) : FFileName(std::move(fileName)) {}
  ~TTextFile();
  TTextFile(const TTextFile&) = delete;
  TTextFile& operator=(const TTextFile&) = delete;

  // Opens the file for reading; raises EInOutError when it cannot be.
  void Reset();
  // Whether the whole file has been read; raises EInOutError on a read
  // error.
  bool Eof();
  // The next line without its end; raises EInOutError on a read error.
  std::string ReadLn();
  void Close();

private:
  void Check(bool ok, int error) const;

  std::string FFileName;
  FILE* FFile = nullptr;
};
