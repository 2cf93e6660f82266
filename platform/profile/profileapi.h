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
// byte, and what it reports as written reads back.
#pragma once

#include <string>
#include <utility>
#include <vector>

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
// lpString null the key goes (each of its lines in the section), with
// lpKeyName null the whole section (each section of the name). FALSE
// when the file cannot be read or written, and for a section with "]", a key
// with "=" or starting with ";" or "[", or a line break in any of the three,
// which would change the file's structure; the file then stays as it was.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName);

// The path a profile file name stands for.
std::string ProfilePath(const std::string& fileName);

// The keys of a section with their values, as GetPrivateProfileStringA
// reads them, in the order of the file; the file is read once. Empty when
// the section or the file is missing.
std::vector<std::pair<std::string, std::string>> ProfileSectionEntries(const std::string& fileName,
                                                                       const std::string& section);
