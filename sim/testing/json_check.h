// A strict check of JSON text for the tests that read the card's dump: one
// value with nothing but blanks around it, strings of valid UTF-8 without
// control characters, escapes and numbers as JSON writes them.
#pragma once

#include <string>
#include <string_view>

// Empty when text is valid JSON, else what is wrong and where.
std::string JsonProblem(std::string_view text);
