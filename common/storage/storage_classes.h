// Storage classes: the settings kept in printer data and the per-printer ini.
#pragma once

#include "settings/context.h"

// Loads every stored setting into the context's buffer (at context build).
int PdataLoadAll(DrvContext* ctx);
// Frees the heap tables behind rdmDeviceFont, rdmOptionFont and rdmFontTable
// and clears those items; nothing without a context or devmode.
void PdataFreeVariableTables(DrvContext* ctx);
// Loads one item from printer data under the item's own name; 0 when the
// item or its name is missing or nothing is stored.
int PdataReadItemByName(HANDLE printer, DrvContext* ctx, ContextItem* item);
