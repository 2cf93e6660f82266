// rundll: loads a module from the system directory and calls one of its
// entries with the rest of its argument, as the system's rundll.exe does:
//
//   rundll "tarvox.DRV,DriverConfig getstates $00970000 #009F0000"
//
// Exit 1, with a message on stderr and nothing called, when the argument
// cannot be parsed, the module cannot be loaded or lacks the entry.

#include "platform/win/machine.h"
#include "platform/win/wintypes.h"
#include "sim/rundll/rundll_text.h"

#include <cstdio>
#include <dlfcn.h>
#include <exception>

namespace {

using TEntry = void (*)(HWND hwnd, HINSTANCE hinst, const char* cmdLine, int nCmdShow);

int Fail(const std::string& text) {
  std::fprintf(stderr, "rundll: %s\n", text.c_str());
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2)
    return Fail("usage: rundll \"<module>,<entry> <text>\"");
  TRundllCall call;
  std::string error;
  if (!ParseRundllCall(argv[1], call, error))
    return Fail(error);
  std::string path;
  try {
    path = call.Module.front() == '/'
               ? call.Module
               : Machine::ResolvePath(Machine::SystemDir() + "/" + call.Module);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr)
    return Fail("cannot load " + call.Module + ": " + dlerror());
  auto entry = reinterpret_cast<TEntry>(dlsym(module, call.Entry.c_str()));
  if (entry == nullptr)
    return Fail(call.Module + " has no entry " + call.Entry);
  entry(HWND(0), HINSTANCE(0), call.Text.c_str(), SW_SHOWDEFAULT);
  return 0;
}
