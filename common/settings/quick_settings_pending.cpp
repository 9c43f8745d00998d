// Until the quick-settings block lands: records the call and, for a block
// with its valid mark, sets merge flag 0x40000000 as the real one does
// first; no item is written.
#include "settings/pending_calls.h"
#include "settings/quick_settings.h"

int DmApplyQuickSettings(DrvContext* ctx, DEVMODEW* record) {
  DmPendingRecord("DmApplyQuickSettings");
  if (!ctx || !ctx->work || !record) return 1;
  if (reinterpret_cast<const BYTE*>(record)[286] != 1) return 1;
  DmPendingRecord("QuickBlockApplied");
  ctx->work->mergeFlags |= 0x40000000u;
  return 1;
}
