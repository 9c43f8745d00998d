// Stand-in for the default fit paper until the item predicates provide it:
// the region from the settings, and the small paper of the pair (the answer
// the job-type module always gives to the fit-paper event).
#include "settings/fit_paper.h"

#include "settings/item.h"

int32_t ItemGetDefaultFitPaper(DrvContext* ctx) {
  bool letter = ItemGetRaw(ctx, 242, nullptr) != 0 && ItemGetRaw(ctx, 172, nullptr) != 0;  // rdmDriverType, rdmLocaleID
  if (ItemGetRaw(ctx, 365, nullptr) == 1) letter = !letter;                                // rdmHiddenFunc16
  return letter ? 1 : 9;
}
