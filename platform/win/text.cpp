/*
 * Compares, trims and decodes text byte by byte, without asking the C locale. SameText applies
 * SameLetter to each pair of bytes, and Trim chains the two one-sided trims. The trims return
 * views into the caller's characters, so a result is good only as long as that text is.
 */
#include "platform/win/text.h"

#include <algorithm>
#include <cstdint>

bool SameLetter(char a, char b) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  return upper(a) == upper(b);
}

bool SameText(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many bytes of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameLetter);
}

std::string_view TrimLeft(std::string_view s, std::string_view chars) {
  size_t begin = s.find_first_not_of(chars);
  return begin == std::string_view::npos ? std::string_view() : s.substr(begin);
}

std::string_view TrimRight(std::string_view s, std::string_view chars) {
  size_t end = s.find_last_not_of(chars);
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

std::string_view Trim(std::string_view s, std::string_view chars) {
  return TrimRight(TrimLeft(s, chars), chars);
}

TUtf8Char DecodeUtf8(std::string_view text, size_t at) {
  // A position past the end reads as 0, which is no continuation byte, so a sequence cut short
  // fails in the loop below.
  auto byte = [&](size_t i) { return at + i < text.size() ? uint8_t(text[at + i]) : uint8_t(0); };
  uint8_t lead = byte(0);
  if (at >= text.size())
    return {0, 0};
  if (lead < 0x80)
    return {lead, 1};
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0)
    return {0, 0};
  // The second byte's range rules out overlong forms, surrogates and code
  // points beyond U+10FFFF.
  if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F) ||
      (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) > 0x8F))
    return {0, 0};
  // The mask keeps the lead byte's payload bits. For E2 82 AC it is 0x0F: the code goes from 2 to
  // 0x82 to 0x20AC.
  char32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80)
      return {0, 0};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  return {code, length};
}
