// The library's entry point.
//
// On this host the library's own ELF constructor and destructor call
// DllMain for process attach and detach; the platform loader never does, so
// each runs exactly once however the library was loaded.
#include <dlfcn.h>

#include "settings/module_state.h"

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason,
                                                                     LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DrvModuleAttach(hInstance);
      break;
    case DLL_PROCESS_DETACH:
      DrvModuleDetach();
      break;
    default:  // thread attach and detach: nothing to do
      break;
  }
  return TRUE;
}

namespace {
// A module handle is the module's load address, as on Windows.
HMODULE selfModule() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&selfModule), &info) == 0) return nullptr;
  return reinterpret_cast<HMODULE>(info.dli_fbase);
}

__attribute__((constructor)) void processAttach() { DllMain(selfModule(), DLL_PROCESS_ATTACH, nullptr); }
__attribute__((destructor)) void processDetach() { DllMain(selfModule(), DLL_PROCESS_DETACH, nullptr); }
}  // namespace
