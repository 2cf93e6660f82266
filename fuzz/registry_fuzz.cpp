// The registry file: whatever text is parsed, the registry it gives is
// written and parsed again to the same registry.
#include "platform/registry/registry_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string saved;
  try {
    saved = TRegistryFile::Parse(text, "fuzz.reg").Text();
  } catch (const ERegistryFileError&) {
    return 0;
  }
  // What was written must be read back, and to the same text.
  if (TRegistryFile::Parse(saved, "saved.reg").Text() != saved)
    std::abort();
  return 0;
}
