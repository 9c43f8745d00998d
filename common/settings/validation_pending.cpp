// Until validation and the fallback table land: the walk and the transacts
// record their calls; the walk applies only the machine-identifier row, which
// ties a private part to its model; the custom-paper test answers by the
// fixed form codes.
#include "settings/item.h"
#include "settings/pending_calls.h"
#include "settings/validation.h"

void ItemApplyFallbackRules(const DEVMODEW*, DrvContext* ctx, int mode) {
  DmPendingRecord(mode == 1 ? "ItemApplyFallbackRules(1)" : "ItemApplyFallbackRules(2)");
  constexpr WORD kItemMachineId = 35;
  if (!ctx || !ctx->model) return;
  const uint64_t code = MdlNumber(ctx->model, kMdlMachineCode) & 0xFF;
  const uint64_t templateCode = MdlNumber(MdlStaticRecord(), kMdlMachineCode) & 0xFF;
  if (mode == 2 && ItemGetRaw(ctx, kItemMachineId, nullptr) == templateCode) return;
  ItemWriteValue(ctx, ItemFind(ctx, kItemMachineId), code);
}

int ItemRunAllTransacts(DrvContext*) {
  DmPendingRecord("ItemRunAllTransacts");
  return 0;
}

int DmIsCustomPaper(int paper, DrvContext*) {
  DmPendingRecord("DmIsCustomPaper");
  return paper == 256 || paper == 448 || (paper >= 384 && paper <= 393);
}

int ItemCheckValue(WORD, int32_t, DrvContext*) { return 1; }
