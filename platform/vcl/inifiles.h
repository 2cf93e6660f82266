// Ini files through the private-profile functions: every read and write
// goes to the file at once, so the object keeps no state but the name.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/sysutils.h"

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
