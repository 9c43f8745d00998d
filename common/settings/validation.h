// Validation of settings against the model and the fallback table, and the
// automatic follow-up changes of items.
//
// Result codes of the checks:
//   1 valid (a corrected value is reported as valid too: callers read the
//     stored value, not the answer)
//   0 not valid
//   2 no such item, or the item has no model link (the fallback table decides)
//   3 the model has no feature node for the item (simple variants: also a node
//     typed TypeUnknown only)
//   4 offered but excluded by the rules now      (ItemCheckChoice only)
//   5 allowed, but its state judge is non-zero   (ItemCheckChoice only)
// The public answers of ItemCheckValue and ItemCheckValueSimple fold 1 and 5
// into 1 and 0 and 4 into 0.
#pragma once

#include "settings/context.h"

struct ContextItem;
struct OptionNode;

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

// ---- Check and fix pairs ------------------------------------------------------------
// Checks a stored value of an item against the model and corrects an invalid
// one in the item store: rdmPresetNo is set to 0 unless its counted value is
// 0-127 or ends in 0xFF; an excluded value stays under merge flag 0x80000;
// under merge flag 0x40000000 the scale items clamp; anything else takes the
// model default. The N-up side effects of rdmNUPType run here.
//   id     in: item identifier
//   value  in: the stored (raw) value to check
//   ctx    in-out: the context
// Returns 1 (valid or corrected), 2 no model link, 3 no node.
int ItemValidateAndFix(WORD id, int32_t value, DrvContext* ctx);
// The same for a walk that holds the item already: `item` is the context's
// item `id` (ItemFind's answer), or NULL to have it found.
int ItemValidateAndFixItem(ContextItem* item, WORD id, int32_t value, DrvContext* ctx);
// ItemCheckValue (above) is the same check, special cases included, with no
// change to any item.

// The pair without per-item special cases (no codes 4 and 5). 3 also for a
// node typed TypeUnknown only. The fixing variant leaves an invalid value of
// a list item with its own value list alone and answers whether the item's
// list holds it; otherwise it corrects as ItemValidateAndFix without the
// merge-flag cases and answers 1.
int ItemValidateAndFixSimple(WORD id, int32_t value, DrvContext* ctx);
int ItemCheckValueSimple(WORD id, int32_t value, DrvContext* ctx);

// The model check of one value of an item, by the node's type.
//   item      in, optional: the context item (its own value list maps values)
//   id        in: item identifier
//   value     in: stored value
//   ctx       in: the context (the rules read it)
//   node      in, optional: the item's option node
//   mayWrite  in: 1 lets the N-up case of rdmNUPType adjust rdmNUPPOSTKind and
//             rdmNUPType (the fixing variant); 0 changes nothing
// Returns 0, 1, 4 or 5.
int ItemCheckChoice(ContextItem* item, WORD id, int32_t value, DrvContext* ctx, const OptionNode* node,
                    int mayWrite);
// The same without special items and without codes 4 and 5: 0 or 1.
int ItemCheckChoiceSimple(ContextItem* item, WORD id, int32_t value, DrvContext* ctx);
// The merge's correction of a scale value under merge flag 0x40000000:
// rdmScaleH and rdmScaleV with a Numeric node are clamped into the node's
// range; every other case takes the model default.
void ItemClampScale(DrvContext* ctx, ContextItem* item, WORD id, int32_t value);

// ---- Helpers ---------------------------------------------------------------------------
// 1 when an entry of a model value chain has value id `value` (16-bit compare).
int ItemNodeListHas(const BYTE* list, int32_t value);
// 1 for 0 and 1.
int ItemIsBooleanValue(int32_t value);
// 1 when minimum <= value <= maximum of a Numeric block (signed 32-bit); 0
// without a block.
int ItemNodeRangeHas(const BYTE* block, int32_t value);
// The N-up kind of an N-up layout code: 1 for 1-3, 2/3/4 for the 2-, 4- and
// 8-up codes, 9 poster, 10 and 11 the booklet families, 0 other codes.
//   outFlag  out, optional: 2 for code 3, else 1
int DmNupKindOfType(int32_t code, int* outFlag);

// ---- Paper slots -------------------------------------------------------------------------
// The custom-size slot 0-9 of dmPaperSize (ItemGetPaperSlot) or
// rdmOutPaperSize (ItemGetOutPaperSlot) when it is 384-393; else -1.
int ItemGetPaperSlot(DrvContext* ctx);
int ItemGetOutPaperSlot(DrvContext* ctx);

// ---- Follow-up changes and broadcasts ---------------------------------------------------
// Runs transact list 1 of one item's node. Returns the run's result, 0
// without a node.
int ItemRunTransact(DrvContext* ctx, WORD id);
// Feature-module event 13: the public DEVMODE fields are in the items.
void CtxBroadcastPublicApplied(DrvContext* ctx);
// Feature-module event 11: settings that depend on others are re-checked.
void CtxBroadcastRecheck(DrvContext* ctx);
