/*
 * Parses a whole text into a 32-bit int in one pass: sign, then hex prefix, then digits, with
 * every failure leaving through the same exception.
 */
#include "platform/graphics/sysutils.h"

#include <cstdint>

int StrToInt(const std::string& text) {
  auto fail = [&]() -> int { throw EConvertError("'" + text + "' is not a valid integer value"); };
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix alone, such as "-" or "$", is no number.
  if (i >= text.size())
    return fail();
  // 64 bits hold one digit past the limit, so the range check runs before anything can overflow.
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return fail();
    value = value * (hex ? 16 : 10) + digit;
    // Hex texts may name the full 32-bit pattern; decimal ones the int range.
    if (value > (hex ? int64_t(UINT32_MAX) : int64_t(INT32_MAX) + (negative ? 1 : 0)))
      return fail();
  }
  // Hex is read as a bit pattern: "$FFFFFFFF" gives -1.
  if (hex)
    value = int32_t(uint32_t(value));
  return int(negative ? -value : value);
}
