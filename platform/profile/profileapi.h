// The private-profile functions: ini files read and written a key at a
// time.
//
// A file name without a folder names a file in the Windows directory; any
// name resolves as Windows names do, without regard to case. Sections and
// keys match without regard to case and without their surrounding blanks;
// the first of equal ones counts. Values are trimmed of blanks, and a value
// in matching quotes loses them. Lines starting with ";" are comments. A
// line ends with CR LF, LF or a lone CR; lines a write adds end as the
// file's first line does (CR LF in a file without one). Every write
// rewrites the file at once, atomically, keeping every other line byte for
// byte, its mode and its DOS attributes, and what it reports as written
// reads back.
//
// A profile file holds at most MaxProfileFileSize bytes. A larger one is
// neither read (it reads as empty, the error ERROR_FILE_TOO_LARGE) nor
// written, and no write makes one; the file then stays as it was.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/wintypes.h"

// 64 KB, where Windows stops reading these files.
constexpr size_t MaxProfileFileSize = 65536;

// The value of a key, else lpDefault (without trailing blanks), copied into
// lpReturnedString: at most nSize - 1 characters and a closing zero; the
// result is the number of characters copied. With lpKeyName null, the
// section's key names are copied instead, with lpAppName null the section
// names, each closed by a zero and the list by another; a list cut short
// ends with two zeros and the result is nSize - 2.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);

// Sets a key to a value, adding the section or key where missing. With
// lpString null the key goes (each of its lines in the section), with
// lpKeyName null the whole section (each section of the name). FALSE, with
// the error set, when the file cannot be read or written (a read-only file:
// ERROR_ACCESS_DENIED; one too large: ERROR_FILE_TOO_LARGE), and for a
// section with "]", a key with "=" or starting with ";" or "[", or a line
// break in any of the three, which would change the file's structure
// (ERROR_INVALID_PARAMETER); the file then stays as it was.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName);

// A key of a section and the value it is to have.
struct TProfileKey {
  std::string Section;
  std::string Key;
  std::string Value;
};

// Sets the keys as WritePrivateProfileStringA would one after the other,
// but from one reading and in one rewrite of the file: all of them, or
// (FALSE, for the same reasons) none. Nothing to set writes nothing.
BOOL WritePrivateProfileKeys(const std::vector<TProfileKey>& keys, LPCSTR lpFileName);

// The path a profile file name stands for.
std::string ProfilePath(const std::string& fileName);

// The keys of a section with their values, as GetPrivateProfileStringA
// reads them, in the order of the file; the file is read once. Empty when
// the section or the file is missing.
std::vector<std::pair<std::string, std::string>> ProfileSectionEntries(const std::string& fileName,
                                                                       const std::string& section);
