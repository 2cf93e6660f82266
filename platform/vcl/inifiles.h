// Ini files through the private-profile functions: TIniFile reads and
// writes the file at every call and keeps no state but the name;
// TMemIniFile reads it once and writes it once, for many keys in a row.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/graphics/sysutils.h"
#include "platform/profile/profileapi.h"

// A file that cannot be written: "Unable to write to <file>", and why
// when the file is larger than a profile file may be.
class EIniFileException : public Exception {
  using Exception::Exception;
};

class TIniFile {
public:
  // A name without a folder names a file in the Windows directory.
  explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

  const std::string& FileName() const { return FFileName; }

  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& defaultValue) const;
  // Raises EIniFileException when the file cannot be written.
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  // A value that is no number ("$" or "0x" for hex) reads as the default.
  int ReadInteger(const std::string& section, const std::string& ident, int defaultValue) const;
  void WriteInteger(const std::string& section, const std::string& ident, int value);
  // Any non-zero number reads as true; true is written as "1", false as "0".
  bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const;
  void WriteBool(const std::string& section, const std::string& ident, bool value);

  std::vector<std::string> ReadSection(const std::string& section) const;
  std::vector<std::string> ReadSections() const;
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& ident) const;
  void DeleteKey(const std::string& section, const std::string& ident);
  void EraseSection(const std::string& section);

private:
  // The list the profile functions give for a null key or section.
  std::vector<std::string> ReadList(const char* section) const;
  void Write(const char* section, const char* ident, const char* value);

  std::string FFileName;
};

// An ini file read at most once and written at most once. A section is
// read from the file the first time one of its keys is asked for, and the
// object keeps what it found (a file that cannot be read reads as empty).
// Values written are kept, read back from here, and go into the file at
// UpdateFile, in one rewrite of the file as it is then: whatever others
// wrote meanwhile to other keys stays. After an update, sections are read
// anew.
class TMemIniFile {
public:
  // A name without a folder names a file in the Windows directory.
  explicit TMemIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

  const std::string& FileName() const { return FFileName; }

  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& defaultValue);
  int ReadInteger(const std::string& section, const std::string& ident, int defaultValue);
  bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue);
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& ident, int value);
  void WriteBool(const std::string& section, const std::string& ident, bool value);

  // Writes the values written since the last update. Raises
  // EIniFileException when the file cannot be written (or a section or
  // key would break it); the file then stays as it was and the values
  // stay to be written.
  void UpdateFile();

private:
  // The value of a key: written here, else as the file has it; nullptr
  // when neither has it.
  const std::string* Find(const std::string& section, const std::string& ident);

  std::string FFileName;
  // The sections read, by their trimmed name in upper case: their keys and
  // values in the order of the file.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> FSections;
  std::vector<TProfileKey> FWritten;
};
