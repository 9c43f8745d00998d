// The property-sheet host as the settings commit reaches it: a control's
// text on a page of the sheet that is open now.
#include "features/sheet_host.h"

#include "settings/page_lookup.h"

int DlgSetPageControlText(DrvContext* ctx, WORD pageId, WORD controlId, const WCHAR* text) {
  if (!ctx) return 0;
  PageDef* page = CtxFindPage(ctx, pageId);
  // A page the user never opened, or one already closed, has no window: the
  // next time it opens it shows the setting as it is then.
  if (!page || !page->window) return 0;
  ControlDef* control = CtxFindControlByDlgId(ctx, page, controlId);
  if (!control || !control->window) return 0;
  return SetWindowTextW(control->window, text ? text : u"") ? 1 : 0;
}
