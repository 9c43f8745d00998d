// Stand-in for the page and control lookups: the one search the item store
// needs, by dialog control id.
#include "settings/context.h"
#include "settings/page_lookup.h"

namespace {
ControlDef* findInPage(PageDef* page, WORD controlId) {
  for (WORD i = 0; page->controls && i < page->controlCount; ++i)
    if (page->controls[i].controlId == controlId) return &page->controls[i];
  return nullptr;
}
}  // namespace

ControlDef* CtxFindControlByDlgId(DrvContext* ctx, PageDef* page, WORD controlId) {
  if (page) return findInPage(page, controlId);
  if (!ctx || !ctx->pages) return nullptr;
  PageDef* pages = TableRows<PageDef>(ctx->pages);
  for (WORD i = 0; pages && i < ctx->pages->count; ++i)
    if (ControlDef* c = findInPage(&pages[i], controlId)) return c;
  return nullptr;
}
