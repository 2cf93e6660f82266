// Text helpers shared by every part: comparing names as Windows does,
// trimming blanks, reading UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

// True when a and b are the same character but for the case of ASCII
// letters.
bool SameLetter(char a, char b);
// True when a and b are the same text but for the case of ASCII letters.
bool SameText(std::string_view a, std::string_view b);

// s without the characters of chars at its start, its end, or both; by
// default blanks and tabs.
std::string_view TrimLeft(std::string_view s, std::string_view chars = " \t");
std::string_view TrimRight(std::string_view s, std::string_view chars = " \t");
std::string_view Trim(std::string_view s, std::string_view chars = " \t");

// The valid UTF-8 sequence at text[at]: its code point and its length in
// bytes. Length 0 when there is none there: a stray byte, an overlong
// form, a surrogate, a code point beyond U+10FFFF, a sequence cut short.
struct TUtf8Char {
  char32_t CodePoint;
  size_t Length;
};
TUtf8Char DecodeUtf8(std::string_view text, size_t at);
