// The job type module: built-in commands 250, 324, 329-331 and 901, its
// events, the separation-sheet judge and the pieces its dialogs share. The
// hooks themselves are declared with the other modules' (fm_hooks.h).
#pragma once

#include <cstdint>

#include "settings/context.h"
#include "settings/page_def.h"

// Command 901: when dmCopies is above 0, rdmSeparationSheetCycle := dmCopies.
void FmJobSetSeparationCycle(DrvContext* ctx);
// Commands 329-331: the setting's raw 16-bit value clamped into its row's
// range for the display unit, written only when outside; nothing without a
// row (TblAdjustRanges, settings/lookup_tables.h).
void FmJobClampAdjustItem(DrvContext* ctx, WORD settingId);
// Event 34 on a nested-sheet page: the flagged colour-matching slots put
// back, event 36, the selected user quality written, then event 35.
void FmJobRestoreMatchingSlots(DrvContext* ctx, PageDef* page);
// Event 35 on a nested-sheet page: the slot flags cleared.
void FmJobClearMatchingSlots(DrvContext* ctx, PageDef* page);

// What only the printer-interface library can do for the module: command
// 324's alert on the shown page, and event 14's hidden-function dialog
// (run only while rdmCallSrc is 1). The library seam answers NULL in the
// libraries without dialogs, where neither code reaches the module.
struct FmJobDialogSide {
  void (*callAlert)(DrvContext* ctx);
  void (*hiddenFunction)(DrvContext* ctx, PageDef* page, ControlDef* control);
};
const FmJobDialogSide* FmJobDialogCommands(void);
// The printer-interface library's answer.
const FmJobDialogSide* FmJobUiDialogCommands(void);
