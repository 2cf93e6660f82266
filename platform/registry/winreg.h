// The registry functions over the machine's registry file. Every call reads
// the file as it is now, and every change goes through ChangeRegistry, so
// the programs of the machine see each other's changes at once. A handle
// names a key by its path; a key deleted after it was opened answers
// ERROR_KEY_DELETED. Subkey names are paths below the handle's key,
// separated by backslashes; blanks at their ends and leading backslashes do
// not count. The machine has one user, so the access asked for is not
// checked.
#pragma once

#include "platform/win/files.h"
#include "platform/win/kernel.h"
#include "platform/win/wintypes.h"

enum HKEY : uint32_t {};
constexpr HKEY HKEY_CLASSES_ROOT = HKEY(0x80000000);
constexpr HKEY HKEY_CURRENT_USER = HKEY(0x80000001);
constexpr HKEY HKEY_LOCAL_MACHINE = HKEY(0x80000002);
constexpr HKEY HKEY_USERS = HKEY(0x80000003);
constexpr HKEY HKEY_CURRENT_CONFIG = HKEY(0x80000005);
constexpr HKEY HKEY_DYN_DATA = HKEY(0x80000006);

using REGSAM = DWORD;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
// The registry file cannot be read or is malformed.
constexpr DWORD ERROR_BADDB = 1009;
// A key name that the registry cannot hold.
constexpr DWORD ERROR_BADKEY = 1010;
// The registry file cannot be written.
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_KEY_DELETED = 1018;

// Each returns ERROR_SUCCESS or the error.

// Opens an existing key; ERROR_FILE_NOT_FOUND when there is none.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult);
// Opens a key, creating it and its missing parents first; the disposition
// tells which happened.
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, void* lpSecurityAttributes, HKEY* phkResult,
                     DWORD* lpdwDisposition);
LONG RegCloseKey(HKEY hKey);
// Deletes a key with all its subkeys; a root cannot be deleted
// (ERROR_ACCESS_DENIED).
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
// The type and data of a value. With lpData null only the size is given;
// with *lpcbData too small, ERROR_MORE_DATA and the size needed. Strings
// come with their closing zero.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData);
// The name of the subkey at dwIndex, in the key's order; ERROR_NO_MORE_ITEMS
// past the last. *lpcchName is the buffer's size in, the name's length out;
// a buffer too small gives ERROR_MORE_DATA.
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD* lpcchName, DWORD* lpReserved,
                   LPSTR lpClass, DWORD* lpcchClass, FILETIME* lpftLastWriteTime);
