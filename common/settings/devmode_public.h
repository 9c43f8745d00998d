// The public DEVMODE fields and the items: the merge of a caller's public
// fields, the items derived from them, and the public fields rebuilt from
// the items (with the public defaults of a reset).
#pragma once

#include "settings/context.h"

// Copies and checks the public fields that the scratch record announces in
// its dmFields into the working record, through the acceptors.
//   working  in-out: the context's record (its first 220 bytes)
//   scratch  in: the merge's scratch record (current layout)
//   ctx      in-out: the context
void DmMergePublicFields(DEVMODEW* working, const DEVMODEW* scratch, DrvContext* ctx);
// Carries the public fields present in both records into the items and
// finishes the merge's item work (fallback rules in merge mode).
void DmApplyPublicToItems(DEVMODEW* working, const DEVMODEW* scratch, DrvContext* ctx);
// Public fields from the items: resolution, paper, output paper, flag bytes,
// identification, then duplex and media type.
//   record  in-out: the context's record or a copy of it
//   mode    in: 0 settings-file save, 1 defaults, 2 merge
void DmApplyItemsToPublic(DEVMODEW* record, DrvContext* ctx, int mode);
// The first half of DmApplyItemsToPublic (without duplex and media type).
void DmApplyItemsToPublicBase(DEVMODEW* record, DrvContext* ctx, int mode);
// The public part of the context's record from the model's defaults.
//   mode  in: 1 (the only mode of this build)
void DmSetPublicDefaults(int mode, DrvContext* ctx);
// The output-paper items for paper code `paper` (item `itemId`, 46).
void DmSetOutputPaperItems(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record);
