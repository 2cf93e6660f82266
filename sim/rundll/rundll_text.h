// The one argument of rundll: "<module>,<entry> <text>": the module to load,
// the entry to call in it, and the text handed to the entry (everything
// after the blanks that follow the entry; it may be empty).
#pragma once

#include <string>
#include <string_view>

struct TRundllCall {
  std::string Module;
  std::string Entry;
  std::string Text;
};

// False with a reason in error when the argument has not that shape: no
// comma, an empty module, or an entry that is empty or not a name.
bool ParseRundllCall(std::string_view argument, TRundllCall& call, std::string& error);
