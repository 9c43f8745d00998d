// Which resource library holds a bitmap id. Searched in this order; the
// first row covering the id names the library. Ids outside every row are
// not found. Also read by tools/gen_samples, which puts each sample bitmap
// into the library named here.
#pragma once

#include <cstdint>

// One row, 12 bytes: first id, last id (both included), and 1 when the
// neutral library holds the run, 0 for the display-language library.
struct BitmapRangeRow {
  int32_t first;
  int32_t last;
  int32_t neutral;
};
static_assert(sizeof(BitmapRangeRow) == 12);

// Ended by a zero row (12 rows and the zero row).
inline constexpr BitmapRangeRow kBitmapRanges[] = {
    {8213, 10000, 1}, {6001, 6228, 0}, {6239, 6400, 0}, {7955, 7972, 0}, {7983, 7999, 0},
    {8101, 8169, 0},  {8184, 8212, 0}, {6229, 6238, 1}, {6401, 7954, 1}, {7973, 7982, 1},
    {8000, 8100, 1},  {8170, 8183, 1}, {0, 0, 0},
};
static_assert(sizeof(kBitmapRanges) / sizeof(kBitmapRanges[0]) == 13);

// The row covering `id`, or nullptr.
inline const BitmapRangeRow* BitmapRangeOf(int32_t id) {
  for (const BitmapRangeRow* row = kBitmapRanges; row->first != 0; ++row)
    if (id >= row->first && id <= row->last) return row;
  return nullptr;
}
