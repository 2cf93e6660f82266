/*
 * Turns a design's text into calls on a TDesignVisitor in a single pass, building no tree. TLexer
 * cuts the text into tokens and counts lines; TParser keeps one unread token in FToken and follows
 * nested objects by recursion. A value is complete before the visitor gets it, and an object's
 * begin is matched by its end unless an exception stops the reading. Calls already made to the
 * visitor are not undone by a later fault.
 */
#include "platform/vcl/designsyntax.h"

#include <cctype>

namespace {

enum TTokenKind { tkEnd, tkIdent, tkNumber, tkString, tkSymbol };

struct TToken {
  TTokenKind Kind = tkEnd;
  std::string Text; // identifier, decoded string, or the symbol
  int64_t Number = 0;
  int Line = 1;
};

// Holds for codes up to 0xFFFF, which the caller checks. 233 (0xE9) becomes C3 A9, and 8364
// (0x20AC) becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

// Keeps a view of the text, not a copy, so the text must outlive the lexer.
class TLexer {
public:
  explicit TLexer(std::string_view text) : FText(text) {}

  int Line() const { return FLine; }

  TToken Next() {
    SkipBlanks();
    TToken t;
    // Read after the blanks are skipped, so it is the token's own line; no token spans two lines.
    t.Line = FLine;
    if (FPos >= FText.size())
      return t;
    char c = FText[FPos];
    if (std::isalpha((unsigned char)c) || c == '_') {
      t.Kind = tkIdent;
      // Dots belong to a name, so Font.Name arrives as one identifier.
      while (FPos < FText.size() &&
             (std::isalnum((unsigned char)FText[FPos]) || FText[FPos] == '_' || FText[FPos] == '.'))
        t.Text += FText[FPos++];
      return t;
    }
    if (std::isdigit((unsigned char)c) || c == '$' ||
        (c == '-' && FPos + 1 < FText.size() &&
         (std::isdigit((unsigned char)FText[FPos + 1]) || FText[FPos + 1] == '$'))) {
      t.Kind = tkNumber;
      bool negative = c == '-';
      if (negative)
        ++FPos;
      bool hex = FText[FPos] == '$';
      if (hex)
        ++FPos;
      size_t start = FPos;
      uint64_t value = 0;
      while (FPos < FText.size() && std::isxdigit((unsigned char)FText[FPos])) {
        char d = FText[FPos];
        // A decimal stops at a letter, which the check after the loop refuses: 12ab is malformed,
        // while $12ab is 4779.
        if (!hex && !std::isdigit((unsigned char)d))
          break;
        int digit = std::isdigit((unsigned char)d) ? d - '0' : std::tolower(d) - 'a' + 10;
        value = value * (hex ? 16 : 10) + uint64_t(digit);
        // Checked after each digit, so the 64-bit value cannot overflow however long the number
        // is.
        if (value > 0xFFFFFFFFull)
          Fail("The number is too large");
        ++FPos;
      }
      if (FPos == start || (FPos < FText.size() && std::isalnum((unsigned char)FText[FPos])))
        Fail("A number is malformed");
      t.Number = negative ? -int64_t(value) : int64_t(value);
      return t;
    }
    if (c == '\'' || c == '#') {
      t.Kind = tkString;
      // Quoted pieces and codes that touch make one text: 'a'#10'b' is three characters. A blank
      // between them starts a new token.
      while (FPos < FText.size() && (FText[FPos] == '\'' || FText[FPos] == '#')) {
        if (FText[FPos] == '#') {
          ++FPos;
          uint32_t code = 0;
          size_t start = FPos;
          // Stops once the code is out of range, so a long row of digits cannot wrap around to a
          // small code.
          while (FPos < FText.size() && std::isdigit((unsigned char)FText[FPos]) && code < 0x10000)
            code = code * 10 + uint32_t(FText[FPos++] - '0');
          if (FPos == start || code == 0 || code >= 0x10000)
            Fail("A character code is malformed");
          AppendUtf8(t.Text, code);
          continue;
        }
        ++FPos;
        for (;;) {
          // Refusing line ends inside quotes also keeps FLine right, as only SkipBlanks counts
          // lines.
          if (FPos >= FText.size() || FText[FPos] == '\n')
            Fail("A text is not closed");
          if (FText[FPos] == '\'') {
            // A doubled quote stands for one: 'It''s' gives It's.
            if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
              t.Text += '\'';
              FPos += 2;
              continue;
            }
            ++FPos;
            break;
          }
          t.Text += FText[FPos++];
        }
      }
      return t;
    }
    if (std::string_view(":=[](),").find(c) != std::string_view::npos) {
      t.Kind = tkSymbol;
      t.Text = std::string(1, c);
      ++FPos;
      return t;
    }
    Fail(std::string("Unexpected character '") + c + "'");
  }

  [[noreturn]] void Fail(const std::string& what) const { throw EDesignFault(FLine, what); }

private:
  void SkipBlanks() {
    while (FPos < FText.size()) {
      char c = FText[FPos];
      if (c == '\n') {
        ++FLine;
        ++FPos;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++FPos;
      } else if (c == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
        while (FPos < FText.size() && FText[FPos] != '\n')
          ++FPos;
      } else {
        break;
      }
    }
  }

  std::string_view FText;
  size_t FPos = 0;
  int FLine = 1;
};

class TParser {
public:
  TParser(std::string_view text, TDesignVisitor& visitor) : FLexer(text), FVisitor(visitor) {
    // Loads the first token, as the reading methods expect FToken to hold the next unread one.
    Advance();
  }

  void ReadRoot() {
    ReadObject();
    if (FToken.Kind != tkEnd)
      FLexer.Fail("Text follows the end of the design");
  }

private:
  void Advance() { FToken = FLexer.Next(); }

  bool IsWord(const char* word) const { return FToken.Kind == tkIdent && FToken.Text == word; }
  bool IsSymbol(char c) const { return FToken.Kind == tkSymbol && FToken.Text[0] == c; }

  std::string ExpectIdent(const char* what) {
    if (FToken.Kind != tkIdent)
      Fail(std::string(what) + " is expected");
    std::string text = FToken.Text;
    Advance();
    return text;
  }

  void ExpectSymbol(char c) {
    if (!IsSymbol(c))
      Fail(std::string("'") + c + "' is expected");
    Advance();
  }

  [[noreturn]] void Fail(const std::string& what) const { throw EDesignFault(FToken.Line, what); }

  // Reads "object Name: TClass ... end" with the objects inside it.
  void ReadObject() {
    if (!IsWord("object"))
      Fail("'object' is expected");
    Advance();
    // Taken before ExpectIdent moves on, so the visitor gets the line of the name.
    int line = FToken.Line;
    std::string name = ExpectIdent("A name");
    ExpectSymbol(':');
    std::string className = ExpectIdent("A class name");
    FVisitor.BeginObject(name, className, line);
    // A design that breaks off does not loop here: the end token is no identifier, so ExpectIdent
    // raises.
    while (!IsWord("end")) {
      if (IsWord("object")) {
        ReadObject();
        continue;
      }
      int propertyLine = FToken.Line;
      std::string property = ExpectIdent("A property, 'object' or 'end'");
      ExpectSymbol('=');
      TDesignValue value = ReadValue();
      FVisitor.Property(property, value, propertyLine);
    }
    Advance();
    FVisitor.EndObject();
  }

  TDesignValue ReadValue() {
    TDesignValue v;
    if (FToken.Kind == tkNumber) {
      v.Kind = TDesignValue::vkNumber;
      v.Number = FToken.Number;
      // The decimal form, used in messages: $10 gives "16".
      v.Text = std::to_string(v.Number);
      Advance();
    } else if (FToken.Kind == tkString) {
      v.Kind = TDesignValue::vkString;
      v.Text = FToken.Text;
      Advance();
    } else if (FToken.Kind == tkIdent) {
      // Without this, a property with its value left out would take the object's "end" as the
      // value.
      if (IsWord("object") || IsWord("end"))
        Fail("A value is expected");
      v.Kind = TDesignValue::vkIdent;
      v.Text = FToken.Text;
      Advance();
    } else if (IsSymbol('[')) {
      v.Kind = TDesignValue::vkSet;
      Advance();
      while (!IsSymbol(']')) {
        // A comma is due before each item but the first, so [a b] and [a,] are refused, and [] is
        // an empty set.
        if (!v.Items.empty())
          ExpectSymbol(',');
        v.Items.push_back(ExpectIdent("An identifier"));
      }
      Advance();
    } else if (IsSymbol('(')) {
      v.Kind = TDesignValue::vkList;
      Advance();
      // Texts follow one another without commas.
      while (!IsSymbol(')')) {
        if (FToken.Kind != tkString)
          Fail("A text is expected");
        v.Items.push_back(FToken.Text);
        Advance();
      }
      Advance();
    } else {
      Fail("A value is expected");
    }
    return v;
  }

  TLexer FLexer;
  TDesignVisitor& FVisitor;
  TToken FToken;
};

} // namespace

void ParseDesign(std::string_view text, TDesignVisitor& visitor) {
  TParser(text, visitor).ReadRoot();
}
