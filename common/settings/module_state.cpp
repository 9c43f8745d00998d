#include "settings/module_state.h"

#include "model/model_image.h"
#include "settings/context.h"
#include "settings/sys_env.h"

namespace {
HMODULE g_module = nullptr;
}

void DrvModuleAttach(HMODULE hModule) {
  g_module = hModule;
  SysInitLocks();  // empties the context caches first
}

void DrvModuleDetach(int processExit) {
  // Cached contexts go before the images they point at.
  CtxCacheDetach(processExit);
  MdlFreeAllImages();
  MdlFreeArenaReserve();
  SysDeleteLocks();  // closes the settings mutex too
  g_module = nullptr;
}

HMODULE DrvModuleHandle(void) { return g_module; }
