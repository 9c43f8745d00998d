// The job-identity settings emptied without the job-control library.
#include "device/job_settings.h"

#include "device/job_control.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/step_trace.h"

namespace {

void emptyText(DrvContext* ctx, WORD id) {
  ContextItem* item = ItemFind(ctx, id);
  if (item) ItemSetText(ctx, item, u"");
}

}  // namespace

DWORD JcClearJobSetting(DrvContext* ctx, DWORD itemNo) {
  if (itemNo < 1 || itemNo > 11) return kJcUnknownItem;
  if (!ctx || !ctx->devmode) return 0;
  if (itemNo >= 9 && !TblIsSwitchOn(ctx, 0, nullptr)) return 0;
  const JobItemRow* rows = JobItemTable();
  for (int i = 0; i < kJobItemRows; ++i) {
    if (rows[i].item != itemNo) continue;
    if (itemNo == 7) {
      ItemWriteValue(ctx, ItemFind(ctx, rows[i].setting), 0);
    } else {
      emptyText(ctx, rows[i].setting);
    }
  }
  // The wide companions of the two passwords leave with them.
  if (TblIsFeatureBit(14)) {
    if (itemNo == 3) emptyText(ctx, 1145);  // wdmJOBPassword
    if (itemNo == 8) emptyText(ctx, 1146);  // wdmStoredPassword
  }
  return 0;
}

void JcClearJobSettings(DrvContext* ctx, DWORD mask) {
  DmNoteStep("JcClearJobSettings");
  if (!ctx || !ctx->devmode) return;
  // One walk, in the table's order, clearing each row as JcClearJobSetting
  // would: every item number stands in the table once, and the switch and
  // the feature bit are build constants.
  const bool authentication = TblIsSwitchOn(ctx, 0, nullptr) != 0;
  const bool wideCompanions = TblIsFeatureBit(14) != 0;
  const JobItemRow* rows = JobItemTable();
  for (int i = 0; i < kJobItemRows; ++i) {
    const DWORD itemNo = rows[i].item;
    if (!(mask & rows[i].mask) || itemNo < 1 || itemNo > 11) continue;
    if (itemNo >= 9 && !authentication) continue;
    if (itemNo == 7) {
      ItemWriteValue(ctx, ItemFind(ctx, rows[i].setting), 0);
    } else {
      emptyText(ctx, rows[i].setting);
    }
    if (wideCompanions && itemNo == 3) emptyText(ctx, 1145);
    if (wideCompanions && itemNo == 8) emptyText(ctx, 1146);
  }
}
