// The static allowed-value tables: the keyed table that lists, per setting
// item, the stored values it may take (for items the model does not describe,
// and for the fixed rules of the DEVMODE acceptors), and the indexed table of
// small value sets that storage and setup share.
//
// Row layout (both tables): {u16 item; u32 count; pointer to count signed
// 32-bit values}. Both tables are static, never written, shared by the three
// libraries and end with a row of item 0 and count 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zplat/zplat.h"

struct ItemValueSetRow {
  WORD item;
  DWORD count;
  const int32_t* values;
};
static_assert(offsetof(ItemValueSetRow, count) == 4 && offsetof(ItemValueSetRow, values) == 8);

constexpr size_t kItemValueSetRowCount = 272;  // without the zero row
constexpr size_t kIndexedValueSetRowCount = 14;  // 0-12 given, 13 empty
constexpr WORD kIndexedValueSetKey = 0xFFFF;

// The keyed table, in its fixed (unsorted) order, ended by a zero row.
const ItemValueSetRow* TblItemValueSets(void);
// The first row of the keyed table for an item.
//   item  in: item identifier (0 never matches)
// Returns the row, or NULL when the item has none.
const ItemValueSetRow* TblFindItemValues(WORD item);
// Whether an item's keyed row lists a value.
//   item   in: item identifier
//   value  in: stored value (signed 32-bit compare)
// Returns 1 when the row holds the value; 0 when not or when there is no row.
int TblIsValueAllowed(WORD item, int32_t value);
// Whether a row lists a value.
//   row    in: a row of either table, or NULL
//   value  in: signed 32-bit value
// Returns 1 when one of the row's count values equals it; 0 otherwise or for NULL.
int TblValueSetHas(const ItemValueSetRow* row, int32_t value);

// The indexed table (14 rows, the last empty).
//   count  out (may be NULL): 14
const ItemValueSetRow* TblIndexedValueSets(size_t* count);
// The indexed set of an index.
//   index  in: 0-12
// Returns the row; NULL for any other index, negative ones included.
const ItemValueSetRow* TblGetValueSet(int index);
// Whether indexed set `index` holds `value`; 0 for any index outside 0-12.
int TblIsInValueSet(int index, int32_t value);
