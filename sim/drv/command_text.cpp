#include "sim/drv/command_text.h"

#include <vector>

namespace {

// A '$' or '#' followed by exactly 8 hexadecimal digits.
bool ParseAddress(std::string_view token, char mark, uint32_t& address) {
  if (token.size() != 9 || token[0] != mark)
    return false;
  address = 0;
  for (char c : token.substr(1)) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0)
      return false;
    address = address << 4 | uint32_t(digit);
  }
  return true;
}

} // namespace

bool ParseDriverCommand(std::string_view text, TDriverCommand& command, std::string& error) {
  std::vector<std::string_view> tokens;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(" \t", pos);
    if (end == std::string_view::npos)
      end = text.size();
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
  if (!ParseAddress(tokens[1], '$', command.Buffer)) {
    error = "bad buffer address '" + std::string(tokens[1]) + "' (expected $ and 8 hex digits)";
    return false;
  }
  if (!ParseAddress(tokens[2], '#', command.Flag)) {
    error = "bad flag address '" + std::string(tokens[2]) + "' (expected # and 8 hex digits)";
    return false;
  }
  return true;
}
