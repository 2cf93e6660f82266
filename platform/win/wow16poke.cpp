// wow16poke $XXXXXXXX: writes the 32-bit value 1 at a 16:16 address of the
// machine's 16-bit heap, as a driver sets a completion flag. Exit code 0 when
// written, 2 for a bad argument or an address that names no block.
#include "platform/win/wow32.h"

#include <cstdio>
#include <cstring>

namespace {

bool ParseAddress(const char* text, DWORD& address) {
  if (text[0] != '$' || std::strlen(text) != 9)
    return false;
  address = 0;
  for (const char* p = text + 1; *p != '\0'; ++p) {
    char c = *p;
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0)
      return false;
    address = address << 4 | DWORD(digit);
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  DWORD address = 0;
  if (argc != 2 || !ParseAddress(argv[1], address)) {
    std::fprintf(stderr, "usage: wow16poke $XXXXXXXX (a 16:16 address in 8 hex digits)\n");
    return 2;
  }
  void* flag = WOWGetVDMPointer(address, 4, TRUE);
  if (flag == nullptr) {
    std::fprintf(stderr, "wow16poke: %s names no block of the 16-bit heap\n", argv[1]);
    return 2;
  }
  const DWORD one = 1;
  std::memcpy(flag, &one, sizeof one);
  return 0;
}
