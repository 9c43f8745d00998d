// The library's entry point.
//
// The platform loader calls it on the first load and the last free of the
// library, as Windows does; the library has no ELF constructor of its own,
// so attach and detach each run exactly once.
#include "api/api_state.h"
#include "device/bidi_errors.h"
#include "session/exc_session.h"
#include "settings/module_state.h"

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason,
                                                                     LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DrvModuleAttach(hInstance);
      // A failed query tells an application handle why.
      BidiSetFailedSlotHook(ApiMapBidiError);
      ApiSetErrorStore(ApiSetContextError);
      break;
    case DLL_PROCESS_DETACH:
      // The cached contexts go before the model images they point at (the
      // library flushes its caches at every release, so none should be
      // left), then the images and the locks; last the set of live
      // sessions, whose sessions are the application's to free.
      DrvModuleDetach(reserved != nullptr);
      ExcSessionSetRelease();
      break;
    default:  // thread attach and detach: nothing to do
      break;
  }
  return TRUE;
}
