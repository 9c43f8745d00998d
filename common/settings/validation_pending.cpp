// Until the custom-size list lands: the custom-paper test answers by the
// fixed form codes.
#include "settings/item.h"
#include "settings/pending_calls.h"
#include "settings/validation.h"

int DmIsCustomPaper(int paper, DrvContext*) {
  DmPendingRecord("DmIsCustomPaper");
  return paper == 256 || paper == 448 || (paper >= 384 && paper <= 393);
}
