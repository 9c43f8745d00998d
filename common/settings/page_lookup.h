// Lookups of pages and controls in a context's own page table. Linear scans:
// pages in table order, controls in page order; the first match wins.
#pragma once

#include "settings/page_def.h"
#include "zplat/zplat.h"

struct DrvContext;

// The page of `ctx` with page id `pageId` (low 16 bits); NULL when none or
// `ctx` is NULL.
PageDef* CtxFindPage(DrvContext* ctx, DWORD pageId);
// The page of `ctx` whose window is `window`; NULL when none, for a NULL
// window, or when `ctx` is NULL.
PageDef* CtxFindPageByWindow(DrvContext* ctx, HWND window);
// The page whose "ZLD_IDD_" name equals the ANSI `name` exactly, among the
// pages of `ctx` or, when `ctx` is NULL, of the template. NULL when none, for
// NULL, or for a name longer than kMaxTableNameLength.
PageDef* CtxFindPageByName(DrvContext* ctx, const char* name);
// The index-th control of `page`; NULL for no page, index < 0 or index not
// below the page's control count.
ControlDef* CtxGetPageControl(PageDef* page, int index);

// The control with dialog control id `controlId`: in `page` when one is
// given, else in every page of the context in table order (controls in page
// order). NULL when none has it.
ControlDef* CtxFindControlByDlgId(DrvContext* ctx, PageDef* page, WORD controlId);
// The same search by window handle (a NULL window matches nothing).
ControlDef* CtxFindControlByHwnd(DrvContext* ctx, PageDef* page, HWND window);
// The same search by symbol number (low 16 bits).
ControlDef* CtxFindControlBySymbol(DrvContext* ctx, PageDef* page, DWORD symbol);
// The control whose symbol is named `name`: TblFindSymbolByName, then
// CtxFindControlBySymbol; NULL when the name is no symbol.
ControlDef* CtxFindControlByName(DrvContext* ctx, PageDef* page, const char* name);
