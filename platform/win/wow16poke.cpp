// wow16poke $XXXXXXXX: writes the 32-bit value 1 at a 16:16 address of the
// machine's 16-bit heap, as a driver sets a completion flag. Exit code 0 when
// written, 2 for a bad argument or an address that names no block.
#include "platform/win/addr16.h"
#include "platform/win/wow32.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  DWORD address = 0;
  if (argc != 2 || !ParseAddress16(argv[1], '$', address)) {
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
