#include "settings/module_state.h"

namespace {
HMODULE g_module = nullptr;
}

void DrvModuleAttach(HMODULE hModule) { g_module = hModule; }

void DrvModuleDetach(void) { g_module = nullptr; }

HMODULE DrvModuleHandle(void) { return g_module; }
