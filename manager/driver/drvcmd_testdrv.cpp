// A driver module for the command channel's tests, installed as tarvox.DRV.
// TESTDRV_MODE says what its DriverConfig does: "invert" turns every byte of
// the buffer over and sets the flag; "never" returns without touching
// anything, as a driver that cannot carry the command out does; "hang"
// does the same after two seconds, as a hung driver would.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win/kernel.h"
#include "platform/win/wow32.h"

extern "C" __attribute__((visibility("default"))) void DriverConfig(HWND, HINSTANCE,
                                                                    const char* cmdLine, int) {
  const char* mode = std::getenv("TESTDRV_MODE");
  if (mode != nullptr && std::strcmp(mode, "hang") == 0)
    Sleep(2000);
  if (mode == nullptr || std::strcmp(mode, "invert") != 0)
    return;
  char name[32];
  unsigned buffer16 = 0, flag16 = 0;
  if (std::sscanf(cmdLine, "%31s $%8X #%8X", name, &buffer16, &flag16) != 3)
    return;
  const struct {
    const char* Name;
    DWORD Size;
  } sizes[] = {{"getstates", 20},
               {"reconfigurable", 4},
               {"getconfig", 864},
               {"setconfig", 864},
               {"setconfig_onthefly", 144}};
  for (const auto& s : sizes) {
    if (std::strcmp(s.Name, name) != 0)
      continue;
    auto* buffer = static_cast<unsigned char*>(WOWGetVDMPointer(buffer16, s.Size, TRUE));
    auto* flag = static_cast<int32_t*>(WOWGetVDMPointer(flag16, 4, TRUE));
    if (!buffer || !flag)
      return;
    for (DWORD i = 0; i < s.Size; ++i)
      buffer[i] = static_cast<unsigned char>(~buffer[i]);
    *flag = 1;
  }
}
