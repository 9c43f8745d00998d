// Validation of settings against the model and the fallback table, and the
// automatic follow-up changes of items.
#pragma once

#include "settings/context.h"

// Walks items 35-647 and corrects each through the model or, without a
// model link, through its fallback row.
//   record  ignored
//   mode    in: 1 reset (defaults written), 2 merge (valid values kept)
void ItemApplyFallbackRules(const DEVMODEW* record, DrvContext* ctx, int mode);
// Runs transact list 1 of every item that has a model node, in table order.
// Returns the number of items.
int ItemRunAllTransacts(DrvContext* ctx);
// 1 when `paper` is one of the driver's 12 custom-size form codes; 0 for 0.
int DmIsCustomPaper(int paper, DrvContext* ctx);
// Checks a value of an item without changing anything: 1 valid, 0 not,
// 2 no model link, 3 not described.
int ItemCheckValue(WORD id, int32_t value, DrvContext* ctx);
