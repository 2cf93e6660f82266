/*
 * Gives typed access to ini files in two ways. TIniFile turns each read or write into profile
 * calls, with numbers and booleans passing through ReadString and WriteString as text. TMemIniFile
 * looks first among its pending writes, then in sections it caches on first use, and UpdateFile
 * sends the pending writes out together and drops the cache. Both classes share the number parsing
 * and the error raised when a write fails.
 */
#include "platform/vcl/inifiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/profile/profileapi.h"
#include "platform/win/kernel.h"
#include "platform/win/text.h"

namespace {

// Must be called straight after the failed write, because it reads GetLastError, which a later
// system call may overwrite.
EIniFileException WriteError(const std::string& fileName) {
  if (GetLastError() == ERROR_FILE_TOO_LARGE)
    return EIniFileException("Unable to write to " + fileName + ": a profile file holds at most " +
                             std::to_string(MaxProfileFileSize / 1024) + " KB");
  return EIniFileException("Unable to write to " + fileName);
}

// Text that StrToInt rejects, the empty string included, gives the default instead of an
// exception.
int IntegerOr(const std::string& text, int defaultValue) {
  try {
    return StrToInt(text);
  } catch (const EConvertError&) {
    return defaultValue;
  }
}

// Makes the key for the section cache, so that " s " and "S" share one entry. The cast to unsigned
// char matters because toupper is undefined for negative values.
std::string UpperName(std::string_view name) {
  std::string upper(Trim(name));
  for (char& c : upper)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

} // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
  // The buffer grows until the value fits, so that no value is cut.
  for (DWORD size = 2048;; size *= 2) {
    std::string buffer(size, '\0');
    DWORD n = GetPrivateProfileStringA(section.c_str(), ident.c_str(), defaultValue.c_str(),
                                       buffer.data(), size, FFileName.c_str());
    // A cut value comes back with size - 1 characters, so one of exactly that length can't be told
    // from a cut one and goes round again. With 3000 characters the first call gives 2047 and the
    // loop retries with 4096, which fits.
    if (n + 1 < size) {
      buffer.resize(n);
      return buffer;
    }
  }
}

void TIniFile::Write(const char* section, const char* ident, const char* value) {
  if (!WritePrivateProfileStringA(section, ident, value, FFileName.c_str()))
    throw WriteError(FFileName);
}

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value) {
  Write(section.c_str(), ident.c_str(), value.c_str());
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                          int defaultValue) const {
  // The empty default makes a missing key and an empty value look alike, and both end up as
  // defaultValue.
  return IntegerOr(ReadString(section, ident, ""), defaultValue);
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
    // A list ends with two null characters, so a cut one is reported as size - 2, not size - 1 as
    // for a single value: 4094 from a buffer of 4096 means try again.
    if (n + 2 >= size)
      continue;
    std::vector<std::string> names;
    // Each name ends with a null and an empty name ends the list, so an empty list stops at once.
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

// Looks through the key names instead of reading the value, so a key with an empty value still
// exists.
bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const {
  std::vector<std::string> keys = ReadSection(section);
  return std::any_of(keys.begin(), keys.end(),
                     [&](const std::string& k) { return SameText(k, ident); });
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  // A null value tells the profile function to remove the key; an empty string would keep the key
  // with nothing after it.
  Write(section.c_str(), ident.c_str(), nullptr);
}

void TIniFile::EraseSection(const std::string& section) {
  // With a null key the whole section goes, its keys included.
  Write(section.c_str(), nullptr, nullptr);
}

// The pointer leads into FWritten or FSections, so it holds only until the next write or update;
// ReadString copies the value at once.
const std::string* TMemIniFile::Find(const std::string& section, const std::string& ident) {
  std::string_view key = Trim(ident);
  // Searched from the newest back, because FWritten keeps every write, repeats included, and the
  // last one for a key must win.
  for (auto it = FWritten.rbegin(); it != FWritten.rend(); ++it)
    if (SameText(Trim(it->Section), Trim(section)) && SameText(Trim(it->Key), key))
      return &it->Value;
  std::string name = UpperName(section);
  auto found = FSections.find(name);
  if (found == FSections.end())
    found = FSections.emplace(name, ProfileSectionEntries(FFileName, section)).first;
  // The first of equal keys counts.
  for (const auto& [k, value] : found->second)
    if (SameText(k, key))
      return &value;
  return nullptr;
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) {
  if (const std::string* value = Find(section, ident))
    return *value;
  // As the profile functions give a default: without its trailing blanks.
  return std::string(TrimRight(defaultValue, " "));
}

int TMemIniFile::ReadInteger(const std::string& section, const std::string& ident,
                             int defaultValue) {
  return IntegerOr(ReadString(section, ident, ""), defaultValue);
}

bool TMemIniFile::ReadBool(const std::string& section, const std::string& ident,
                           bool defaultValue) {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
  FWritten.push_back({section, ident, value});
}

void TMemIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  WriteString(section, ident, std::to_string(value));
}

void TMemIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

void TMemIniFile::UpdateFile() {
  // With nothing pending the cached sections stay too, so an update without writes doesn't make
  // later reads go back to the file.
  if (FWritten.empty())
    return;
  if (!WritePrivateProfileKeys(FWritten, FFileName.c_str()))
    throw WriteError(FFileName);
  FWritten.clear();
  // What is read next comes from the file as it is now.
  FSections.clear();
}
