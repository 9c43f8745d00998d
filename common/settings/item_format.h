// Display text of an item's value, given the kind of its model feature.
#pragma once

#include <cstddef>

#include "zplat/zplat.h"

struct DrvContext;
struct ContextItem;

// Value identifiers whose display text has a string of its own: 57 rows,
// then a row of zeros. The value texts apply every row in order; the
// application interface's name cells read the same rows.
struct ValueStringRemap {
  WORD valueId;
  WORD stringId;
};
extern const ValueStringRemap kValueStringRemap[58];

// The display text of `item`'s mapped value as a feature of `nodeKind`
// shows it (see item_node.h for the kinds).
//   unitLabelId  in: string id appended after a number (0 none)
//   buffer       out: always terminated when capacity > 0; every piece is
//                cut to what is left of the capacity
// Returns the units written without the terminator.
int ItemFormatValueTextAs(DrvContext* ctx, ContextItem* item, unsigned nodeKind, WORD unitLabelId, WCHAR* buffer,
                          size_t capacity);
