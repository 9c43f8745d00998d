// The modules' buttons that open a dialog of their own.
#include "control_kinds.h"
#include "dialogs/dialog_later.h"
#include "fm_dialog_hooks.h"

void FmRunButtonOrDialog(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam,
                         bool ownRules, WORD dialog) {
  // A button with rules of its own opens the dialog through its feature's
  // transact. One the model gives none has no transact at all, which would
  // leave the dialog out of reach, so it is opened here, as the rules would.
  if (ownRules)
    CtlDispatchCommand(ctx, page, control, wParam, lParam);
  else if (page->window)
    DlgRunSubDialog(ctx, 4, dialog, page->window);
}
