// The quick-settings block through which an application changes common
// settings by small codes (bytes 285-316 of the DEVMODE).
#pragma once

#include "settings/context.h"

// Applies the record's quick-settings block when its valid mark (byte 1) is
// 1, setting merge flag 0x40000000 in the work record.
//   ctx     in-out: the context
//   record  in-out: a full current-layout record of 1,236 bytes
// Returns 1; 0 when memory runs out or the device refresh fails.
int DmApplyQuickSettings(DrvContext* ctx, DEVMODEW* record);

// Fills rdmRcomCaps of the context's buffer with the codes offered now and
// clears rdmRcomMember, so that a returned record's block is applied once.
//   ctx  in-out: the context
// The answer is kept with the context and given again while everything it
// was worked out from is unchanged (see devmode_quick.cpp).
// Returns 1; 0 when memory runs out (nothing written then).
int DmWriteQuickCaps(DrvContext* ctx);
// The calls of DmWriteQuickCaps on this thread that gave a kept answer.
long DmQuickCapsKeptHits(void);
// Writes `value` raw into item `id` when the item is one of the quick items.
// Returns the change-mask bit of its table position; 0 (nothing written)
// for any other item.
DWORD QuickSetItem(DrvContext* ctx, WORD id, int32_t value);
// Runs the transact list of every quick item whose mask bit is set, in
// table order.
void QuickRunTransacts(DrvContext* ctx, DWORD mask);
// The offered values of a single-choice list item (stored values, 16 bits).
//   out       out, optional: receives at most `capacity` values
//   capacity  in: entries of out
// Returns the number offered (also beyond capacity); -1 without a list node,
// for a value without a value-name row, when none is offered, or when
// memory runs out.
int ItemListOfferedValues(DrvContext* ctx, WORD* out, int capacity, WORD id);
// The same for rdmOutputTrayID (53).
int QuickListOfferedTrays(DrvContext* ctx, WORD* out, int capacity);
