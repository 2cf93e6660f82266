/*
 * Checks the text helpers at their edges: empty input, text made only of trimmed characters, bytes
 * beyond ASCII and malformed UTF-8. The decoder's cases form a table that one loop runs from
 * position 0.
 */
#include "platform/win/text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(TextTest, SameTextIgnoresTheCaseOfAsciiLettersOnly) {
  EXPECT_TRUE(SameText("Wave1", "WAVE1"));
  EXPECT_TRUE(SameText("", ""));
  EXPECT_FALSE(SameText("wave", "wave1"));
  // These two are 0x20 apart, just as the two cases of a letter are, so folding case by that bit
  // alone would make them equal.
  EXPECT_FALSE(SameText("[", "{")) << "only letters have a case";
  EXPECT_FALSE(SameText("\xE4", "\xC4")) << "bytes beyond ASCII compare as they are";
}

TEST(TextTest, TrimTakesTheCharactersAtEitherEnd) {
  EXPECT_EQ(Trim(" \t key = 1 \t"), "key = 1");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim(""), "");
  // A set that is passed in replaces the default one, so the blank has to be listed again beside
  // the carriage return.
  EXPECT_EQ(Trim("x \r", " \t\r"), "x");
  EXPECT_EQ(Trim("\tx ", " "), "\tx");
  EXPECT_EQ(TrimLeft("  x  "), "x  ");
  EXPECT_EQ(TrimRight("  x  "), "  x");
}

TEST(TextTest, DecodeUtf8ReadsValidSequencesOnly) {
  struct TCase {
    std::string Text;
    char32_t CodePoint;
    size_t Length;
  } cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA4", U'\u00E4', 2},
      {"\xE2\x82\xAC", U'\u20AC', 3},
      {"\xF0\x9F\x8E\xB5", U'\U0001F3B5', 4},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"\x80", 0, 0},             // a stray continuation byte
      {"\xC0\x80", 0, 0},         // an overlong two-byte form
      {"\xE0\x80\x80", 0, 0},     // an overlong three-byte form
      {"\xED\xA0\x80", 0, 0},     // a surrogate
      {"\xF4\x90\x80\x80", 0, 0}, // beyond U+10FFFF
      {"\xE2\x82", 0, 0},         // cut short
      {"\xC3\x41", 0, 0},         // broken by an ASCII byte
      {"", 0, 0},
  };
  for (const TCase& c : cases) {
    TUtf8Char decoded = DecodeUtf8(c.Text, 0);
    EXPECT_EQ(decoded.Length, c.Length) << c.Text;
    // For a refused sequence only the length is checked, since length 0 already says that there is
    // no code point.
    if (c.Length > 0) {
      EXPECT_EQ(uint32_t(decoded.CodePoint), uint32_t(c.CodePoint)) << c.Text;
    }
  }
  EXPECT_EQ(DecodeUtf8("a\xC3\xA4", 1).Length, 2u) << "from any position";
}

} // namespace
