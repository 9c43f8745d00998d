#include "storage/storage_classes.h"

void PdataFreeVariableTables(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return;
  for (WORD id : {kItemDeviceFont, kItemOptionFont, kItemFontTable}) {
    SysFreeBlock(DmGetVarTable(ctx->devmode, id));
    DmSetVarTable(ctx->devmode, id, nullptr);
  }
}
