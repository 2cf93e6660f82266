// The texts a driver command arrives in: rundll's one argument, the
// DriverConfig parameter text and the 16:16 address tokens in it.
#include "platform/win/addr16.h"
#include "sim/drv/command_text.h"
#include "sim/rundll/rundll_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TRundllCall call;
  std::string error;
  if (ParseRundllCall(text, call, error) && (call.Module.empty() || call.Entry.empty()))
    std::abort();
  TDriverCommand command;
  if (ParseDriverCommand(text, command, error)) {
    // A command taken is one of the table's, and its text as the manager
    // writes it is taken the same.
    char again[256];
    std::snprintf(again, sizeof again, "%s $%08X #%08X", command.Info->Name,
                  unsigned(command.Buffer), unsigned(command.Flag));
    TDriverCommand reread;
    if (!ParseDriverCommand(again, reread, error) || reread.Info != command.Info ||
        reread.Buffer != command.Buffer || reread.Flag != command.Flag)
      std::abort();
  }
  for (char mark : {'$', '#'}) {
    DWORD address = 0;
    if (ParseAddress16(text, mark, address)) {
      char token[16];
      std::snprintf(token, sizeof token, "%c%08X", mark, unsigned(address));
      DWORD again = 0;
      if (text.size() != 9 || !ParseAddress16(token, mark, again) || again != address)
        std::abort();
    }
  }
  return 0;
}
