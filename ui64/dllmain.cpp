// The library's entry point.
//
// The platform loader calls it on the first load and the last free of the
// library, as Windows does; the library has no ELF constructor of its own,
// so attach and detach each run exactly once.
#include "pictures/pictures.h"
#include "settings/module_state.h"

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason,
                                                                     LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DrvModuleAttach(hInstance);
      break;
    case DLL_PROCESS_DETACH:
      // At process exit the platform may be gone already; a free leaves it.
      if (!reserved) DlgFreeKeptMasks();
      DrvModuleDetach(reserved != nullptr);
      break;
    default:  // thread attach and detach: nothing to do
      break;
  }
  return TRUE;
}
