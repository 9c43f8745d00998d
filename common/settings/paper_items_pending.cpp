// Stand-in for the paper-dependent item follow-up until the item predicates
// land: nothing is recomputed.
#include "settings/item_predicates.h"

void ItemSyncPaperItems(DrvContext* /*ctx*/, WORD /*kind*/) {}
