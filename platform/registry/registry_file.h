// The machine's registry, kept as one text file in the REGEDIT4 format:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\Software\Example]
//   "Name"="text with \\ and \" escaped"
//   "Count"=dword:0000002a
//   @="the key's default value"
//
// A key is named by its full path, beginning with its root (HKEY_CLASSES_ROOT,
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG or
// HKEY_DYN_DATA) and separated by backslashes. Key and value names compare
// without regard to case and keep the spelling they were created with; a
// key's subkeys and values keep their order. Lines beginning with ';' are
// comments. Only string and dword values exist here: a file holding another
// kind is refused, never silently thinned. Names and texts cannot hold line
// breaks, which the format has no way to write. As in the registry itself, a
// key name has at most 255 characters and a key lies at most 512 levels below
// its root. Loading, looking up and saving take time in proportion to the
// size of the registry, however wide or deep it is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A registry file that cannot be read or parsed; the message names the file
// and, for a parse error, the line: "<file>:<line>: <what>".
class ERegistryFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The registry file of the machine: "<root>/REGISTRY.REG".
std::string RegistryFilePath();

class TRegistryFile {
public:
  struct TValue {
    std::string Name; // "" is the key's default value, written as @
    bool IsDword = false;
    std::string Text;
    uint32_t Dword = 0;
  };

  // An empty registry: the roots and nothing under them.
  TRegistryFile();

  // Reads the file at path; a file that does not exist gives an empty
  // registry. Throws ERegistryFileError.
  static TRegistryFile Load(const std::string& path);
  // Parses text; fileName only names the source in error messages.
  static TRegistryFile Parse(std::string_view text, const std::string& fileName);
  // Writes the registry to path atomically. Throws std::runtime_error.
  void Save(const std::string& path) const;
  std::string Text() const;

  // The longest key name, and the most levels a key may lie below its root.
  static constexpr size_t MaxKeyNameLength = 255;
  static constexpr size_t MaxKeyDepth = 512;

  bool KeyExists(std::string_view key) const;
  // Creates the key and any missing parents; false when the path is not a
  // valid key name (an empty name, an unknown root, a name or a depth beyond
  // the limits above). An existing key is left as it is.
  bool CreateKey(std::string_view key);
  // Deletes the key with all its subkeys; false when it does not exist.
  bool DeleteKey(std::string_view key);
  // The names of the key's direct subkeys; empty when the key is missing.
  std::vector<std::string> SubKeyNames(std::string_view key) const;

  // The key's values in order; empty when the key is missing.
  std::vector<TValue> Values(std::string_view key) const;
  std::optional<std::string> ReadString(std::string_view key, std::string_view name) const;
  std::optional<uint32_t> ReadDword(std::string_view key, std::string_view name) const;
  // Sets a value, creating the key when needed; false when the key name is
  // not valid or a name or text holds a line break.
  bool WriteString(std::string_view key, std::string_view name, std::string_view text);
  bool WriteDword(std::string_view key, std::string_view name, uint32_t value);
  // Deletes a value; false when the key or the value does not exist.
  bool DeleteValue(std::string_view key, std::string_view name);

  TRegistryFile(TRegistryFile&&) noexcept;
  TRegistryFile& operator=(TRegistryFile&&) noexcept;
  ~TRegistryFile();

private:
  // A key with its values and subkeys in order, each also found by its name
  // in upper case.
  struct TKey {
    std::string Name;
    std::vector<TValue> Values;
    std::unordered_map<std::string, size_t> ValueIndex;
    std::vector<std::unique_ptr<TKey>> SubKeys;
    std::unordered_map<std::string, TKey*> SubKeyIndex;

    TKey* SubKey(std::string_view name) const;
    TKey& AddSubKey(std::string_view name);
    void RemoveSubKey(std::string_view name);
    TValue* Value(std::string_view name);
    void SetValue(TValue value);
    bool RemoveValue(std::string_view name);
  };

  TKey* Find(std::string_view key) const;
  TKey* FindOrCreate(std::string_view key);
  bool SetValue(std::string_view key, TValue value);

  // The six roots, always present, in a fixed order.
  std::vector<std::unique_ptr<TKey>> Roots;
};
