#include "platform/profile/profileapi.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/registry/atomic_file.h"
#include "platform/win/machine.h"

namespace {

// One line of the file, as found; keys and sections are picked out of it.
struct TLine {
  std::string Text;
  enum { Other, Section, Key } Kind = Other;
  std::string Name;  // the section or key name
  std::string Value; // a key's value, trimmed and unquoted
};

struct TProfile {
  std::vector<TLine> Lines;
  std::string Newline = "\r\n";
};

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos)
    return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
         });
}

TLine ParseLine(std::string text) {
  TLine line;
  line.Text = std::move(text);
  std::string t = Trim(line.Text);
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

// The file's lines; none for a file that is missing or cannot be read.
TProfile Load(const std::string& path) {
  TProfile profile;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return profile;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t lf = content.find('\n');
  if (lf != std::string::npos && (lf == 0 || content[lf - 1] != '\r'))
    profile.Newline = "\n";
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos)
      end = content.size();
    std::string text = content.substr(start, end - start);
    if (!text.empty() && text.back() == '\r')
      text.pop_back();
    profile.Lines.push_back(ParseLine(std::move(text)));
    start = end + 1;
  }
  return profile;
}

bool Save(const std::string& path, const TProfile& profile) {
  std::string content;
  for (const TLine& line : profile.Lines)
    content += line.Text + profile.Newline;
  try {
    WriteFileAtomically(path, content);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// The range of lines of a section: its header and everything up to the
// next section. nullopt when there is none.
std::optional<std::pair<size_t, size_t>> FindSection(const TProfile& p, const std::string& name) {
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
                              const std::string& key) {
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

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  if (lpReturnedString == nullptr || nSize == 0 || lpFileName == nullptr)
    return 0;
  TProfile p = Load(ProfilePath(lpFileName));
  if (lpAppName == nullptr) {
    std::vector<std::string> names;
    for (const TLine& line : p.Lines)
      if (line.Kind == TLine::Section)
        names.push_back(line.Name);
    return CopyList(names, lpReturnedString, nSize);
  }
  auto section = FindSection(p, lpAppName);
  if (lpKeyName == nullptr) {
    std::vector<std::string> names;
    if (section)
      for (size_t i = section->first + 1; i < section->second; ++i)
        if (p.Lines[i].Kind == TLine::Key)
          names.push_back(p.Lines[i].Name);
    return CopyList(names, lpReturnedString, nSize);
  }
  std::string value;
  std::optional<size_t> key = section ? FindKey(p, *section, lpKeyName) : std::nullopt;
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

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName) {
  if (lpAppName == nullptr || lpFileName == nullptr)
    return FALSE;
  if (std::strchr(lpAppName, ']') || HasLineBreak(lpAppName) || HasLineBreak(lpKeyName) ||
      (lpKeyName && std::strchr(lpKeyName, '=')) || HasLineBreak(lpString))
    return FALSE;
  std::string path = ProfilePath(lpFileName);
  TProfile p = Load(path);
  auto section = FindSection(p, lpAppName);
  if (lpKeyName == nullptr) {
    if (section)
      p.Lines.erase(p.Lines.begin() + std::ptrdiff_t(section->first),
                    p.Lines.begin() + std::ptrdiff_t(section->second));
    return Save(path, p);
  }
  std::optional<size_t> key = section ? FindKey(p, *section, lpKeyName) : std::nullopt;
  if (lpString == nullptr) {
    if (key)
      p.Lines.erase(p.Lines.begin() + std::ptrdiff_t(*key));
    return Save(path, p);
  }
  if (key) {
    TLine& line = p.Lines[*key];
    line = ParseLine(line.Name + "=" + lpString);
  } else if (section) {
    // After the section's last line that is not blank.
    size_t at = section->second;
    while (at > section->first + 1 && Trim(p.Lines[at - 1].Text).empty())
      --at;
    p.Lines.insert(p.Lines.begin() + std::ptrdiff_t(at),
                   ParseLine(std::string(lpKeyName) + "=" + lpString));
  } else {
    if (!p.Lines.empty() && !Trim(p.Lines.back().Text).empty())
      p.Lines.push_back(ParseLine(""));
    p.Lines.push_back(ParseLine("[" + std::string(lpAppName) + "]"));
    p.Lines.push_back(ParseLine(std::string(lpKeyName) + "=" + lpString));
  }
  return Save(path, p);
}
