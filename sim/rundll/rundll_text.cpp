/*
 * Splits rundll's argument at its first comma, then at the first blank or tab after that. It works
 * on views into the argument and fills call only after the last check, so a failed parse leaves
 * call as it was.
 */
#include "sim/rundll/rundll_text.h"

bool ParseRundllCall(std::string_view argument, TRundllCall& call, std::string& error) {
  size_t comma = argument.find(',');
  if (comma == std::string_view::npos) {
    error = "expected '<module>,<entry> <text>', got '" + std::string(argument) + "'";
    return false;
  }
  std::string_view module = argument.substr(0, comma);
  while (!module.empty() && module.back() == ' ')
    module.remove_suffix(1);
  while (!module.empty() && module.front() == ' ')
    module.remove_prefix(1);
  if (module.empty()) {
    error = "no module before the comma";
    return false;
  }
  std::string_view rest = argument.substr(comma + 1);
  // A blank right after the comma gives end 0 and so an empty entry, which is refused; with no
  // blank, end is npos and the entry takes the whole rest.
  size_t end = rest.find_first_of(" \t");
  std::string_view entry = rest.substr(0, end);
  bool isName = !entry.empty() && !(entry[0] >= '0' && entry[0] <= '9');
  for (char c : entry)
    isName = isName && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '@');
  if (!isName) {
    error = "'" + std::string(entry) + "' is not an entry name";
    return false;
  }
  std::string_view text = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  call.Module = module;
  call.Entry = entry;
  call.Text = text;
  return true;
}
