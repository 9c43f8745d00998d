#include "settings/item_hooks.h"

uint32_t ItemComputeHookValue(DrvContext*, WORD) { return 0; }
