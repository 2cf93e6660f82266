// The text form of a 16:16 address on a command line: a mark character
// ('$', '#') and exactly 8 hexadecimal digits, selector first.
#pragma once

#include <string_view>

#include "platform/win/wintypes.h"

// False when the token is not the mark followed by 8 hex digits.
bool ParseAddress16(std::string_view token, char mark, DWORD& address);
