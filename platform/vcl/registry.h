// The registry as the class library offers it: one current key at a time,
// opened below a root key.
#pragma once

#include <string>
#include <vector>

#include "platform/graphics/sysutils.h"
#include "platform/registry/winreg.h"

class ERegistryException : public Exception {
  using Exception::Exception;
};

class TRegistry {
public:
  TRegistry() = default;
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // HKEY_CURRENT_USER unless set; setting it closes the current key.
  HKEY RootKey() const { return FRootKey; }
  void SetRootKey(HKEY value);
  // 0 while no key is open.
  HKEY CurrentKey() const { return FCurrentKey; }
  const std::string& CurrentPath() const { return FCurrentPath; }

  // Key names beginning with a backslash start at the root key, others at
  // the current key when one is open.

  // Makes the key the current one, creating it first when canCreate is set;
  // false when it cannot be opened or created.
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  bool KeyExists(const std::string& key);
  // Deletes the key with all its subkeys; false when that fails.
  bool DeleteKey(const std::string& key);
  // Deletes a value of the current key; false when that fails.
  bool DeleteValue(const std::string& name);
  // A string value of the current key; "" when there is none. Raises
  // ERegistryException for a value that is no string.
  std::string ReadString(const std::string& name);
  // The names of the current key's subkeys.
  std::vector<std::string> GetKeyNames();

private:
  // The key a name starts from and the name below it.
  HKEY BaseKey(const std::string& key, std::string& relative) const;
  // Makes the key opened below base the current one.
  void ChangeKey(HKEY base, const std::string& relative, HKEY opened);

  HKEY FRootKey = HKEY_CURRENT_USER;
  HKEY FCurrentKey = HKEY(0);
  std::string FCurrentPath;
};
