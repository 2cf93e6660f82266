// The trace of observable events. When TARVOX_TRACE names a file, every
// event appends one line to it:
//
//   <program> <event> <name>=<value> ...
//
// Text values are written in double quotes with \\, \", \r, \n and \t
// escaped, so a line never breaks and CR LF shows as \r\n. Several processes
// may append to the same file; each line is written with one call.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace Trace {

struct TField {
  std::string_view Name;
  std::string Value;
  bool Quoted = true;
};

// A text field, written quoted and escaped.
TField Text(std::string_view name, std::string_view value);
// A number field, written as it is.
TField Number(std::string_view name, long long value);

// True when events are written; callers may skip building fields otherwise.
bool Enabled();
void Event(std::string_view event, std::initializer_list<TField> fields);

// The escaped form of a text, without the quotes.
std::string Escape(std::string_view text);

} // namespace Trace
