// Small edits of the text of an ini file, as the installation makes them.
#pragma once

#include <string>
#include <string_view>

// Returns text with "key=value" in [section]: an existing entry of that key
// is replaced, else the entry is added at the end of the section, or a new
// section is added at the end. Sections and keys match without regard to
// case; every other line stays as it is.
std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value);
