// Stand-in until the job-control client lands: the job-item rows this build
// knows, emptied through the item store. It records its call and mask.
#include "device/job_settings.h"
#include "settings/item.h"
#include "settings/pending_calls.h"

namespace {

struct JobRow {
  DWORD bit;
  WORD item;
};
// Both stored-password items answer to the stored-password bit: neither may
// leave the driver in a returned record.
constexpr JobRow kJobRows[] = {
    {kJobUserCode, 203},       {kJobOwnerName, 204},       {kJobPassword, 207},
    {kJobUserId, 202},         {kJobDocumentName, 206},    {kJobTelNo, 231},
    {kJobTelLine, 232},        {kJobStoredPassword, 208},  {kJobStoredPassword, 1146},
    {kJobAuthUserName, 1141},  {kJobAuthPassword, 1142},   {kJobNetworkKey, 1143},
};

}  // namespace

void JcClearJobSettings(DrvContext* ctx, DWORD mask) {
  DmPendingRecord("JcClearJobSettings");
  if (!ctx || !ctx->devmode) return;
  for (const JobRow& row : kJobRows) {
    if (!(mask & row.bit)) continue;
    ContextItem* item = ItemFind(ctx, row.item);
    if (!item) continue;
    if (ItemIsTextType(ItemType(item)))
      ItemSetText(ctx, item, u"");
    else
      ItemWriteValue(ctx, item, 0);
  }
}
