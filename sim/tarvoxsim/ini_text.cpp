/*
 * Sets one entry in the text of an ini file by cutting it into lines, looking for the section and
 * key, and joining the lines again around the change. The lines are views into the caller's text,
 * which must outlive the call; the result is a new string in which every line ends with a newline.
 */
#include "sim/tarvoxsim/ini_text.h"

#include <algorithm>
#include <vector>

#include "platform/win/text.h"

namespace {

// Blanks and tabs, and the CR of a CR LF line end.
std::string_view TrimLine(std::string_view s) {
  return TrimRight(TrimLeft(s), " \t\r");
}

// The section a line opens, or nothing when it opens none.
bool SectionOf(std::string_view line, std::string_view& name) {
  line = TrimLine(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']')
    return false;
  name = TrimLine(line.substr(1, line.size() - 2));
  return true;
}

} // namespace

std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value) {
  std::vector<std::string_view> lines;
  // A newline at the very end opens no further line: "a=1\n" gives one line, not two.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const std::string entry = std::string(key) + "=" + std::string(value);

  bool inSection = false;
  size_t insertAt = lines.size(); // after the section's last non-blank line
  bool found = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view name;
    if (SectionOf(lines[i], name)) {
      // The next header ends the search, so only the first section of that name is looked at.
      if (inSection)
        break;
      inSection = SameText(name, section);
      if (inSection) {
        found = true;
        insertAt = i + 1;
      }
      continue;
    }
    if (!inSection)
      continue;
    std::string_view line = TrimLine(lines[i]);
    // For "[a]", "x=1", "", "[b]" insertAt goes from 1 to 2 and stays there, which puts a new
    // entry before the blank line.
    if (!line.empty())
      insertAt = i + 1;
    size_t eq = line.find('=');
    if (eq != std::string_view::npos && SameText(TrimLine(line.substr(0, eq)), key)) {
      std::string out;
      for (size_t j = 0; j < lines.size(); ++j)
        out.append(j == i ? std::string_view(entry) : lines[j]).append("\n");
      return out;
    }
  }

  std::string out;
  for (size_t j = 0; j < lines.size(); ++j) {
    if (found && j == insertAt)
      out.append(entry).append("\n");
    out.append(lines[j]).append("\n");
  }
  // The loop above stops short of this index, so an entry that belongs after the last line is
  // added here.
  if (found && insertAt == lines.size())
    out.append(entry).append("\n");
  if (!found) {
    if (!out.empty() && !TrimLine(lines.back()).empty())
      out.append("\n");
    out.append("[").append(section).append("]\n").append(entry).append("\n");
  }
  return out;
}
