#include "platform/profile/profileapi.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

#include "platform/registry/atomic_file.h"
#include "platform/win/kernel.h"
#include "platform/win/machine.h"
#include "platform/win/text.h"
#include "platform/win/wholefile.h"

namespace {

// One line of the file, as found; keys and sections are picked out of it.
// A line ends with CR LF, LF or a lone CR, and keeps its own line end, so
// that a write leaves every line it does not change byte for byte. The
// last line of a file may have none.
struct TLine {
  std::string Text;
  std::string End;
  enum { Other, Section, Key } Kind = Other;
  std::string Name;  // the section or key name
  std::string Value; // a key's value, trimmed and unquoted
};

struct TProfile {
  std::vector<TLine> Lines;
  // The line end of lines the write adds: the file's first, else CR LF.
  std::string Newline = "\r\n";
};

TLine ParseLine(std::string text, std::string end) {
  TLine line;
  line.Text = std::move(text);
  line.End = std::move(end);
  std::string t(Trim(line.Text));
  if (t.empty() || t[0] == ';')
    return line;
  if (t[0] == '[') {
    size_t close = t.find(']');
    line.Kind = TLine::Section;
    line.Name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return line;
  }
  size_t eq = t.find('=');
  line.Kind = TLine::Key;
  line.Name = Trim(t.substr(0, eq));
  if (eq != std::string::npos) {
    line.Value = Trim(t.substr(eq + 1));
    if (line.Value.size() >= 2 && (line.Value[0] == '"' || line.Value[0] == '\'') &&
        line.Value.back() == line.Value[0])
      line.Value = line.Value.substr(1, line.Value.size() - 2);
  }
  return line;
}

// The file's lines; false, with the error set, when it cannot be read (a
// missing file has none).
bool Load(const std::string& path, TProfile& profile) {
  std::string content;
  if (std::string problem = ReadWholeFile(path, content, MaxProfileFileSize); !problem.empty()) {
    if (errno == ENOENT)
      return true;
    // Without errno the file was there and refused: too large when it is
    // a regular file, else it is none.
    struct stat st;
    bool tooLarge = errno == 0 && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    SetLastError(tooLarge ? ERROR_FILE_TOO_LARGE : ERROR_ACCESS_DENIED);
    return false;
  }
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find_first_of("\r\n", start);
    size_t endLength = 0;
    if (end == std::string::npos)
      end = content.size();
    else
      endLength = content.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    profile.Lines.push_back(
        ParseLine(content.substr(start, end - start), content.substr(end, endLength)));
    if (profile.Lines.size() == 1 && endLength > 0)
      profile.Newline = profile.Lines[0].End;
    start = end + endLength;
  }
  return true;
}

// Writes the lines over the file; false, with the error set, when the file
// is read-only, would grow too large or cannot be written.
bool Save(const std::string& path, const TProfile& profile) {
  std::string content;
  for (const TLine& line : profile.Lines)
    content += line.Text + line.End;
  if (content.size() > MaxProfileFileSize) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return false;
  }
  // Read-only is the owner's write permission, whoever writes.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  try {
    WriteFileAtomically(path, content);
    return true;
  } catch (const std::runtime_error&) {
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
}

// Adds lines before the line at index at, giving the line before them a
// line end when it had none (it was the last).
void InsertLines(TProfile& p, size_t at, std::vector<TLine> lines) {
  if (at > 0 && p.Lines[at - 1].End.empty())
    p.Lines[at - 1].End = p.Newline;
  p.Lines.insert(p.Lines.begin() + std::ptrdiff_t(at), std::make_move_iterator(lines.begin()),
                 std::make_move_iterator(lines.end()));
}

// The range of lines of a section: its header and everything up to the
// next section. nullopt when there is none.
std::optional<std::pair<size_t, size_t>> FindSection(const TProfile& p, std::string_view name) {
  for (size_t i = 0; i < p.Lines.size(); ++i) {
    if (p.Lines[i].Kind != TLine::Section || !SameText(p.Lines[i].Name, name))
      continue;
    size_t end = i + 1;
    while (end < p.Lines.size() && p.Lines[end].Kind != TLine::Section)
      ++end;
    return std::pair{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const TProfile& p, std::pair<size_t, size_t> section,
                              std::string_view key) {
  for (size_t i = section.first + 1; i < section.second; ++i)
    if (p.Lines[i].Kind == TLine::Key && SameText(p.Lines[i].Name, key))
      return i;
  return std::nullopt;
}

// Copies a list of names, each closed by a zero and the list by another.
DWORD CopyList(const std::vector<std::string>& names, LPSTR out, DWORD size) {
  if (size < 2) {
    if (size == 1)
      out[0] = '\0';
    return 0;
  }
  std::string list;
  for (const std::string& n : names)
    list += n + '\0';
  if (list.size() + 1 > size) {
    std::memcpy(out, list.data(), size - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return size - 2;
  }
  std::memcpy(out, list.data(), list.size());
  out[list.size()] = '\0';
  return DWORD(list.size());
}

bool HasLineBreak(LPCSTR s) {
  return s && std::strpbrk(s, "\r\n") != nullptr;
}

} // namespace

std::string ProfilePath(const std::string& fileName) {
  bool hasFolder = fileName.find_first_of("/\\") != std::string::npos;
  return Machine::ResolvePath(hasFolder ? fileName : Machine::WindowsDir() + "/" + fileName);
}

std::vector<std::pair<std::string, std::string>> ProfileSectionEntries(const std::string& fileName,
                                                                       const std::string& section) {
  std::vector<std::pair<std::string, std::string>> entries;
  TProfile p;
  if (!Load(ProfilePath(fileName), p))
    return entries;
  if (auto range = FindSection(p, Trim(section)))
    for (size_t i = range->first + 1; i < range->second; ++i)
      if (p.Lines[i].Kind == TLine::Key)
        entries.emplace_back(p.Lines[i].Name, p.Lines[i].Value);
  return entries;
}

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  if (lpReturnedString == nullptr || nSize == 0 || lpFileName == nullptr)
    return 0;
  // A file that cannot be read reads as empty.
  TProfile p;
  if (!Load(ProfilePath(lpFileName), p))
    p.Lines.clear();
  if (lpAppName == nullptr) {
    std::vector<std::string> names;
    for (const TLine& line : p.Lines)
      if (line.Kind == TLine::Section)
        names.push_back(line.Name);
    return CopyList(names, lpReturnedString, nSize);
  }
  auto section = FindSection(p, Trim(lpAppName));
  if (lpKeyName == nullptr) {
    std::vector<std::string> names;
    if (section)
      for (size_t i = section->first + 1; i < section->second; ++i)
        if (p.Lines[i].Kind == TLine::Key)
          names.push_back(p.Lines[i].Name);
    return CopyList(names, lpReturnedString, nSize);
  }
  std::string value;
  std::optional<size_t> key = section ? FindKey(p, *section, Trim(lpKeyName)) : std::nullopt;
  if (key) {
    value = p.Lines[*key].Value;
  } else if (lpDefault) {
    value = lpDefault;
    value.erase(value.find_last_not_of(' ') + 1);
  }
  size_t n = std::min(value.size(), size_t(nSize - 1));
  std::memcpy(lpReturnedString, value.data(), n);
  lpReturnedString[n] = '\0';
  return DWORD(n);
}

namespace {

// Whether a write keeps the file's structure: no "]" in a section, no "="
// in a key nor one that starts as a comment or a section would, no line
// break anywhere.
bool WellFormed(LPCSTR section, LPCSTR key, LPCSTR value) {
  if (section == nullptr || std::strchr(section, ']') || HasLineBreak(section) ||
      HasLineBreak(key) || HasLineBreak(value))
    return false;
  if (key == nullptr)
    return true;
  std::string name(Trim(key));
  return name.find('=') == std::string::npos &&
         (name.empty() || (name[0] != ';' && name[0] != '['));
}

// Carries out one write on the lines, as WritePrivateProfileStringA
// describes it.
void Apply(TProfile& p, LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString) {
  auto section = FindSection(p, Trim(lpAppName));
  if (lpKeyName == nullptr) {
    // Every section of the name goes, so that none of them is read after.
    for (; section; section = FindSection(p, Trim(lpAppName)))
      p.Lines.erase(p.Lines.begin() + std::ptrdiff_t(section->first),
                    p.Lines.begin() + std::ptrdiff_t(section->second));
    return;
  }
  std::string keyName(Trim(lpKeyName));
  std::optional<size_t> key;
  if (section)
    key = FindKey(p, *section, keyName);
  if (lpString == nullptr) {
    // Every line of the key in the section goes, so that none is read after.
    for (; key; key = FindKey(p, *section, keyName)) {
      p.Lines.erase(p.Lines.begin() + std::ptrdiff_t(*key));
      --section->second;
    }
    return;
  }
  std::string entry = std::string(lpKeyName) + "=" + lpString;
  if (key) {
    TLine& line = p.Lines[*key];
    line = ParseLine(line.Name + "=" + lpString, line.End);
  } else if (section) {
    // After the section's last line that is not blank.
    size_t at = section->second;
    while (at > section->first + 1 && Trim(p.Lines[at - 1].Text).empty())
      --at;
    InsertLines(p, at, {ParseLine(entry, p.Newline)});
  } else {
    std::vector<TLine> lines;
    if (!p.Lines.empty() && !Trim(p.Lines.back().Text).empty())
      lines.push_back(ParseLine("", p.Newline));
    lines.push_back(ParseLine("[" + std::string(lpAppName) + "]", p.Newline));
    lines.push_back(ParseLine(entry, p.Newline));
    InsertLines(p, p.Lines.size(), std::move(lines));
  }
}

} // namespace

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName) {
  if (lpFileName == nullptr || !WellFormed(lpAppName, lpKeyName, lpString)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = ProfilePath(lpFileName);
  TProfile p;
  if (!Load(path, p))
    return FALSE;
  Apply(p, lpAppName, lpKeyName, lpString);
  return Save(path, p);
}

BOOL WritePrivateProfileKeys(const std::vector<TProfileKey>& keys, LPCSTR lpFileName) {
  bool wellFormed = lpFileName != nullptr;
  for (const TProfileKey& k : keys)
    wellFormed = wellFormed && WellFormed(k.Section.c_str(), k.Key.c_str(), k.Value.c_str());
  if (!wellFormed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (keys.empty())
    return TRUE;
  std::string path = ProfilePath(lpFileName);
  TProfile p;
  if (!Load(path, p))
    return FALSE;
  for (const TProfileKey& k : keys)
    Apply(p, k.Section.c_str(), k.Key.c_str(), k.Value.c_str());
  return Save(path, p);
}
