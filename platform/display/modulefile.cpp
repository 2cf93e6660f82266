/*
 * Judges an ELF file by its headers alone, without mapping it. The file header is read first, then
 * its magic and class are checked, and only then are its offsets trusted as places to look. Each
 * table or segment range is compared with the size from fstat, and the first failure closes the
 * descriptor and sets the reason.
 */
#include "platform/display/modulefile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads size bytes at offset; false when the file has fewer.
bool ReadAt(int fd, void* buffer, size_t size, off_t offset) {
  char* at = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t n = pread(fd, at, size, offset);
    if (n < 0 && errno == EINTR)
      continue;
    // Zero means end of file, so a short read is retried for the rest but a missing tail fails.
    if (n <= 0)
      return false;
    at += n;
    size -= size_t(n);
    offset += n;
  }
  return true;
}

// Whether [offset, offset + length) lies within a file of the size.
bool Within(uint64_t offset, uint64_t length, uint64_t size) {
  // Subtracting avoids a sum that could wrap: with size 100, offset 90 and length 20, 20 exceeds
  // the 10 left.
  return offset <= size && length <= size - offset;
}

} // namespace

bool ModuleFileWhole(const std::string& path, std::string& reason) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st;
  ElfW(Ehdr) header;
  bool whole = fstat(fd, &st) == 0 && ReadAt(fd, &header, sizeof header, 0);
  uint64_t size = uint64_t(st.st_size);
  if (!whole || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    close(fd);
    reason = "the file is not a module";
    return false;
  }
  auto damaged = [&](const char* what) {
    close(fd);
    reason = "the file is damaged: it ends at " + std::to_string(size) + " bytes, within " + what;
    return false;
  };
  if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      header.e_phentsize != sizeof(ElfW(Phdr))) {
    close(fd);
    reason = "the file is not a module of this machine";
    return false;
  }
  if (!Within(header.e_phoff, uint64_t(header.e_phnum) * sizeof(ElfW(Phdr)), size))
    return damaged("its program headers");
  if (header.e_shnum != 0 &&
      !Within(header.e_shoff, uint64_t(header.e_shnum) * header.e_shentsize, size))
    return damaged("its section headers");
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!ReadAt(fd, segments.data(), segments.size() * sizeof(ElfW(Phdr)), off_t(header.e_phoff)))
    return damaged("its program headers");
  // PT_NULL entries are unused, so their other fields mean nothing. The size in the file counts,
  // not in memory, which may be larger for zero-filled data.
  for (const ElfW(Phdr) & segment : segments)
    if (segment.p_type != PT_NULL && !Within(segment.p_offset, segment.p_filesz, size))
      return damaged("a segment");
  close(fd);
  return true;
}
