/*
 * Answers registry calls by turning a handle and a subkey into a full path, then reading or
 * editing a registry loaded for that one call. Queries load it through Read, while edits are
 * passed as a callback to Change, which maps exceptions to error codes. The only state kept
 * between calls is the table of handles and their paths, guarded by a lock that is released before
 * the file is touched.
 */
#include "platform/registry/winreg.h"

#include "platform/registry/registry_change.h"
#include "platform/win/handletable.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Lock must be held for each use of Keys, including the use of a pointer that Find returned.
struct THandles {
  std::mutex Lock;
  // From 0x80000000 on, the numbers name the root keys.
  THandleTable<std::string> Keys{1, 0x7FFFFFFF};
};

THandles& Handles() {
  // Built on the first call, which the language makes safe between threads.
  static THandles handles;
  return handles;
}

const char* RootName(HKEY key) {
  switch (key) {
  case HKEY_CLASSES_ROOT:
    return "HKEY_CLASSES_ROOT";
  case HKEY_CURRENT_USER:
    return "HKEY_CURRENT_USER";
  case HKEY_LOCAL_MACHINE:
    return "HKEY_LOCAL_MACHINE";
  case HKEY_USERS:
    return "HKEY_USERS";
  case HKEY_CURRENT_CONFIG:
    return "HKEY_CURRENT_CONFIG";
  case HKEY_DYN_DATA:
    return "HKEY_DYN_DATA";
  default:
    // Null tells callers that the number is not a root and has to be looked up in the handle
    // table.
    return nullptr;
  }
}

// The full path of a handle's subkey; false when the handle is unknown.
bool FullPath(HKEY key, LPCSTR subKey, std::string& path) {
  if (const char* root = RootName(key)) {
    path = root;
  } else {
    THandles& h = Handles();
    std::lock_guard<std::mutex> guard(h.Lock);
    const std::string* found = h.Keys.Find(uint32_t(key));
    if (!found)
      return false;
    // Copied while the lock is held, because another thread could close the handle as soon as it
    // is released.
    path = *found;
  }
  // A null subkey, or one of only blanks and backslashes, names the handle's own key.
  std::string_view sub = subKey == nullptr ? "" : subKey;
  while (!sub.empty() && (sub.front() == '\\' || sub.front() == ' '))
    sub.remove_prefix(1);
  while (!sub.empty() && (sub.back() == '\\' || sub.back() == ' '))
    sub.remove_suffix(1);
  // Joining an empty subkey would leave a trailing backslash, which is an empty name and not a
  // valid key.
  if (!sub.empty())
    path += "\\" + std::string(sub);
  return true;
}

bool IsRoot(const std::string& path) {
  // A full path begins with its root, so one without a separator is the root itself: HKEY_USERS
  // is, HKEY_USERS\x is not.
  return path.find('\\') == std::string::npos;
}

HKEY NewHandle(const std::string& path) {
  THandles& h = Handles();
  std::lock_guard<std::mutex> guard(h.Lock);
  return HKEY(h.Keys.Add(path));
}

// Reads the registry; nullopt when the file cannot be read.
std::optional<TRegistryFile> Read() {
  try {
    return TRegistryFile::Load(RegistryFilePath());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Runs a change; the error of a registry that cannot be read or written.
LONG Change(const std::function<bool(TRegistryFile&)>& change) {
  try {
    // Success here says only that the registry could be read and written. What the callback found
    // comes back through the variables it captured.
    ChangeRegistry(change);
    return ERROR_SUCCESS;
  } catch (const ERegistryFileError&) {
    // This type derives from std::exception, so it must be caught first; otherwise a malformed
    // file would be reported as ERROR_CANTWRITE.
    return ERROR_BADDB;
  } catch (const std::exception&) {
    return ERROR_CANTWRITE;
  }
}

} // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, HKEY* phkResult) {
  std::string path;
  if (phkResult == nullptr)
    return ERROR_INVALID_PARAMETER;
  if (!FullPath(hKey, lpSubKey, path))
    return ERROR_INVALID_HANDLE;
  std::optional<TRegistryFile> reg = Read();
  if (!reg)
    return ERROR_BADDB;
  if (!reg->KeyExists(path))
    return ERROR_FILE_NOT_FOUND;
  *phkResult = NewHandle(path);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM, void*,
                     HKEY* phkResult, DWORD* lpdwDisposition) {
  std::string path;
  if (phkResult == nullptr)
    return ERROR_INVALID_PARAMETER;
  if (!FullPath(hKey, lpSubKey, path))
    return ERROR_INVALID_HANDLE;
  DWORD disposition = REG_OPENED_EXISTING_KEY;
  bool valid = true;
  // The check and the creation run on the same loaded registry, so the disposition matches what
  // was done. An invalid name also sets it to created, but the function then returns before
  // handing it out.
  LONG error = Change([&](TRegistryFile& reg) {
    if (reg.KeyExists(path))
      return false;
    valid = reg.CreateKey(path);
    disposition = REG_CREATED_NEW_KEY;
    return valid;
  });
  // A failure of the file takes precedence over a bad name.
  if (error == ERROR_SUCCESS && !valid)
    error = ERROR_BADKEY;
  if (error != ERROR_SUCCESS)
    return error;
  *phkResult = NewHandle(path);
  if (lpdwDisposition != nullptr)
    *lpdwDisposition = disposition;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
  // Roots are not in the table, so closing one succeeds without doing anything and it stays
  // usable.
  if (RootName(hKey) != nullptr)
    return ERROR_SUCCESS;
  THandles& h = Handles();
  std::lock_guard<std::mutex> guard(h.Lock);
  return h.Keys.Remove(uint32_t(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  std::string path;
  if (!FullPath(hKey, lpSubKey, path))
    return ERROR_INVALID_HANDLE;
  // DeleteKey answers false for a root, which would otherwise be reported as a missing key.
  if (IsRoot(path))
    return ERROR_ACCESS_DENIED;
  bool deleted = false;
  // Handles open on the deleted path stay in the table. They work again if a key of the same path
  // is created later.
  LONG error = Change([&](TRegistryFile& reg) { return deleted = reg.DeleteKey(path); });
  if (error == ERROR_SUCCESS && !deleted)
    error = ERROR_FILE_NOT_FOUND;
  return error;
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  std::string path;
  if (!FullPath(hKey, nullptr, path))
    return ERROR_INVALID_HANDLE;
  std::string name = lpValueName == nullptr ? "" : lpValueName;
  bool keyThere = true;
  bool deleted = false;
  LONG error = Change([&](TRegistryFile& reg) {
    // Looked up before the deletion, in the same registry, to tell a missing key from a missing
    // value.
    keyThere = reg.KeyExists(path);
    return deleted = reg.DeleteValue(path, name);
  });
  if (error == ERROR_SUCCESS && !deleted)
    error = keyThere ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  return error;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, DWORD*, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData) {
  std::string path;
  if (!FullPath(hKey, nullptr, path))
    return ERROR_INVALID_HANDLE;
  if (lpData != nullptr && lpcbData == nullptr)
    return ERROR_INVALID_PARAMETER;
  std::optional<TRegistryFile> reg = Read();
  if (!reg)
    return ERROR_BADDB;
  if (!reg->KeyExists(path))
    return ERROR_KEY_DELETED;
  std::string name = lpValueName == nullptr ? "" : lpValueName;
  std::string bytes;
  DWORD type;
  // ReadString finds nothing when the value is a dword, so the second branch tries the number.
  if (std::optional<std::string> text = reg->ReadString(path, name)) {
    type = REG_SZ;
    bytes = *text;
    // The zero counts in the size: the text "default" needs 8 bytes.
    bytes += '\0';
  } else if (std::optional<uint32_t> number = reg->ReadDword(path, name)) {
    type = REG_DWORD;
    // The number is handed out in the machine's own byte order.
    bytes.assign(reinterpret_cast<const char*>(&*number), sizeof(uint32_t));
  } else {
    return ERROR_FILE_NOT_FOUND;
  }
  if (lpType != nullptr)
    *lpType = type;
  LONG result = ERROR_SUCCESS;
  if (lpData != nullptr) {
    // A short buffer is left untouched, yet the type and the needed size are still given, so the
    // caller can enlarge it and ask again.
    if (*lpcbData < bytes.size())
      result = ERROR_MORE_DATA;
    else
      std::memcpy(lpData, bytes.data(), bytes.size());
  }
  if (lpcbData != nullptr)
    *lpcbData = DWORD(bytes.size());
  return result;
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD* lpcchName, DWORD*, LPSTR, DWORD*,
                   FILETIME*) {
  std::string path;
  if (!FullPath(hKey, nullptr, path))
    return ERROR_INVALID_HANDLE;
  if (lpName == nullptr || lpcchName == nullptr)
    return ERROR_INVALID_PARAMETER;
  std::optional<TRegistryFile> reg = Read();
  if (!reg)
    return ERROR_BADDB;
  if (!reg->KeyExists(path))
    return ERROR_KEY_DELETED;
  // The list is made anew for each call, so deleting the subkey at index 0 moves the next one to
  // 0. A caller that deletes while counting up would skip names.
  std::vector<std::string> names = reg->SubKeyNames(path);
  if (dwIndex >= names.size())
    return ERROR_NO_MORE_ITEMS;
  const std::string& name = names[dwIndex];
  // Equal is too small as well, since the closing zero needs a place: "Sub" takes a buffer of 4.
  // The length given back leaves out that zero.
  if (*lpcchName <= name.size()) {
    *lpcchName = DWORD(name.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(lpName, name.c_str(), name.size() + 1);
  *lpcchName = DWORD(name.size());
  return ERROR_SUCCESS;
}
