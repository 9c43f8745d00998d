// The watermark module's dialog side (page 1003, the stamp dialogs 1022,
// 1023 and 1037, the header/footer dialog 1024 and the copy-protect dialog
// 4017). Only the printer-interface library's rows reach it.
#pragma once

#include "features/fm_hooks.h"
#include "settings/context.h"
#include "settings/page_def.h"

// Fills a font choice with the screen's TrueType faces (no "@" face) and
// selects the face the setting holds, else the default face, else the
// first; an empty choice selects nothing and keeps the setting.
void FmWmFillFontChoice(DrvContext* ctx, PageDef* page, ControlDef* choice, WORD faceSetting);
// Takes the selected face into the choice's setting and the face setting.
void FmWmTakeFontChoice(DrvContext* ctx, PageDef* page, ControlDef* choice, WORD faceSetting);
// After a default button: selects the locked face (build switch 2 with the
// default lock, or the header/footer lock on dialog 1024) or the default.
void FmWmResetFontChoice(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam,
                         WORD faceSetting, WORD choiceId);

LRESULT FmWmPageHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam);
// Dialog 1024's controls; also the binding edits of dialog 4035.
LRESULT FmWmMarginHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT FmWmCopyProtectHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam,
                            LPARAM lParam);
// Both corners of `rect` from screen to the window's client coordinates.
void FmWmScreenToClientRect(HWND window, RECT* rect);
