/*
 * Wraps the registry functions around one owned handle, the current key, with its path kept beside
 * it. Names are first resolved against the root or the current key; a successful open then
 * replaces the current key, while a failed one leaves it as it was. Reading, listing and deleting
 * values fall back to the root key when no key is open.
 */
#include "platform/vcl/registry.h"

TRegistry::~TRegistry() {
  CloseKey();
}

void TRegistry::SetRootKey(HKEY value) {
  if (value == FRootKey)
    return;
  // The open key lies below the old root, so it is closed before the root changes. Setting the
  // same root again keeps it open.
  CloseKey();
  FRootKey = value;
}

// With a key open, "\Software\X" gives the root and "Software\X", while "X" gives the current key
// and "X".
HKEY TRegistry::BaseKey(const std::string& key, std::string& relative) const {
  bool absolute = !key.empty() && key.front() == '\\';
  relative = absolute ? key.substr(1) : key;
  return absolute || FCurrentKey == HKEY(0) ? FRootKey : FCurrentKey;
}

void TRegistry::ChangeKey(HKEY base, const std::string& relative, HKEY opened) {
  // The path must be built before CloseKey, which clears both members it depends on. With
  // "Software\A" current, opening "B" gives "Software\A\B"; opening "\B" gives "B".
  std::string path = base == FCurrentKey && FCurrentKey != HKEY(0)
                         ? (relative.empty() ? FCurrentPath : FCurrentPath + "\\" + relative)
                         : relative;
  CloseKey();
  FCurrentKey = opened;
  FCurrentPath = path;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  std::string relative;
  HKEY base = BaseKey(key, relative);
  HKEY opened;
  // Both calls ask for full access, so a key the user may only read fails here and needs
  // OpenKeyReadOnly.
  LONG rc = canCreate ? RegCreateKeyExA(base, relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &opened, nullptr)
                      : RegOpenKeyExA(base, relative.c_str(), 0, KEY_ALL_ACCESS, &opened);
  if (rc != ERROR_SUCCESS)
    return false;
  ChangeKey(base, relative, opened);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  std::string relative;
  HKEY base = BaseKey(key, relative);
  HKEY opened;
  if (RegOpenKeyExA(base, relative.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return false;
  ChangeKey(base, relative, opened);
  return true;
}

void TRegistry::CloseKey() {
  if (FCurrentKey != HKEY(0))
    RegCloseKey(FCurrentKey);
  // Resetting the handle makes a second call harmless, and the destructor relies on that.
  FCurrentKey = HKEY(0);
  FCurrentPath.clear();
}

bool TRegistry::KeyExists(const std::string& key) {
  std::string relative;
  HKEY base = BaseKey(key, relative);
  HKEY opened;
  // A key that exists but may not be read also counts as missing.
  if (RegOpenKeyExA(base, relative.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return false;
  RegCloseKey(opened);
  return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
  std::string relative;
  HKEY base = BaseKey(key, relative);
  return RegDeleteKeyA(base, relative.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& name) {
  return RegDeleteValueA(FCurrentKey != HKEY(0) ? FCurrentKey : FRootKey, name.c_str()) ==
         ERROR_SUCCESS;
}

std::string TRegistry::ReadString(const std::string& name) {
  HKEY key = FCurrentKey != HKEY(0) ? FCurrentKey : FRootKey;
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return "";
  if (type != REG_SZ)
    throw ERegistryException("Invalid data type for '" + name + "'");
  // Another program may change the value between the two calls.
  std::string text(size, '\0');
  LONG rc;
  while ((rc = RegQueryValueExA(key, name.c_str(), nullptr, &type,
                                reinterpret_cast<BYTE*>(text.data()), &size)) == ERROR_MORE_DATA)
    text.resize(size);
  if (rc != ERROR_SUCCESS)
    return "";
  text.resize(size);
  // The type is tested again because the value may have been replaced by one of another type since
  // the first call.
  if (type != REG_SZ)
    throw ERegistryException("Invalid data type for '" + name + "'");
  // The stored size usually counts the terminator: "abc" arrives as 4 bytes and leaves as 3. Text
  // stored without one is kept whole.
  if (!text.empty() && text.back() == '\0')
    text.pop_back();
  return text;
}

std::vector<std::string> TRegistry::GetKeyNames() {
  HKEY key = FCurrentKey != HKEY(0) ? FCurrentKey : FRootKey;
  std::vector<std::string> names;
  std::string buffer(256, '\0');
  for (DWORD index = 0;;) {
    // Set anew each round, because the call takes the buffer's capacity here and overwrites it
    // with the name's length.
    DWORD size = DWORD(buffer.size());
    LONG rc = RegEnumKeyExA(key, index, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) {
      buffer.resize(size + 1);
      continue;
    }
    // The end of the list and any other error both stop here, and the names found so far are
    // returned.
    if (rc != ERROR_SUCCESS)
      break;
    names.emplace_back(buffer.data(), size);
    ++index;
  }
  return names;
}
