#pragma once
// Reading a whole file that others may have put in place: only a regular
// file is read; a FIFO, a device or a folder is refused unread, without
// waiting for a writer, and the size is bounded.

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the regular file at path into text (which it empties first) and
// answers what kept it from that, empty when nothing did:
// "cannot read: <reason>" with errno set (ENOENT for a missing file),
// "not a regular file", or "has ... bytes, more than <maxSize>", the last
// two with errno 0.
std::string ReadWholeFile(const std::string& path, std::string& text, size_t maxSize = SIZE_MAX);
