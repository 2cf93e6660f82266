/*
 * Walks the text once from front to back by recursive descent and reports the first place where it
 * stops being JSON. The parsing methods return a bool and move Pos past what they accepted, so the
 * caller carries on from there. A failing step records its message with the current Pos, and the
 * false travels up through the callers to Check, which returns that message. No values are built.
 */
#include "sim/testing/json_check.h"

#include <cstdint>

namespace {

// One object checks one text, since Pos and Problem are never reset. Text is only a view, so the
// characters must outlive the checker.
class TJsonChecker {
public:
  explicit TJsonChecker(std::string_view text) : Text(text) {}

  std::string Check() {
    Blanks();
    if (!Value(0))
      return Problem;
    Blanks();
    // Value stops after the first complete value, so "1 2" gets this far and fails at byte 2.
    if (Pos != Text.size())
      return Fail("text after the value");
    return {};
  }

private:
  static constexpr int MaxDepth = 256;

  bool FailBool(const std::string& what) {
    Fail(what);
    return false;
  }
  std::string Fail(const std::string& what) {
    // Pos is read here, so a method must fail before it moves on if the message is to name the
    // offending byte.
    if (Problem.empty())
      Problem = what + " at byte " + std::to_string(Pos);
    return Problem;
  }
  bool More() const { return Pos < Text.size(); }
  // Has no bound check of its own; callers test More() first.
  char Peek() const { return Text[Pos]; }
  void Blanks() {
    while (More() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
      ++Pos;
  }
  bool Literal(std::string_view word) {
    // substr cuts off at the end of the text, so a short "tru" compares unequal instead of reading
    // past it.
    if (Text.substr(Pos, word.size()) != word)
      return FailBool("not a value");
    Pos += word.size();
    return true;
  }

  bool Value(int depth) {
    // Bounds the recursion, and so the stack. The outermost value has depth 0, so 257 nested empty
    // arrays pass and a 258th level fails.
    if (depth > MaxDepth)
      return FailBool("nested too deeply");
    if (!More())
      return FailBool("a value is missing");
    switch (Peek()) {
    case '{':
      return Object(depth);
    case '[':
      return Array(depth);
    case '"':
      return String();
    case 't':
      return Literal("true");
    case 'f':
      return Literal("false");
    case 'n':
      return Literal("null");
    default:
      return Number();
    }
  }

  bool Object(int depth) {
    ++Pos;
    Blanks();
    if (More() && Peek() == '}') {
      ++Pos;
      return true;
    }
    while (true) {
      Blanks();
      if (!More() || Peek() != '"')
        return FailBool("a member name is missing");
      if (!String())
        return false;
      Blanks();
      if (!More() || Peek() != ':')
        return FailBool("':' is missing");
      ++Pos;
      Blanks();
      if (!Value(depth + 1))
        return false;
      Blanks();
      if (More() && Peek() == ',') {
        ++Pos;
        continue;
      }
      if (More() && Peek() == '}') {
        ++Pos;
        return true;
      }
      return FailBool("',' or '}' is missing");
    }
  }

  bool Array(int depth) {
    ++Pos;
    Blanks();
    if (More() && Peek() == ']') {
      ++Pos;
      return true;
    }
    while (true) {
      Blanks();
      // A comma must be followed by a value, so "[1,]" fails at byte 3 with "not a value".
      if (!Value(depth + 1))
        return false;
      Blanks();
      if (More() && Peek() == ',') {
        ++Pos;
        continue;
      }
      if (More() && Peek() == ']') {
        ++Pos;
        return true;
      }
      return FailBool("',' or ']' is missing");
    }
  }

  static bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  // One UTF-8 sequence from Pos; false when it is not a valid one.
  bool Utf8() {
    auto byte = [&](size_t i) { return uint8_t(Text[Pos + i]); };
    uint8_t lead = byte(0);
    // Length 0 marks bytes that cannot lead: continuation bytes, 0xC0 and 0xC1 (always overlong)
    // and those above 0xF4. For C3 A9 the length is 2, and A9 & C0 gives 80, a proper
    // continuation.
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || Pos + length > Text.size())
      return false;
    for (size_t i = 1; i < length; ++i)
      if ((byte(i) & 0xC0) != 0x80)
        return false;
    // Overlong forms, surrogates and code points beyond U+10FFFF.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F) ||
        (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) > 0x8F))
      return false;
    Pos += length;
    return true;
  }

  bool String() {
    ++Pos;
    while (More()) {
      char c = Peek();
      if (c == '"') {
        ++Pos;
        return true;
      }
      // Where char is signed, bytes from 0x80 up are negative and would count as control
      // characters without the cast.
      if (uint8_t(c) < 0x20)
        return FailBool("a control character in a string");
      if (c == '\\') {
        ++Pos;
        if (!More())
          break;
        char e = Peek();
        if (e == 'u') {
          // Pos stands on the u, so the four digits are at Pos + 1 to Pos + 4 and the step past
          // them is 5.
          for (size_t i = 1; i <= 4; ++i)
            if (Pos + i >= Text.size() || !IsHex(Text[Pos + i]))
              return FailBool("a bad \\u escape");
          Pos += 5;
        } else if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
          ++Pos;
        } else {
          return FailBool("a bad escape");
        }
        continue;
      }
      if (!Utf8())
        return FailBool("a string that is not UTF-8");
    }
    return FailBool("a string is not closed");
  }

  bool Digits() {
    size_t start = Pos;
    while (More() && Peek() >= '0' && Peek() <= '9')
      ++Pos;
    return Pos > start;
  }

  bool Number() {
    if (More() && Peek() == '-')
      ++Pos;
    // A leading zero stands alone: "01" ends after the 0, and Check reports the 1 as text after
    // the value.
    if (More() && Peek() == '0')
      ++Pos;
    else if (!Digits())
      return FailBool("not a value");
    if (More() && Peek() == '.') {
      ++Pos;
      if (!Digits())
        return FailBool("a fraction without digits");
    }
    if (More() && (Peek() == 'e' || Peek() == 'E')) {
      ++Pos;
      if (More() && (Peek() == '+' || Peek() == '-'))
        ++Pos;
      if (!Digits())
        return FailBool("an exponent without digits");
    }
    return true;
  }

  std::string_view Text;
  size_t Pos = 0;
  std::string Problem;
};

} // namespace

std::string JsonProblem(std::string_view text) {
  return TJsonChecker(text).Check();
}
