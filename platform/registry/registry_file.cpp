/*
 * Holds a registry as a tree of keys in memory and converts it from and to REGEDIT4 text. Parse
 * fills the tree through the same CreateKey and SetValue that callers use, so one set of rules
 * covers both, and Text walks it in stored order. Paths are split at backslashes and followed down
 * from one of the fixed roots by Find, or by FindOrCreate where keys may be added. A key keeps its
 * subkeys and values in order beside an index by upper-cased name, and list and index must change
 * together. Changes reach the disk only through Save.
 */
#include "platform/registry/registry_file.h"

#include "platform/registry/atomic_file.h"
#include "platform/win/machine.h"
#include "platform/win/text.h"
#include "platform/win/wholefile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr const char* RootNames[] = {"HKEY_CLASSES_ROOT",   "HKEY_CURRENT_USER",
                                     "HKEY_LOCAL_MACHINE",  "HKEY_USERS",
                                     "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

// Folds only a to z, whatever the locale; other bytes have to match exactly in names.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

// The length 3 is given because a view made from the bare literal would end before the zero byte.
bool HasLineBreak(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Splits a key path at its backslashes; empty when a component is empty or
// holds a control character.
std::vector<std::string_view> SplitKey(std::string_view key) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t end = key.find('\\', start);
    std::string_view part = key.substr(start, end == std::string_view::npos ? end : end - start);
    // A leading, trailing or doubled backslash gives an empty part, and so does an empty path. The
    // cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
    // characters.
    if (part.empty() ||
        std::any_of(part.begin(), part.end(), [](char c) { return uint8_t(c) < 0x20; }))
      return {};
    parts.push_back(part);
    if (end == std::string_view::npos)
      return parts;
    start = end + 1;
  }
}

// What keeps a split key path from being one the registry can hold; empty
// when nothing does. The root is checked where it is looked up.
std::string KeyLimitProblem(const std::vector<std::string_view>& parts) {
  // The extra one is the root, which is not counted as a level.
  if (parts.size() > TRegistryFile::MaxKeyDepth + 1)
    return "the key is deeper than " + std::to_string(TRegistryFile::MaxKeyDepth) + " levels";
  for (std::string_view part : parts)
    if (part.size() > TRegistryFile::MaxKeyNameLength)
      return "a key name is longer than " + std::to_string(TRegistryFile::MaxKeyNameLength) +
             " characters";
  return {};
}

std::string UpperName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    c = Upper(c);
  return upper;
}

// A text for a message: cut after 64 characters, so that a huge name does
// not flood it.
std::string Excerpt(std::string_view text) {
  constexpr size_t Most = 64;
  return text.size() <= Most ? std::string(text) : std::string(text.substr(0, Most)) + "...";
}

// Escapes just the two characters ReadQuoted accepts after a backslash, so that it gets the same
// text back: C:\DIR is written as "C:\\DIR".
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"')
      out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Reads the quoted text that begins at line[pos]; pos ends after the closing
// quote. False when the text is not closed or uses an unknown escape.
bool ReadQuoted(std::string_view line, size_t& pos, std::string& out) {
  if (pos >= line.size() || line[pos] != '"')
    return false;
  ++pos;
  out.clear();
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '"')
      return true;
    if (c == '\\') {
      if (pos >= line.size() || (line[pos] != '\\' && line[pos] != '"'))
        return false;
      // The escaped character is taken here, past the test for the closing quote, so an escaped
      // quote does not end the text.
      c = line[pos++];
    }
    out += c;
  }
  return false;
}

} // namespace

std::string RegistryFilePath() {
  return Machine::RootDir() + "/REGISTRY.REG";
}

TRegistryFile::TRegistryFile() {
  for (const char* name : RootNames) {
    Roots.push_back(std::make_unique<TKey>());
    Roots.back()->Name = name;
  }
}

TRegistryFile::TRegistryFile(TRegistryFile&&) noexcept = default;
TRegistryFile& TRegistryFile::operator=(TRegistryFile&&) noexcept = default;
TRegistryFile::~TRegistryFile() = default;

TRegistryFile::TKey* TRegistryFile::TKey::SubKey(std::string_view name) const {
  auto it = SubKeyIndex.find(UpperName(name));
  return it == SubKeyIndex.end() ? nullptr : it->second;
}

// The name must not be there yet, as FindOrCreate makes sure. For a duplicate, emplace would keep
// the old index entry, and the new key would be in the list but not be found by name.
TRegistryFile::TKey& TRegistryFile::TKey::AddSubKey(std::string_view name) {
  SubKeys.push_back(std::make_unique<TKey>());
  TKey& key = *SubKeys.back();
  key.Name = name;
  SubKeyIndex.emplace(UpperName(name), &key);
  return key;
}

void TRegistryFile::TKey::RemoveSubKey(std::string_view name) {
  auto found = SubKeyIndex.find(UpperName(name));
  if (found == SubKeyIndex.end())
    return;
  TKey* key = found->second;
  SubKeyIndex.erase(found);
  // The list owns the key, so this frees it with everything below it; the index entry pointing to
  // it is already gone.
  std::erase_if(SubKeys, [&](const std::unique_ptr<TKey>& k) { return k.get() == key; });
}

// The pointer leads into the Values vector, so adding or removing a value of this key may
// invalidate it.
TRegistryFile::TValue* TRegistryFile::TKey::Value(std::string_view name) {
  auto it = ValueIndex.find(UpperName(name));
  return it == ValueIndex.end() ? nullptr : &Values[it->second];
}

void TRegistryFile::TKey::SetValue(TValue value) {
  // For a new name this records the position the value is about to get, so the push_back must
  // follow. For a known name emplace changes nothing, and the value is replaced where it stands,
  // taking on the new spelling of the name.
  auto [it, added] = ValueIndex.emplace(UpperName(value.Name), Values.size());
  if (added)
    Values.push_back(std::move(value));
  else
    Values[it->second] = std::move(value);
}

bool TRegistryFile::TKey::RemoveValue(std::string_view name) {
  auto found = ValueIndex.find(UpperName(name));
  if (found == ValueIndex.end())
    return false;
  size_t at = found->second;
  ValueIndex.erase(found);
  Values.erase(Values.begin() + std::ptrdiff_t(at));
  // Positions behind the removed value move down by one: with A, B, C at 0, 1, 2, removing A
  // leaves B at 0 and C at 1.
  for (auto& [upper, index] : ValueIndex)
    if (index > at)
      --index;
  return true;
}

TRegistryFile TRegistryFile::Load(const std::string& path) {
  std::string text;
  if (std::string problem = ReadWholeFile(path, text); !problem.empty()) {
    // A missing file reads as a registry with empty roots. Other failures must throw, since a
    // caller going on with an empty registry would save it over the real one. errno has to be
    // tested before another call can change it.
    if (errno == ENOENT)
      return TRegistryFile();
    throw ERegistryFileError(path + ": " + problem);
  }
  return Parse(text, path);
}

TRegistryFile TRegistryFile::Parse(std::string_view text, const std::string& fileName) {
  TRegistryFile reg;
  size_t lineNo = 0;
  // Only builds the exception, for the caller to throw; lineNo is captured by reference, so the
  // message names the line being read at that moment.
  auto fail = [&](const std::string& what) {
    return ERegistryFileError(fileName + ":" + std::to_string(lineNo) + ": " + what);
  };
  bool headerSeen = false;
  std::string currentKey;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    // Dropping the carriage return here lets files with CR LF line ends parse like those with LF.
    std::string_view line = TrimLeft(TrimRight(text.substr(start, end - start), " \t\r"));
    start = end + 1;
    ++lineNo;
    if (lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
      line.remove_prefix(3);
    if (line.find('\0') != std::string_view::npos)
      throw fail("the line holds a zero byte");
    // Comments and blank lines are not stored, so saving the registry drops them from the file.
    if (line.empty() || line.front() == ';')
      continue;
    if (!headerSeen) {
      if (line != "REGEDIT4")
        throw fail("not a REGEDIT4 file (the first line must be REGEDIT4)");
      headerSeen = true;
      continue;
    }
    if (line.front() == '[') {
      // A lone "[" fails here too, so the line has at least the two characters that are cut off
      // below.
      if (line.back() != ']')
        throw fail("a key line must end with ']'");
      std::string_view key = line.substr(1, line.size() - 2);
      if (!key.empty() && key.front() == '-')
        throw fail("key deletion ([-...]) has no place in a registry file");
      std::vector<std::string_view> parts = SplitKey(key);
      // Asked before CreateKey, which would refuse the key as well but without the reason. An
      // empty parts means a malformed path and is left to the message below.
      if (std::string problem = KeyLimitProblem(parts); !parts.empty() && !problem.empty())
        throw fail(problem);
      // A key that is listed twice is found again rather than added, so its values are merged and
      // the later of equal names counts.
      if (!reg.CreateKey(key))
        throw fail("'" + Excerpt(key) + "' is not a valid key name");
      currentKey = key;
      continue;
    }
    if (currentKey.empty())
      throw fail("a value before the first key");
    size_t pos = 0;
    TValue value;
    // "@" stands for the value without a name: Name stays empty, which Text turns back into "@".
    if (line.front() == '@') {
      pos = 1;
    } else if (!ReadQuoted(line, pos, value.Name)) {
      throw fail("expected a quoted value name or @");
    }
    if (pos >= line.size() || line[pos] != '=')
      throw fail("expected '=' after the value name");
    ++pos;
    std::string_view data = line.substr(pos);
    if (!data.empty() && data.front() == '"') {
      size_t quoted = pos;
      // The closing quote must be the last character of the line; anything after it, even a
      // comment, is an error.
      if (!ReadQuoted(line, quoted, value.Text) || quoted != line.size())
        throw fail("a string value must be one quoted text");
    } else if (data.substr(0, 6) == "dword:") {
      std::string_view digits = data.substr(6);
      // At most 8 digits fit 32 bits, so the conversion below cannot overflow, and checking each
      // digit first keeps stoul from throwing. "dword:1f" gives 31.
      if (digits.empty() || digits.size() > 8 ||
          !std::all_of(digits.begin(), digits.end(),
                       [](char c) { return std::isxdigit(uint8_t(c)); }))
        throw fail("a dword value needs 1 to 8 hexadecimal digits");
      value.IsDword = true;
      value.Dword = uint32_t(std::stoul(std::string(digits), nullptr, 16));
    } else {
      throw fail("unsupported value '" + std::string(data.substr(0, 16)) +
                 "' (only strings and dwords are kept here)");
    }
    // The key was made at its heading, and a line holds no line feed or zero byte at this point,
    // so a carriage return inside the line is the only reason left to refuse.
    if (!reg.SetValue(currentKey, std::move(value)))
      throw fail("a value name or text holds a carriage return");
  }
  return reg;
}

std::string TRegistryFile::Text() const {
  std::string out = "REGEDIT4\n";
  // Depth first without recursion: each entry is a key, the length of the
  // path up to it, and the next of its subkeys to write.
  struct TStep {
    const TKey* Key;
    size_t PathLength;
    size_t NextSubKey;
  };
  std::string path;
  std::vector<TStep> steps;
  auto enter = [&](const TKey& key, bool isRoot) {
    size_t parentLength = path.size();
    if (!isRoot)
      path += '\\';
    path += key.Name;
    steps.push_back({&key, parentLength, 0});
    // The constructor makes the roots anyway, so one without values needs no heading. Its step is
    // already on the stack, so its subkeys are still written.
    if (isRoot && key.Values.empty())
      return;
    out += "\n[";
    out += path;
    out += "]\n";
    for (const TValue& v : key.Values) {
      out += v.Name.empty() ? std::string("@") : Quote(v.Name);
      out += '=';
      if (v.IsDword) {
        // "dword:", 8 digits and the closing zero take 15 characters.
        char hex[16];
        std::snprintf(hex, sizeof hex, "dword:%08x", v.Dword);
        out += hex;
      } else {
        out += Quote(v.Text);
      }
      out += '\n';
    }
  };
  for (const auto& root : Roots) {
    enter(*root, true);
    while (!steps.empty()) {
      TStep& step = steps.back();
      if (step.NextSubKey < step.Key->SubKeys.size()) {
        // enter pushes onto steps and may move its storage, which leaves step dangling. NextSubKey
        // is therefore advanced before the call, and step is not used after it.
        enter(*step.Key->SubKeys[step.NextSubKey++], false);
        continue;
      }
      // Cuts the path back to the parent's: below HKEY_USERS, 10 characters long, entering A
      // stored 10, and leaving it drops "\A" again.
      path.resize(step.PathLength);
      steps.pop_back();
    }
  }
  return out;
}

void TRegistryFile::Save(const std::string& path) const {
  WriteFileAtomically(path, Text());
}

// The limits are not checked here: FindOrCreate adds no key beyond them, so such a path is simply
// not found.
TRegistryFile::TKey* TRegistryFile::Find(std::string_view key) const {
  std::vector<std::string_view> parts = SplitKey(key);
  if (parts.empty())
    return nullptr;
  auto root = std::find_if(Roots.begin(), Roots.end(), [&](const std::unique_ptr<TKey>& k) {
    return SameName(k->Name, parts[0]);
  });
  TKey* found = root == Roots.end() ? nullptr : root->get();
  for (size_t i = 1; found != nullptr && i < parts.size(); ++i)
    found = found->SubKey(parts[i]);
  return found;
}

TRegistryFile::TKey* TRegistryFile::FindOrCreate(std::string_view key) {
  std::vector<std::string_view> parts = SplitKey(key);
  // Path, limits and root are all checked before the first key is added, so a refused path leaves
  // no parents behind.
  if (parts.empty() || !KeyLimitProblem(parts).empty())
    return nullptr;
  auto root = std::find_if(Roots.begin(), Roots.end(), [&](const std::unique_ptr<TKey>& k) {
    return SameName(k->Name, parts[0]);
  });
  if (root == Roots.end())
    return nullptr;
  TKey* found = root->get();
  for (size_t i = 1; i < parts.size(); ++i) {
    TKey* sub = found->SubKey(parts[i]);
    found = sub != nullptr ? sub : &found->AddSubKey(parts[i]);
  }
  return found;
}

bool TRegistryFile::KeyExists(std::string_view key) const {
  return Find(key) != nullptr;
}

bool TRegistryFile::CreateKey(std::string_view key) {
  return FindOrCreate(key) != nullptr;
}

bool TRegistryFile::DeleteKey(std::string_view key) {
  std::vector<std::string_view> parts = SplitKey(key);
  // A malformed path has no parts and ends here as well.
  if (parts.size() < 2)
    return false; // the roots cannot go
  // Takes off the last name and its backslash: for HKEY_USERS\A\B, 14 - 1 - 1 = 12 characters
  // remain, HKEY_USERS\A.
  size_t parentLength = key.size() - parts.back().size() - 1;
  TKey* parent = Find(key.substr(0, parentLength));
  if (parent == nullptr || parent->SubKey(parts.back()) == nullptr)
    return false;
  parent->RemoveSubKey(parts.back());
  return true;
}

// A missing key and one without subkeys both give an empty list; KeyExists tells them apart.
std::vector<std::string> TRegistryFile::SubKeyNames(std::string_view key) const {
  std::vector<std::string> names;
  if (const TKey* k = Find(key))
    for (const auto& sub : k->SubKeys)
      names.push_back(sub->Name);
  return names;
}

std::vector<TRegistryFile::TValue> TRegistryFile::Values(std::string_view key) const {
  const TKey* k = Find(key);
  return k != nullptr ? k->Values : std::vector<TValue>{};
}

std::optional<std::string> TRegistryFile::ReadString(std::string_view key,
                                                     std::string_view name) const {
  TKey* k = Find(key);
  const TValue* v = k != nullptr ? k->Value(name) : nullptr;
  // A dword is not converted to text: a value of the other type reads as if it were missing, and
  // ReadDword does the same with strings.
  if (v == nullptr || v->IsDword)
    return std::nullopt;
  return v->Text;
}

std::optional<uint32_t> TRegistryFile::ReadDword(std::string_view key,
                                                 std::string_view name) const {
  TKey* k = Find(key);
  const TValue* v = k != nullptr ? k->Value(name) : nullptr;
  if (v == nullptr || !v->IsDword)
    return std::nullopt;
  return v->Dword;
}

bool TRegistryFile::SetValue(std::string_view key, TValue value) {
  // Checked before FindOrCreate, so that a refused value does not leave a new key behind. Such
  // characters would break the line the value is written on.
  if (HasLineBreak(value.Name) || HasLineBreak(value.Text))
    return false;
  TKey* k = FindOrCreate(key);
  if (k == nullptr)
    return false;
  k->SetValue(std::move(value));
  return true;
}

bool TRegistryFile::WriteString(std::string_view key, std::string_view name,
                                std::string_view text) {
  return SetValue(key, TValue{std::string(name), false, std::string(text), 0});
}

bool TRegistryFile::WriteDword(std::string_view key, std::string_view name, uint32_t value) {
  return SetValue(key, TValue{std::string(name), true, {}, value});
}

// The key stays, even when its last value goes.
bool TRegistryFile::DeleteValue(std::string_view key, std::string_view name) {
  TKey* k = Find(key);
  return k != nullptr && k->RemoveValue(name);
}
