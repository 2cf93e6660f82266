#include "platform/vcl/designtext.h"

#include <cctype>
#include <memory>
#include <optional>

// The platform's own classes (designclasses.cpp), registered on the first
// use of the registry.
void RegisterPlatformDesignClasses();

namespace {

struct TRegistry {
  std::map<std::string, std::unique_ptr<TDesignClass>> Classes;
  bool PlatformRegistered = false;
};

TRegistry& Registry() {
  static TRegistry registry;
  if (!registry.PlatformRegistered) {
    // Set first: registering the platform's classes uses the registry.
    registry.PlatformRegistered = true;
    RegisterPlatformDesignClasses();
  }
  return registry;
}

enum TTokenKind { tkEnd, tkIdent, tkNumber, tkString, tkSymbol };

struct TToken {
  TTokenKind Kind = tkEnd;
  std::string Text; // identifier, decoded string, or the symbol
  int64_t Number = 0;
  int Line = 1;
};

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

class TLexer {
public:
  explicit TLexer(std::string_view text) : FText(text) {}

  int Line() const { return FLine; }

  TToken Next() {
    SkipBlanks();
    TToken t;
    t.Line = FLine;
    if (FPos >= FText.size())
      return t;
    char c = FText[FPos];
    if (std::isalpha((unsigned char)c) || c == '_') {
      t.Kind = tkIdent;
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
        if (!hex && !std::isdigit((unsigned char)d))
          break;
        int digit = std::isdigit((unsigned char)d) ? d - '0' : std::tolower(d) - 'a' + 10;
        value = value * (hex ? 16 : 10) + uint64_t(digit);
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
      while (FPos < FText.size() && (FText[FPos] == '\'' || FText[FPos] == '#')) {
        if (FText[FPos] == '#') {
          ++FPos;
          uint32_t code = 0;
          size_t start = FPos;
          while (FPos < FText.size() && std::isdigit((unsigned char)FText[FPos]) && code < 0x10000)
            code = code * 10 + uint32_t(FText[FPos++] - '0');
          if (FPos == start || code == 0 || code >= 0x10000)
            Fail("A character code is malformed");
          AppendUtf8(t.Text, code);
          continue;
        }
        ++FPos;
        for (;;) {
          if (FPos >= FText.size() || FText[FPos] == '\n')
            Fail("A text is not closed");
          if (FText[FPos] == '\'') {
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

  [[noreturn]] void Fail(const std::string& what) const { throw TFault{FLine, what}; }

  struct TFault {
    int Line;
    std::string What;
  };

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

// The most derived registered class of which the component is an instance.
const TDesignClass* ClassOf(const TComponent* component) {
  const TDesignClass* best = nullptr;
  int bestDepth = -1;
  for (const auto& [name, cls] : Registry().Classes) {
    if (!cls->IsInstance(component))
      continue;
    int depth = 0;
    for (const TDesignClass* c = cls.get(); c; c = c->Base())
      ++depth;
    if (depth > bestDepth) {
      best = cls.get();
      bestDepth = depth;
    }
  }
  return best;
}

class TParser {
public:
  TParser(std::string_view text, TDesignReader& reader) : FLexer(text), FReader(reader) {
    Advance();
  }

  void ReadRoot() {
    ReadObject(nullptr);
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

  [[noreturn]] void Fail(const std::string& what) const { throw TLexer::TFault{FToken.Line, what}; }

  // Reads "object Name: TClass ... end"; parent is the enclosing object,
  // nullptr for the root.
  void ReadObject(TComponent* parent) {
    if (!IsWord("object"))
      Fail("'object' is expected");
    Advance();
    int line = FToken.Line;
    std::string name = ExpectIdent("A name");
    ExpectSymbol(':');
    std::string className = ExpectIdent("A class name");
    TComponent* component;
    const TDesignClass* cls;
    try {
      if (!parent) {
        component = FReader.Root();
        cls = FindDesignClass(className);
        if (!cls || !cls->IsInstance(component))
          cls = ClassOf(component);
        if (!cls)
          throw EReadError("The window's class is not known to designs");
        component->SetName(name);
      } else {
        cls = FindDesignClass(className);
        component = cls ? cls->Create(FReader.Root()) : nullptr;
        if (!component)
          throw EReadError("Class " + className + " is not known to designs");
        component->SetName(name);
        if (auto* control = dynamic_cast<TControl*>(component)) {
          auto* container = dynamic_cast<TWinControl*>(parent);
          if (!container)
            throw EReadError(name + " is a control inside something that holds none");
          control->SetParent(container);
        }
      }
    } catch (const TLexer::TFault&) {
      throw;
    } catch (const std::exception& e) {
      throw TLexer::TFault{line, e.what()};
    }
    while (!IsWord("end")) {
      if (IsWord("object")) {
        ReadObject(component);
        continue;
      }
      int propertyLine = FToken.Line;
      std::string property = ExpectIdent("A property, 'object' or 'end'");
      ExpectSymbol('=');
      TDesignValue value = ReadValue();
      const TPropertySetter* setter = cls->FindProperty(property);
      if (!setter)
        throw TLexer::TFault{propertyLine, cls->Name() + " has no property " + property};
      try {
        FReader.Line = propertyLine;
        (*setter)(component, value, FReader);
      } catch (const std::exception& e) {
        throw TLexer::TFault{propertyLine, property + ": " + e.what()};
      }
    }
    Advance();
  }

  TDesignValue ReadValue() {
    TDesignValue v;
    if (FToken.Kind == tkNumber) {
      v.Kind = TDesignValue::vkNumber;
      v.Number = FToken.Number;
      v.Text = std::to_string(v.Number);
      Advance();
    } else if (FToken.Kind == tkString) {
      v.Kind = TDesignValue::vkString;
      v.Text = FToken.Text;
      Advance();
    } else if (FToken.Kind == tkIdent) {
      if (IsWord("object") || IsWord("end"))
        Fail("A value is expected");
      v.Kind = TDesignValue::vkIdent;
      v.Text = FToken.Text;
      Advance();
    } else if (IsSymbol('[')) {
      v.Kind = TDesignValue::vkSet;
      Advance();
      while (!IsSymbol(']')) {
        if (!v.Items.empty())
          ExpectSymbol(',');
        v.Items.push_back(ExpectIdent("An identifier"));
      }
      Advance();
    } else if (IsSymbol('(')) {
      v.Kind = TDesignValue::vkList;
      Advance();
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
  TDesignReader& FReader;
  TToken FToken;
};

} // namespace

const TPropertySetter* TDesignClass::FindProperty(const std::string& name) const {
  for (const TDesignClass* c = this; c; c = c->FBase) {
    auto it = c->FProperties.find(name);
    if (it != c->FProperties.end())
      return &it->second;
  }
  return nullptr;
}

void TDesignClass::AddProperty(const std::string& name, TPropertySetter setter) {
  FProperties[name] = std::move(setter);
}

TDesignClass& RegisterDesignClassEntry(const std::string& name, const std::string& base,
                                       std::function<TComponent*(TComponent*)> create,
                                       std::function<bool(const TComponent*)> isInstance) {
  TRegistry& registry = Registry();
  auto it = registry.Classes.find(name);
  if (it != registry.Classes.end())
    return *it->second;
  const TDesignClass* baseClass = nullptr;
  if (!base.empty()) {
    baseClass = FindDesignClass(base);
    if (!baseClass)
      throw EReadError("Base class " + base + " of " + name + " is not registered");
  }
  auto cls =
      std::make_unique<TDesignClass>(name, baseClass, std::move(create), std::move(isInstance));
  TDesignClass& entry = *cls;
  registry.Classes[name] = std::move(cls);
  return entry;
}

const TDesignClass* FindDesignClass(const std::string& name) {
  TRegistry& registry = Registry();
  auto it = registry.Classes.find(name);
  return it == registry.Classes.end() ? nullptr : it->second.get();
}

int ValueAsInteger(const TDesignValue& value) {
  if (value.Kind != TDesignValue::vkNumber)
    throw EReadError("A number is expected");
  if (value.Number < INT32_MIN || value.Number > INT32_MAX)
    throw EReadError(value.Text + " is out of range");
  return int(value.Number);
}

bool ValueAsBoolean(const TDesignValue& value) {
  if (value.Kind == TDesignValue::vkIdent && (value.Text == "True" || value.Text == "False"))
    return value.Text == "True";
  throw EReadError("True or False is expected");
}

std::string ValueAsString(const TDesignValue& value) {
  if (value.Kind != TDesignValue::vkString)
    throw EReadError("A text in quotes is expected");
  return value.Text;
}

TColor ValueAsColor(const TDesignValue& value) {
  static const TIdents<TColor> names = {
      {"clBlack", clBlack},
      {"clMaroon", clMaroon},
      {"clGreen", clGreen},
      {"clOlive", clOlive},
      {"clNavy", clNavy},
      {"clPurple", clPurple},
      {"clTeal", clTeal},
      {"clGray", clGray},
      {"clSilver", clSilver},
      {"clRed", clRed},
      {"clLime", clLime},
      {"clYellow", clYellow},
      {"clBlue", clBlue},
      {"clFuchsia", clFuchsia},
      {"clAqua", clAqua},
      {"clWhite", clWhite},
      {"clNone", clNone},
      {"clScrollBar", clScrollBar},
      {"clBackground", clBackground},
      {"clActiveCaption", clActiveCaption},
      {"clInactiveCaption", clInactiveCaption},
      {"clMenu", clMenu},
      {"clWindow", clWindow},
      {"clWindowFrame", clWindowFrame},
      {"clMenuText", clMenuText},
      {"clWindowText", clWindowText},
      {"clCaptionText", clCaptionText},
      {"clActiveBorder", clActiveBorder},
      {"clInactiveBorder", clInactiveBorder},
      {"clAppWorkSpace", clAppWorkSpace},
      {"clHighlight", clHighlight},
      {"clHighlightText", clHighlightText},
      {"clBtnFace", clBtnFace},
      {"clBtnShadow", clBtnShadow},
      {"clGrayText", clGrayText},
      {"clBtnText", clBtnText},
      {"clInactiveCaptionText", clInactiveCaptionText},
      {"clBtnHighlight", clBtnHighlight},
      {"cl3DDkShadow", cl3DDkShadow},
      {"cl3DLight", cl3DLight},
      {"clInfoText", clInfoText},
      {"clInfoBk", clInfoBk},
  };
  if (value.Kind == TDesignValue::vkNumber) {
    if (value.Number < 0 || value.Number > 0xFFFFFF)
      throw EReadError(value.Text + " is no colour $00BBGGRR");
    return TColor(value.Number);
  }
  return ValueAsEnum(value, names);
}

TFontStyles ValueAsFontStyles(const TDesignValue& value) {
  static const TIdents<TFontStyles> names = {{"fsBold", fsBold},
                                             {"fsItalic", fsItalic},
                                             {"fsUnderline", fsUnderline},
                                             {"fsStrikeOut", fsStrikeOut}};
  if (value.Kind != TDesignValue::vkSet)
    throw EReadError("A set of styles in brackets is expected");
  TFontStyles styles = 0;
  for (const std::string& item : value.Items)
    styles |= ValueAsEnum(TDesignValue{TDesignValue::vkIdent, 0, item, {}}, names);
  return styles;
}

std::vector<std::string> ValueAsStrings(const TDesignValue& value) {
  if (value.Kind != TDesignValue::vkList)
    throw EReadError("A list of texts in parentheses is expected");
  return value.Items;
}

const TDesignHandler& TDesignReader::HandlerOf(const TDesignValue& value) const {
  if (value.Kind != TDesignValue::vkIdent)
    throw EReadError("A handler's name is expected");
  auto it = FHandlers.find(value.Text);
  if (it == FHandlers.end())
    throw EReadError("The window has no handler " + value.Text);
  return it->second;
}

void TDesignReader::WithComponent(const std::string& componentName, int line,
                                  std::function<void(TComponent*)> fixup) {
  if (TComponent* target = FRoot->FindComponent(componentName))
    fixup(target);
  else
    FFixups.push_back({componentName, line, std::move(fixup)});
}

void TDesignReader::ResolveReferences(const std::string& designName) {
  for (const TFixup& f : FFixups) {
    try {
      TComponent* target = FRoot->FindComponent(f.Name);
      if (!target && f.Name == FRoot->Name())
        target = FRoot;
      if (!target)
        throw EReadError("The window has no component " + f.Name);
      f.Apply(target);
    } catch (const std::exception& e) {
      throw EReadError(designName + " design, line " + std::to_string(f.Line) + ": " + e.what());
    }
  }
  FFixups.clear();
}

void ReadDesign(TComponent* root, std::string_view text, const TDesignHandlers& handlers,
                const std::string& designName) {
  // A window whose constructor opened a design scope reads within it.
  std::optional<TDesignScope> scope;
  if (!TDesignScope::Current())
    scope.emplace(root);
  TDesignReader reader(root, handlers);
  try {
    TParser(text, reader).ReadRoot();
  } catch (const TLexer::TFault& fault) {
    throw EReadError(designName + " design, line " + std::to_string(fault.Line) + ": " +
                     fault.What);
  }
  reader.ResolveReferences(designName);
}
