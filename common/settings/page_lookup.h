// Lookups of pages and controls in a context's own page table.
#pragma once

#include "settings/page_def.h"
#include "zplat/zplat.h"

struct DrvContext;

// The control with dialog control id `controlId`: in `page` when one is
// given, else in every page of the context in table order (controls in page
// order). NULL when none has it.
ControlDef* CtxFindControlByDlgId(DrvContext* ctx, PageDef* page, WORD controlId);
