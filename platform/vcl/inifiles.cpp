#include "platform/vcl/inifiles.h"

#include <algorithm>
#include <cstring>

#include "platform/profile/profileapi.h"
#include "platform/win/text.h"

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
  // The buffer grows until the value fits, so that no value is cut.
  for (DWORD size = 2048;; size *= 2) {
    std::string buffer(size, '\0');
    DWORD n = GetPrivateProfileStringA(section.c_str(), ident.c_str(), defaultValue.c_str(),
                                       buffer.data(), size, FFileName.c_str());
    if (n + 1 < size) {
      buffer.resize(n);
      return buffer;
    }
  }
}

void TIniFile::Write(const char* section, const char* ident, const char* value) {
  if (!WritePrivateProfileStringA(section, ident, value, FFileName.c_str()))
    throw EIniFileException("Unable to write to " + FFileName);
}

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value) {
  Write(section.c_str(), ident.c_str(), value.c_str());
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                          int defaultValue) const {
  std::string text = ReadString(section, ident, "");
  try {
    return StrToInt(text);
  } catch (const EConvertError&) {
    return defaultValue;
  }
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  WriteString(section, ident, std::to_string(value));
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident,
                        bool defaultValue) const {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadList(const char* section) const {
  for (DWORD size = 4096;; size *= 2) {
    std::string buffer(size, '\0');
    DWORD n =
        GetPrivateProfileStringA(section, nullptr, "", buffer.data(), size, FFileName.c_str());
    if (n + 2 >= size)
      continue;
    std::vector<std::string> names;
    for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1)
      names.emplace_back(p);
    return names;
  }
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  return ReadList(section.c_str());
}

std::vector<std::string> TIniFile::ReadSections() const {
  return ReadList(nullptr);
}

bool TIniFile::SectionExists(const std::string& section) const {
  std::vector<std::string> sections = ReadSections();
  return std::any_of(sections.begin(), sections.end(),
                     [&](const std::string& s) { return SameText(s, section); });
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const {
  std::vector<std::string> keys = ReadSection(section);
  return std::any_of(keys.begin(), keys.end(),
                     [&](const std::string& k) { return SameText(k, ident); });
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  Write(section.c_str(), ident.c_str(), nullptr);
}

void TIniFile::EraseSection(const std::string& section) {
  Write(section.c_str(), nullptr, nullptr);
}
