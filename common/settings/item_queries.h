// Small item questions the dialogs and the storage ask: where an item's
// control lives, which characters a text box takes, and the watermark and
// user-macro numbers in use.
#pragma once

#include <cstdint>

#include "settings/lookup_tables.h"
#include "zplat/zplat.h"

struct DrvContext;

// One row of the item-page-control table (TblItemControls): the page and
// control that show an item when a caller must point the user at it.
using ItemPageControl = ItemControlRow;

// The row of item `item` in the 11-row item-page-control table.
// Returns the row, or NULL when the item has none.
const ItemPageControl* TblFindItemPageControl(WORD item);

// Whether `ch` may be typed into a text box of `kind`: kind 1 (names)
// printable ASCII 32-126 or backspace, never '"' and never ':'; kind 2
// printable ASCII or backspace. (Feature bit 2, off in this build, would
// widen the printable range to 32-255 and allow ':'.)
// Returns 1 or 0; 0 for any other kind.
int ItemIsAllowedTextChar(WCHAR ch, int kind);

// The raw rdmWmID (118) when the watermark function (60) is on, else -1.
// Callers compare it with the watermark count themselves.
int32_t ItemGetWatermarkNumber(DrvContext* ctx);

// The user-macro (quality set) number 0-7 in use: when rdmUseUserMacro (176)
// is 1 and rdmUserPrintMacro (179) maps to a value identifier 135-142
// (stored 32-39), that identifier minus 135.
// Returns the number, or -1 in every other case (the macro off, any other
// stored value, 160 included, or no context): callers pass the number to
// the quality-set load and save, whose slots are 0-7.
int32_t ItemGetUserMacroNumber(DrvContext* ctx);
