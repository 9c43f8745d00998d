// Until validation and the fallback table land: the walk and the transacts
// record their calls and change nothing; the custom-paper test answers by
// the fixed form codes.
#include "settings/pending_calls.h"
#include "settings/validation.h"

void ItemApplyFallbackRules(const DEVMODEW*, DrvContext*, int mode) {
  DmPendingRecord(mode == 1 ? "ItemApplyFallbackRules(1)" : "ItemApplyFallbackRules(2)");
}

int ItemRunAllTransacts(DrvContext*) {
  DmPendingRecord("ItemRunAllTransacts");
  return 0;
}

int DmIsCustomPaper(int paper, DrvContext*) {
  DmPendingRecord("DmIsCustomPaper");
  return paper == 256 || paper == 448 || (paper >= 384 && paper <= 393);
}
