// The private-profile functions: ini files read and written a key at a
// time.
//
// A file name without a folder names a file in the Windows directory; any
// name resolves as Windows names do, without regard to case. Sections and
// keys match without regard to case; the first of equal ones counts. Keys
// and values are trimmed of blanks, and a value in matching quotes loses
// them. Lines starting with ";" are comments. Every write rewrites the file
// at once, atomically, keeping every other line as it was.
#pragma once

#include <string>

#include "platform/win/wintypes.h"

// The value of a key, else lpDefault (without trailing blanks), copied into
// lpReturnedString: at most nSize - 1 characters and a closing zero; the
// result is the number of characters copied. With lpKeyName null, the
// section's key names are copied instead, with lpAppName null the section
// names, each closed by a zero and the list by another; a list cut short
// ends with two zeros and the result is nSize - 2.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);

// Sets a key to a value, adding the section or key where missing. With
// lpString null the key goes, with lpKeyName null the whole section. FALSE
// when the file cannot be written, and for a section with "]" or a key with
// "=" or a line break in any of the three, which would change the file's
// structure; the file then stays as it was.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName);

// The path a profile file name stands for.
std::string ProfilePath(const std::string& fileName);
