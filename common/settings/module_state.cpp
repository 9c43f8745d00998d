#include "settings/module_state.h"

#include "model/model_image.h"
#include "settings/context.h"
#include "settings/sys_env.h"

namespace {
HMODULE g_module = nullptr;
}

void DrvModuleAttach(HMODULE hModule) {
  g_module = hModule;
  CtxCacheReset();
  SysInitLocks();
}

void DrvModuleDetach(int processExit) {
  MdlFreeAllImages();
  CtxCacheDetach(processExit);
  SysCloseSettingsMutex();
  SysDeleteLocks();
  g_module = nullptr;
}

HMODULE DrvModuleHandle(void) { return g_module; }
