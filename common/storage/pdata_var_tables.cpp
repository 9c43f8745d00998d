// Release of the font tables a context holds from printer data.
#include "settings/devmode_fonts.h"
#include "storage/storage_classes.h"

void PdataFreeVariableTables(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return;
  // Each release also empties the item; the context owns the tables, so a
  // copy of the buffer elsewhere is not touched.
  for (WORD id : {kItemDeviceFont, kItemOptionFont, kItemFontTable}) CtxSetVarTable(ctx, id, nullptr, 0);
}
