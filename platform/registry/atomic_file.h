// Writing a file so that a crash or a full disk never leaves it half
// written: the text goes to a temporary file beside it, which is flushed to
// disk and then renamed over the old one.
#pragma once

#include <string>
#include <string_view>

// Replaces the file at path with content. Throws std::runtime_error naming
// the file when anything fails; the old file then stays as it was.
void WriteFileAtomically(const std::string& path, std::string_view content, int mode = 0644);
