// Lookups of pages and controls in a context's page table (its own copy,
// made by the context build); the template's pages stand in for a NULL
// context where a lookup allows one.
#include "settings/page_lookup.h"

#include "settings/context.h"
#include "settings/name_tables.h"

namespace {

template <class Match>
ControlDef* findInPage(PageDef* page, Match match) {
  for (WORD i = 0; page->controls && i < page->controlCount; ++i)
    if (match(page->controls[i])) return &page->controls[i];
  return nullptr;
}

// One page when given, else every page of the context in table order.
template <class Match>
ControlDef* findControl(DrvContext* ctx, PageDef* page, Match match) {
  if (page) return findInPage(page, match);
  if (!ctx || !ctx->pages) return nullptr;
  PageDef* pages = TableRows<PageDef>(ctx->pages);
  for (WORD i = 0; pages && i < ctx->pages->count; ++i)
    if (ControlDef* c = findInPage(&pages[i], match)) return c;
  return nullptr;
}

template <class Match>
PageDef* findPage(const TableRef* table, Match match) {
  PageDef* pages = TableRows<PageDef>(table);
  for (WORD i = 0; pages && i < table->count; ++i)
    if (match(pages[i])) return &pages[i];
  return nullptr;
}

// Page names are ANSI in both the page table and the model description.
bool pageNameEquals(const char* pageName, const char* arg) {
  if (!pageName) return false;
  for (size_t i = 0; i <= kMaxTableNameLength; ++i) {
    if (pageName[i] != arg[i]) return false;
    if (arg[i] == 0) return true;
  }
  return false;
}

}  // namespace

PageDef* CtxFindPage(DrvContext* ctx, DWORD pageId) {
  if (!ctx) return nullptr;
  return findPage(ctx->pages, [&](const PageDef& p) { return p.pageId == static_cast<WORD>(pageId); });
}

PageDef* CtxFindPageByWindow(DrvContext* ctx, HWND window) {
  if (!ctx || !window) return nullptr;
  return findPage(ctx->pages, [&](const PageDef& p) { return p.window == window; });
}

PageDef* CtxFindPageByName(DrvContext* ctx, const char* name) {
  if (!name) return nullptr;
  const TableRef* pages = ctx ? ctx->pages : CtxGetTemplate()->pages;
  return findPage(pages, [&](const PageDef& p) { return pageNameEquals(p.name, name); });
}

ControlDef* CtxGetPageControl(PageDef* page, int index) {
  if (!page || !page->controls || index < 0 || index >= page->controlCount) return nullptr;
  return &page->controls[index];
}

ControlDef* CtxFindControlByDlgId(DrvContext* ctx, PageDef* page, WORD controlId) {
  return findControl(ctx, page, [&](const ControlDef& c) { return c.controlId == controlId; });
}

ControlDef* CtxFindControlByHwnd(DrvContext* ctx, PageDef* page, HWND window) {
  if (!window) return nullptr;
  return findControl(ctx, page, [&](const ControlDef& c) { return c.window == window; });
}

ControlDef* CtxFindControlBySymbol(DrvContext* ctx, PageDef* page, DWORD symbol) {
  return findControl(ctx, page, [&](const ControlDef& c) { return c.symbol == static_cast<WORD>(symbol); });
}

ControlDef* CtxFindControlByName(DrvContext* ctx, PageDef* page, const char* name) {
  const SymbolDef* row = TblFindSymbolByName(name);
  return row ? CtxFindControlBySymbol(ctx, page, row->symbol) : nullptr;
}
