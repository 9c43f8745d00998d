// The colour module's pages in the printer-interface library: the page
// refresh its commands ask for.
#include "dialogs/dialog_change.h"
#include "features/fm_cmm_quality.h"
#include "settings/page_lookup.h"

void FmCmmRefreshPage(DrvContext* ctx, WORD pageId) {
  if (!ctx) return;
  PageDef* page = CtxFindPage(ctx, pageId ? pageId : ctx->currentPage);
  if (page && page->window) DlgRefreshPage(ctx, page, 1);
}
