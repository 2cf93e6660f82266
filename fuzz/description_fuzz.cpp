// The machine description: any text is taken or refused with a message
// that names the file and stays short, and never reads what is not a
// regular file of its size.
#include "sim/card/description.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    TMachineDescription machine = ParseMachineDescription(text, "m.txt", "/nonexistent");
    if (machine.Cards < 0 || machine.Cards > MaxCards)
      std::abort();
    for (bool input : {true, false})
      for (const TWaveDevice& device : machine.Devices(input))
        if (device.Card >= machine.Cards || device.Name.size() >= DeviceNameSize)
          std::abort();
  } catch (const EDescriptionError& e) {
    std::string_view message = e.what();
    // "m.txt:<line>: <what>", the quoted text cut short.
    if (message.substr(0, 6) != "m.txt:" || message.size() > 400)
      std::abort();
  }
  return 0;
}
