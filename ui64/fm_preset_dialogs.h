// The presets module's dialog side (FmPresetDialogHook is declared with the
// other modules' hooks in fm_dialog_hooks.h).
#pragma once

#include "features/fm_hooks.h"

// The maintenance dialog 1007's part of the dialog hook: its list buttons,
// name and comment edits, and message 32772 (select an entry).
LRESULT FmPresetMaintenanceHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam,
                                LPARAM lParam);
// The messages FmPresetDialogHook may claim (FmTakeBit of each).
uint64_t FmPresetDialogTakes();
