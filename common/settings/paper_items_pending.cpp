// Stand-in for the paper-dependent item follow-up until the item predicates
// land: nothing is recomputed.
#include "settings/context.h"

void ItemSyncPaperItems(DrvContext* /*ctx*/, WORD /*kind*/) {}
