// The feature modules' dialog hooks, in the row order of the module table,
// and the printer-interface library's table with them in its dialog column.
// Only this library's rows reach them.
#pragma once

#include "features/fm_chapters.h"
#include "features/fm_hooks.h"

ZELT_FM_DIALOG(FmPresetDialogHook);
ZELT_FM_DIALOG(FmWmDialogHook);
ZELT_FM_DIALOG(FmCmmDialogHook);
ZELT_FM_DIALOG(FmSizeDialogHook);
ZELT_FM_DIALOG(FmChapDialogHook);
ZELT_FM_DIALOG(FmOptDialogHook);
ZELT_FM_DIALOG(FmFontDialogHook);
ZELT_FM_DIALOG(FmSummaryDialogHook);
ZELT_FM_DIALOG(FmLockDialogHook);
ZELT_FM_DIALOG(FmJobDialogHook);

// The dialog messages a module's own hook takes (see FmDialogTakes).
uint64_t FmSizeDialogTakes();
// What the landed modules' dialog hooks take (FmTakeBit of each message).
uint64_t FmSummaryDialogTakes();
// What the settings lock module's dialog hook takes.
uint64_t FmLockDialogTakes();
// What the job type's dialog hook takes: its pages' edits, buttons and
// notifications.
uint64_t FmJobDialogTakes();
// 1 while the version dialog of `ctx` keeps the driver version it replaced
// by the dummy text; 1 while a typed confirmation waits for its compare.
int FmJobVersionKept(DrvContext* ctx);
int FmJobConfirmationHeld(void);
// What the colour module's dialog hook takes: the messages it answers.
uint64_t FmCmmDialogTakes();
// The hook procedure of the colour-profile file dialog (browse button 2826
// of the profile dialogs): 1 keeps the dialog, 0 lets it close.
UINT_PTR CALLBACK FmCmmBrowseHookProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// A module button that opens `dialog`: through the button's own handler
// when `ownRules` (the model gives it rules), else the dialog is run here.
void FmRunButtonOrDialog(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam,
                         bool ownRules, WORD dialog);

// The dialog hook of each row, row 0 first.
extern const FmDialogHook kFmUiDialogHooks[10];
// The printer-interface library's ten rows: the standard rows with the
// dialog hooks above.
extern const FeatureModule kFmUiRows[10];
// The name of one of the hooks above, or "".
const char* FmDialogHookName(FmDialogHook hook);

// The chapters module's dialog side: the cover and insert dialogs, the
// covers sheet and the chapter dialog, the tray choice with the printer's
// default-tray marks (default tray setting, bit of rdmBidiFunc, mark string)
// and the owner-drawn chapter list.
LRESULT FmCoverPageHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam);
LRESULT FmChapPageHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam);
int FmChapFillTrayChoice(DrvContext* ctx, PageDef* page, ControlDef* control, WORD defaultItem, DWORD bidiBit,
                         UINT markId);
int FmChapDrawListItem(DrvContext* ctx, PageDef* page, ControlDef* control, const DRAWITEMSTRUCT* item);

// The chapter dialog's commands 300-302 (the library seam FmChapDialogCommands
// answers them in this library).
const ChapterDialogCommands* FmChapUiDialogCommands(void);
