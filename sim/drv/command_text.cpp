/*
 * Splits a command text at spaces and tabs into three tokens and checks them from left to right,
 * so the error names the first one that is wrong.
 */
#include "sim/drv/command_text.h"

#include <vector>

#include "platform/win/addr16.h"

bool ParseDriverCommand(std::string_view text, TDriverCommand& command, std::string& error) {
  std::vector<std::string_view> tokens;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(" \t", pos);
    if (end == std::string_view::npos)
      end = text.size();
    // A run of separators gives end == pos and adds no token: in "a  $b" the space at 2 is skipped
    // and the next token starts at 3.
    if (end > pos)
      tokens.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  if (tokens.size() != 3) {
    error = "expected '<command> $<buffer> #<flag>', got '" + std::string(text) + "'";
    return false;
  }
  command.Info = CardProtocol::FindCommand(tokens[0]);
  if (command.Info == nullptr) {
    error = "unknown command '" + std::string(tokens[0]) + "'";
    return false;
  }
  if (!ParseAddress16(tokens[1], '$', command.Buffer)) {
    error = "bad buffer address '" + std::string(tokens[1]) + "' (expected $ and 8 hex digits)";
    return false;
  }
  if (!ParseAddress16(tokens[2], '#', command.Flag)) {
    error = "bad flag address '" + std::string(tokens[2]) + "' (expected # and 8 hex digits)";
    return false;
  }
  return true;
}
