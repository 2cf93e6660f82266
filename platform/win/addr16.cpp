/*
 * Checks length and mark, then shifts in four bits per digit; address is written only on success.
 */
#include "platform/win/addr16.h"

bool ParseAddress16(std::string_view token, char mark, DWORD& address) {
  if (token.size() != 9 || token[0] != mark)
    return false;
  DWORD value = 0;
  for (char c : token.substr(1)) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0)
      return false;
    // "$00010002" gives 0x00010002.
    value = value << 4 | DWORD(digit);
  }
  address = value;
  return true;
}
