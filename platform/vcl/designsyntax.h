// The syntax of window designs (designtext.h describes the form): the
// text read into objects, their properties and values, in the order
// written, for whoever builds something from it. It knows no component, so
// that the program reading a window and the build generating its code
// read the same text the same way.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One value of a design.
struct TDesignValue {
  enum TKind { vkNumber, vkString, vkIdent, vkSet, vkList };
  TKind Kind = vkNumber;
  int64_t Number = 0;
  std::string Text;               // vkString and vkIdent
  std::vector<std::string> Items; // vkSet (identifiers) and vkList (texts)
};

// A fault of a design at a line of its text: one the text has, or one that
// what is built from it finds there.
class EDesignFault : public std::runtime_error {
public:
  EDesignFault(int line, const std::string& what) : std::runtime_error(what), Line(line) {}
  int Line;
};

// What a design holds, handed over as it is read.
class TDesignVisitor {
public:
  virtual ~TDesignVisitor() = default;
  // "object Name: TClass", at the line of its name; the window itself
  // first, then each object inside the one begun last.
  virtual void BeginObject(const std::string& name, const std::string& className, int line) = 0;
  // "Name = value" of the object begun last.
  virtual void Property(const std::string& name, const TDesignValue& value, int line) = 0;
  // The "end" of the object begun last.
  virtual void EndObject() = 0;
};

// Reads a design's text into the visitor. A fault in the text raises
// EDesignFault; what the visitor raises goes through as it is.
void ParseDesign(std::string_view text, TDesignVisitor& visitor);
