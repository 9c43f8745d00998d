// Computed hook items: the values two feature modules give when a rule reads
// one of their items.
#include "settings/item_hooks.h"

#include "features/fm_hooks.h"

uint32_t ItemComputeHookValue(DrvContext* ctx, WORD id) {
  if (id >= 1334 && id <= 1349) return FmCmmJudgeHookItem(ctx, id);
  if (id >= 1446 && id <= 1461) return FmJobJudgeHookItem(ctx, id);
  return 0;
}
