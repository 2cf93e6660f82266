// The design compiler, run by the build: from a window's design
// (Unit.form) it writes the C++ the window is built with.
//
//   tarvox_designc FORM UNIT_HEADER OUT_HEADER OUT_SOURCE
//
// OUT_HEADER, which the window's unit header includes, declares the class
// TWindowDesign that the window TWindow derives from: a typed member for every component
// of the design, the design's text, and what binds the members and the
// handlers. OUT_SOURCE (including the window's UNIT_HEADER) defines them.
// Each handler is bound as the method of the window that the event calls,
// under a #line of the design, so that a design and its window that
// disagree (a handler the window lacks, or one of another kind, a
// component of another class) fail to compile with the design's file and
// line. A fault in the design's text fails here, with its file and line.
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/vcl/designsyntax.h"

namespace {

struct TComponentEntry {
  std::string Name;
  std::string Class;
  int Line;
};

struct TEventEntry {
  std::string Class; // of the component whose event it is
  std::string Event;
  std::string Handler;
  int Line;
};

// What the generated code needs of a design.
class TDesignOutline : public TDesignVisitor {
public:
  void BeginObject(const std::string& name, const std::string& className, int line) override {
    if (FOpen.empty()) {
      RootName = name;
      RootClass = className;
    } else {
      Components.push_back({name, className, line});
    }
    FOpen.push_back(className);
  }

  void Property(const std::string& name, const TDesignValue& value, int line) override {
    if (!IsEvent(name))
      return;
    if (value.Kind != TDesignValue::vkIdent)
      throw EDesignFault(line, name + ": A handler's name is expected");
    Events.push_back({FOpen.back(), name, value.Text, line});
  }

  void EndObject() override { FOpen.pop_back(); }

  std::string RootName;
  std::string RootClass;
  std::vector<TComponentEntry> Components;
  std::vector<TEventEntry> Events;

private:
  // An event is a property "On" followed by a capital: OnClick, OnChange.
  static bool IsEvent(const std::string& name) {
    return name.size() > 2 && name.compare(0, 2, "On") == 0 && name[2] >= 'A' && name[2] <= 'Z';
  }

  std::vector<std::string> FOpen;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the file unless it holds the text already, so that what includes
// it is not built again for nothing.
void WriteIfChanged(const std::string& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream old;
      old << in.rdbuf();
      if (old.str() == text)
        return;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush())
    throw std::runtime_error("cannot write " + path);
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string LineOf(int line, const std::string& file) {
  return "#line " + std::to_string(line) + " " + Quoted(file) + "\n";
}

// The file's name without its folder, for the generated files' comments.
std::string FileName(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

std::string Header(const TDesignOutline& d, const std::string& form) {
  std::string design = d.RootClass + "Design";
  std::ostringstream h;
  h << "// Generated from " << FileName(form) << " by tarvox_designc: the components of\n"
    << "// the design " << d.RootName << " as " << d.RootClass << " holds them. Not to be edited.\n"
    << "#pragma once\n\n#include \"platform/vcl/designtext.h\"\n\n";
  std::set<std::string> classes{d.RootClass};
  for (const TComponentEntry& c : d.Components)
    classes.insert(c.Class);
  for (const std::string& cls : classes)
    h << "class " << cls << ";\n";
  h << "\nclass " << design << " {\npublic:\n"
    << "  // The design's text and name, as the window reads them.\n"
    << "  static const char DesignText[];\n"
    << "  static constexpr const char* DesignName = " << Quoted(d.RootName) << ";\n"
    << "  // The handlers the design names: methods of the window.\n"
    << "  static TDesignHandlers DesignHandlers(" << d.RootClass << "* window);\n"
    << "  // Takes the components read from the design into the members.\n"
    << "  void BindDesign(TComponent* window);\n\n";
  for (const TComponentEntry& c : d.Components)
    h << "  " << c.Class << "* " << c.Name << " = nullptr;\n";
  h << "};\n";
  return h.str();
}

std::string Source(const TDesignOutline& d, const std::string& form, const std::string& text,
                   const std::string& unitHeader) {
  std::string design = d.RootClass + "Design";
  std::ostringstream s;
  s << "// Generated from " << FileName(form) << " by tarvox_designc: the design's text, its\n"
    << "// handlers and its components. Not to be edited.\n"
    << "#include " << Quoted(unitHeader) << "\n\n"
    << "const char " << design << "::DesignText[] = R\"design(" << text << ")design\";\n\n"
    << "TDesignHandlers " << design << "::DesignHandlers(" << d.RootClass << "* window) {\n"
    << "  TDesignHandlers handlers;\n";
  // Every handler checked once for each kind of event that names it; the
  // first names it in the table.
  std::set<std::tuple<std::string, std::string, std::string>> bound;
  for (const TEventEntry& e : d.Events) {
    if (!bound.insert({e.Class, e.Event, e.Handler}).second)
      continue;
    s << LineOf(e.Line, form) << "  handlers.emplace(" << Quoted(e.Handler) << ", DesignHandler(&"
      << e.Class << "::" << e.Event << ", window, &" << d.RootClass << "::" << e.Handler << "));\n";
  }
  s << "  return handlers;\n}\n\n"
    << "void " << design << "::BindDesign(TComponent* window) {\n";
  for (const TComponentEntry& c : d.Components)
    s << LineOf(c.Line, form) << "  " << c.Name << " = Designed<" << c.Class << ">(window, "
      << Quoted(c.Name) << ");\n";
  s << "}\n";
  return s.str();
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: tarvox_designc FORM UNIT_HEADER OUT_HEADER OUT_SOURCE\n";
    return 2;
  }
  std::string form = argv[1], unitHeader = argv[2], outHeader = argv[3], outSource = argv[4];
  try {
    std::string text = ReadFile(form);
    if (text.find(")design\"") != std::string::npos)
      throw std::runtime_error(form + " holds the text )design\" that ends the embedded design");
    TDesignOutline outline;
    try {
      ParseDesign(text, outline);
    } catch (const EDesignFault& fault) {
      std::cerr << form << ":" << fault.Line << ": error: " << fault.what() << "\n";
      return 1;
    }
    WriteIfChanged(outHeader, Header(outline, form));
    WriteIfChanged(outSource, Source(outline, form, text, unitHeader));
  } catch (const std::exception& e) {
    std::cerr << "tarvox_designc: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
