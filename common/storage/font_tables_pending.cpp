// Until the font tables are stored in printer data: the default
// substitution table is empty. The current table is released and the table
// and its count become 0, as the real load does before it reads.
#include "settings/context.h"
#include "settings/devmode_fonts.h"

int FtblLoadDefaultSubstTable(HANDLE printer, DrvContext* ctx) {
  (void)printer;
  if (!ctx) return 0;
  CtxSetVarTable(ctx, kItemFontTable, nullptr, 0);
  DmSetVarTableCount(ctx->devmode, kItemFontTable, 0);
  return 1;
}
