/*
 * Builds a window's components from its design text and sets their properties through a registry
 * of classes. ReadDesign runs the parser over a TComponentBuilder, which keeps the objects still
 * open on a stack and applies each property at once through the setter found for its class.
 * References to components not built yet wait in the TDesignReader until the whole text is read,
 * and ResolveReferences then applies them. The registry fills itself with the platform's classes
 * on first use. Faults found in the text, a property or a reference reach the caller as EReadError
 * with the design's name and line.
 */
#include "platform/vcl/designtext.h"

#include <memory>
#include <optional>

// The platform's own classes (designclasses.cpp), registered on the first
// use of the registry.
void RegisterPlatformDesignClasses();

namespace {

// Entries are held by pointer, so the references given out and the base links between entries stay
// valid as classes are added.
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

// The most derived registered class of which the component is an instance.
const TDesignClass* ClassOf(const TComponent* component) {
  const TDesignClass* best = nullptr;
  int bestDepth = -1;
  for (const auto& [name, cls] : Registry().Classes) {
    if (!cls->IsInstance(component))
      continue;
    // Depth counts the entries up to the root: TForm has 4 (TForm, TWinControl, TControl,
    // TComponent) and so beats TWinControl's 3 for a form.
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

// Builds the window's components as the design names them: the window
// itself for the outer object, the others owned by it and parented by the
// object around them.
class TComponentBuilder : public TDesignVisitor {
public:
  explicit TComponentBuilder(TDesignReader& reader) : FReader(reader) {}

  void BeginObject(const std::string& name, const std::string& className, int line) override {
    TComponent* component;
    const TDesignClass* cls;
    try {
      if (FObjects.empty()) {
        component = FReader.Root();
        // The root exists already, so its class is only looked up. A class that is not registered,
        // or of which the root is no instance, gives way to the nearest registered one.
        cls = FindDesignClass(className);
        if (!cls || !cls->IsInstance(component))
          cls = ClassOf(component);
        if (!cls)
          throw EReadError("The window's class is not known to designs");
        component->SetName(name);
      } else {
        cls = FindDesignClass(className);
        // A class that is not registered and one whose entry creates nothing end in the same
        // error.
        component = cls ? cls->Create(FReader.Root()) : nullptr;
        if (!component)
          throw EReadError("Class " + className + " is not known to designs");
        // Named before its properties and children are read, so that they can refer to it.
        component->SetName(name);
        // Components that are no controls get an owner but no parent.
        if (auto* control = dynamic_cast<TControl*>(component)) {
          auto* container = dynamic_cast<TWinControl*>(FObjects.back().Component);
          if (!container)
            throw EReadError(name + " is a control inside something that holds none");
          control->SetParent(container);
        }
      }
    } catch (const EDesignFault&) {
      // Keeps the line the fault already carries, which the handler below would replace.
      throw;
    } catch (const std::exception& e) {
      throw EDesignFault(line, e.what());
    }
    FObjects.push_back({component, cls});
  }

  void Property(const std::string& name, const TDesignValue& value, int line) override {
    // The parser calls this between an object's begin and end, so the stack is not empty.
    const TObjectRead& object = FObjects.back();
    const TPropertySetter* setter = object.Class->FindProperty(name);
    if (!setter)
      throw EDesignFault(line, object.Class->Name() + " has no property " + name);
    try {
      // Set before the setter runs, so a reference that has to wait can be kept with its line.
      FReader.Line = line;
      (*setter)(object.Component, value, FReader);
    } catch (const std::exception& e) {
      throw EDesignFault(line, name + ": " + e.what());
    }
  }

  void EndObject() override { FObjects.pop_back(); }

private:
  struct TObjectRead {
    TComponent* Component;
    const TDesignClass* Class;
  };
  TDesignReader& FReader;
  std::vector<TObjectRead> FObjects;
};

} // namespace

const TPropertySetter* TDesignClass::FindProperty(const std::string& name) const {
  // Starts at the class itself, so its own property hides one of the same name in a base. Left on
  // a TButton is found in TControl, the fourth entry tried.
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
  // A known name returns its entry as it is: the base and functions passed now are dropped, and
  // properties the caller chains on go into the old entry.
  if (it != registry.Classes.end())
    return *it->second;
  const TDesignClass* baseClass = nullptr;
  if (!base.empty()) {
    // The link is a plain pointer to the base's entry, so the base has to be registered first.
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
  // The lexer lets through 32 unsigned bits, so $FFFFFFFF arrives as 4294967295 and is refused
  // here.
  if (value.Number < INT32_MIN || value.Number > INT32_MAX)
    throw EReadError(value.Text + " is out of range");
  return int(value.Number);
}

bool ValueAsBoolean(const TDesignValue& value) {
  // The spelling must match exactly: true and 1 are both refused.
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
    // Blue is the high byte: $FF0000 is blue and $0000FF is red.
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
  // A single style without brackets has no Items and would otherwise read as no style at all.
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

// A name that is not found raises, so a misspelt handler does not leave its event silently
// unconnected.
const TDesignHandler& TDesignReader::HandlerOf(const TDesignValue& value) const {
  if (value.Kind != TDesignValue::vkIdent)
    throw EReadError("A handler's name is expected");
  auto it = FHandlers.find(value.Text);
  if (it == FHandlers.end())
    throw EReadError("The window has no handler " + value.Text);
  return it->second;
}

// Applies the fixup at once if the component exists, otherwise keeps it. The line is stored only
// with a kept one, because by the time it runs the reader has moved on to the end of the design.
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
      // The design may also name the window itself, which is compared here by its own name.
      if (!target && f.Name == FRoot->Name())
        target = FRoot;
      if (!target)
        throw EReadError("The window has no component " + f.Name);
      f.Apply(target);
    } catch (const std::exception& e) {
      throw EReadError(designName + " design, line " + std::to_string(f.Line) + ": " + e.what());
    }
  }
  // Reached only when all were applied, so a second call would not repeat them.
  FFixups.clear();
}

void ReadDesign(TComponent* root, std::string_view text, const TDesignHandlers& handlers,
                const std::string& designName) {
  // A window whose constructor opened a design scope reads within it.
  std::optional<TDesignScope> scope;
  // Declared before the reader, the scope lasts until the waiting references have been applied as
  // well.
  if (!TDesignScope::Current())
    scope.emplace(root);
  TDesignReader reader(root, handlers);
  try {
    TComponentBuilder builder(reader);
    ParseDesign(text, builder);
  } catch (const EDesignFault& fault) {
    throw EReadError(designName + " design, line " + std::to_string(fault.Line) + ": " +
                     fault.what());
  }
  // Stands outside the try because it adds the design's name and line to its errors itself.
  reader.ResolveReferences(designName);
}
