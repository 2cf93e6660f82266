// Window designs as text. A design names each component of a window, its
// class, its properties and its handlers, nested as the controls are:
//
//   object MixControlWnd: TMixControlWnd
//     Caption = 'Tarvo 4 Midi  Manager'
//     Left = 0  Top = 0  Width = 207  Height = 123
//     OnCreate = FormCreate
//     object pnChecks: TPanel
//       Align = alClient  BevelInner = bvRaised  BevelOuter = bvLowered
//       object chkAnalogInputs: TExtCheckBox
//         Left = 8  Top = 4  Width = 100  Height = 17  Tag = -1
//         CaptionGerman = ' Analog &Inputs'
//         OnClick = chkAnalogInputsClick
//       end
//     end
//   end
//
// The outer object is the window itself, which exists already; every inner
// object is created owned by the window, with the enclosing object as its
// parent, and gets its properties in the order written. Values are numbers
// (decimal, or hexadecimal after "$"), texts in single quotes ('' is a
// quote; #nnn outside the quotes adds the character nnn, so 'a'#13#10'b'
// is one text), identifiers (True, False, alClient, clSilver, the name of a
// handler or of a component of the window), sets in brackets ([fsBold,
// fsItalic]) and lists of texts in parentheses (('8 bit' '16 bit')). "//"
// begins a comment. Several properties may share a line.
//
// Classes and their properties are registered by name (RegisterDesignClass);
// the platform registers its own. The whole design is read inside a design
// scope, so the components are loading until the end. Any fault in the
// text raises EReadError naming the design and the line.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/vcl/designsyntax.h"
#include "platform/vcl/forms.h"

class EReadError : public Exception {
  using Exception::Exception;
};

// The handlers a design may name, by name.
using TDesignHandler = std::variant<TNotifyEvent, TCloseEvent, TCloseQueryEvent, TMouseEvent,
                                    TMouseMoveEvent, TKeyEvent>;
using TDesignHandlers = std::map<std::string, TDesignHandler>;

// A method of the window as a handler: Handler(this, &TMyForm::FormShow).
template <class T, class... A> TDesignHandler Handler(T* self, void (T::*method)(A...)) {
  return std::function<void(A...)>([self, method](A... args) { (self->*method)(args...); });
}

// The handler a design names for an event of a component of class C: the
// window's method, called with the event's arguments. The code compiled
// from a design (designc.cpp) binds its handlers so, and a method the
// window lacks, or one the event cannot call, does not compile.
template <class C, class E, class W, class M>
TDesignHandler DesignHandler(E C::*, W* window, M method) {
  return E([window, method](auto&&... args) {
    (window->*method)(std::forward<decltype(args)>(args)...);
  });
}

class TDesignReader;

// What a property does with its value.
using TPropertySetter =
    std::function<void(TComponent* component, const TDesignValue& value, TDesignReader& reader)>;

// A class that designs may name: how to make one and the properties it
// adds to its base class.
class TDesignClass {
public:
  TDesignClass(std::string name, const TDesignClass* base,
               std::function<TComponent*(TComponent*)> create,
               std::function<bool(const TComponent*)> isInstance)
      : FName(std::move(name)), FBase(base), FCreate(std::move(create)),
        FIsInstance(std::move(isInstance)) {}

  const std::string& Name() const { return FName; }
  const TDesignClass* Base() const { return FBase; }
  // The class's property of that name, or its base classes'.
  const TPropertySetter* FindProperty(const std::string& name) const;
  // Makes a component owned by owner; nullptr for a class only derived from.
  TComponent* Create(TComponent* owner) const { return FCreate ? FCreate(owner) : nullptr; }
  bool IsInstance(const TComponent* component) const { return FIsInstance(component); }

  void AddProperty(const std::string& name, TPropertySetter setter);

private:
  std::string FName;
  const TDesignClass* FBase;
  std::function<TComponent*(TComponent*)> FCreate;
  std::function<bool(const TComponent*)> FIsInstance;
  std::map<std::string, TPropertySetter> FProperties;
};

// The identifiers of an enumeration's values.
template <class E> using TIdents = std::vector<std::pair<std::string, E>>;

// How a value reads as the type a property takes; each raises EReadError
// for a value of another kind or out of range.
int ValueAsInteger(const TDesignValue& value);
bool ValueAsBoolean(const TDesignValue& value);
std::string ValueAsString(const TDesignValue& value);
TColor ValueAsColor(const TDesignValue& value);
TFontStyles ValueAsFontStyles(const TDesignValue& value);
std::vector<std::string> ValueAsStrings(const TDesignValue& value);
template <class E> E ValueAsEnum(const TDesignValue& value, const TIdents<E>& idents) {
  if (value.Kind == TDesignValue::vkIdent)
    for (const auto& [name, e] : idents)
      if (name == value.Text)
        return e;
  throw EReadError("'" + value.Text + "' is not a value this property takes");
}

// Registers the properties of a class T; the setters are given as
// functions of the component and the converted value.
template <class T> class TDesignClassBuilder {
public:
  explicit TDesignClassBuilder(TDesignClass& cls) : FClass(cls) {}

  TDesignClassBuilder& Integer(const std::string& name, std::function<void(T*, int)> set) {
    return Add(name,
               [set](T* c, const TDesignValue& v, TDesignReader&) { set(c, ValueAsInteger(v)); });
  }
  TDesignClassBuilder& Boolean(const std::string& name, std::function<void(T*, bool)> set) {
    return Add(name,
               [set](T* c, const TDesignValue& v, TDesignReader&) { set(c, ValueAsBoolean(v)); });
  }
  TDesignClassBuilder& String(const std::string& name,
                              std::function<void(T*, const std::string&)> set) {
    return Add(name,
               [set](T* c, const TDesignValue& v, TDesignReader&) { set(c, ValueAsString(v)); });
  }
  TDesignClassBuilder& Color(const std::string& name, std::function<void(T*, TColor)> set) {
    return Add(name,
               [set](T* c, const TDesignValue& v, TDesignReader&) { set(c, ValueAsColor(v)); });
  }
  template <class E>
  TDesignClassBuilder& Enum(const std::string& name, TIdents<E> idents,
                            std::function<void(T*, E)> set) {
    return Add(name, [set, idents](T* c, const TDesignValue& v, TDesignReader&) {
      set(c, ValueAsEnum(v, idents));
    });
  }
  // An event: the value names a handler of the design's handler table.
  template <class F> TDesignClassBuilder& Event(const std::string& name, F T::*field);
  // A reference to another component of the window, by name; one that
  // comes later in the design is set once the whole design has been read.
  template <class C>
  TDesignClassBuilder& Reference(const std::string& name, std::function<void(T*, C*)> set);
  // Anything else.
  TDesignClassBuilder& Add(const std::string& name,
                           std::function<void(T*, const TDesignValue&, TDesignReader&)> set) {
    FClass.AddProperty(name, [set](TComponent* c, const TDesignValue& v, TDesignReader& r) {
      auto* typed = dynamic_cast<T*>(c);
      if (!typed)
        throw EReadError("The property belongs to another class");
      set(typed, v, r);
    });
    return *this;
  }

private:
  TDesignClass& FClass;
};

// Registers a class under its name, derived from the registered class
// base (empty for none). Abstract classes, and classes that only designs'
// outer objects use, are registered without being made: pass creatable
// false. Registering a name again returns the class registered first.
template <class T>
TDesignClassBuilder<T> RegisterDesignClass(const std::string& name, const std::string& base,
                                           bool creatable = true);

// The registered class of that name, or nullptr.
const TDesignClass* FindDesignClass(const std::string& name);

// Reads a design into root (see the top of this file). designName names
// the design in error messages. The handlers are those the design may
// name.
void ReadDesign(TComponent* root, std::string_view text, const TDesignHandlers& handlers,
                const std::string& designName);

// Reads the design compiled into the window's class W (W derives from the
// class WDesign that designc.cpp writes from the window's Unit.form) and
// binds the window's members to the components it made.
template <class W> void ReadDesign(W* window) {
  ReadDesign(window, W::DesignText, W::DesignHandlers(window), W::DesignName);
  window->BindDesign(window);
}

// The component of the window that the design named so, as its class;
// raises EComponentError when there is none of that class.
template <class T> T* Designed(TComponent* root, const std::string& name) {
  T* found = dynamic_cast<T*>(root->FindComponent(name));
  if (!found)
    throw EComponentError("The design has no " + name + " of the expected class");
  return found;
}

// What property setters may ask of the reader.
class TDesignReader {
public:
  TDesignReader(TComponent* root, const TDesignHandlers& handlers)
      : FRoot(root), FHandlers(handlers) {}

  TComponent* Root() const { return FRoot; }
  // The handler the value names; raises EReadError when there is none.
  const TDesignHandler& HandlerOf(const TDesignValue& value) const;
  // Runs fixup with the named component: at once when the window has it
  // already, else once the whole design is read.
  void WithComponent(const std::string& componentName, int line,
                     std::function<void(TComponent*)> fixup);
  // Runs the fixups; a name that no component has raises EReadError.
  void ResolveReferences(const std::string& designName);
  int Line = 0;

private:
  struct TFixup {
    std::string Name;
    int Line;
    std::function<void(TComponent*)> Apply;
  };
  TComponent* FRoot;
  const TDesignHandlers& FHandlers;
  std::vector<TFixup> FFixups;
};

// The registry behind RegisterDesignClass.
TDesignClass& RegisterDesignClassEntry(const std::string& name, const std::string& base,
                                       std::function<TComponent*(TComponent*)> create,
                                       std::function<bool(const TComponent*)> isInstance);

template <class T>
TDesignClassBuilder<T> RegisterDesignClass(const std::string& name, const std::string& base,
                                           bool creatable) {
  std::function<TComponent*(TComponent*)> create;
  if constexpr (requires(TComponent * owner) { new T(owner); })
    if (creatable)
      create = [](TComponent* owner) -> TComponent* { return new T(owner); };
  return TDesignClassBuilder<T>(
      RegisterDesignClassEntry(name, base, std::move(create), [](const TComponent* c) {
        return dynamic_cast<const T*>(c) != nullptr;
      }));
}

template <class T>
template <class F>
TDesignClassBuilder<T>& TDesignClassBuilder<T>::Event(const std::string& name, F T::*field) {
  return Add(name, [field](T* c, const TDesignValue& v, TDesignReader& r) {
    const F* handler = std::get_if<F>(&r.HandlerOf(v));
    if (!handler)
      throw EReadError(v.Text + " is no handler for this event");
    c->*field = *handler;
  });
}

template <class T>
template <class C>
TDesignClassBuilder<T>& TDesignClassBuilder<T>::Reference(const std::string& name,
                                                          std::function<void(T*, C*)> set) {
  return Add(name, [set](T* c, const TDesignValue& v, TDesignReader& r) {
    if (v.Kind != TDesignValue::vkIdent)
      throw EReadError("A component's name is expected");
    r.WithComponent(v.Text, r.Line, [set, c, v](TComponent* target) {
      auto* typed = dynamic_cast<C*>(target);
      if (!typed)
        throw EReadError(v.Text + " is not of the kind this property takes");
      set(c, typed);
    });
  });
}
