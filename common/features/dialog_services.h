// Operations of the dialog framework that the settings core calls.
#pragma once

#include "zplat/zplat.h"

struct DrvContext;
struct PageDef;
struct ControlDef;

// The dialog framework's own page hook, asked before the feature modules for
// every dialog message; on WM_INITDIALOG of some pages it sets model- and
// setting-dependent label texts.
//   ctx                  in: the context, or NULL
//   page, control        in: the page and control (control may be NULL)
//   msg, wParam, lParam  in: the message
// Returns 0 always: the message goes on to the feature modules.
LRESULT DlgBuiltinPageHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam,
                           LPARAM lParam);

// Runs the post-change command of a control or rule action: codes 1, 3 and
// 4 recompute the paper-dependent items with that kind, code 2 raises change
// class 0x10000000, any other code goes to the feature modules' command hooks.
//   ctx   in-out: the context (NULL: nothing happens)
//   code  in: the command code
void DlgRunPostChangeCommand(DrvContext* ctx, WORD code);
