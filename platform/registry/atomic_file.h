// Writing a file so that a crash or a full disk never leaves it half
// written: the text goes to a temporary file beside it, which is flushed to
// disk and then renamed over the old one.
//
// The temporary has one fixed name per file, "<file>.tmp", and is used under
// an exclusive lock on it, so writers of the same file take turns. A writer
// that dies leaves at most that one temporary, and the next write of the
// file takes it over.
#pragma once

#include <string>
#include <string_view>

// Replaces the file at path with content. A file that is there keeps its
// mode and its extended attributes of the user namespace (such as its DOS
// attributes); a new one gets mode less the process's umask. A symbolic link is
// written through: its final target gets the content, made when missing,
// and the link stays. Throws std::runtime_error naming the file when
// anything fails; the old file then stays as it was.
void WriteFileAtomically(const std::string& path, std::string_view content, int mode = 0666);
