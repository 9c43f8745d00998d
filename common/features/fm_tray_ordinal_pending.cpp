// Stand-in for the chapters module's tray ordinal lookups until that module
// lands with its table in the static-table generator (PENDING.md): the
// same 33 rows and answers.
#include <cstdint>
#include <iterator>

#include "zplat/zplat.h"

struct TrayOrdinalRow {
  int32_t ordinal;  // 0-31
  WORD valueId;     // a tray value id; 0 ends the table
  WORD stringId;    // display string (the value id in every row but the first)
};

int32_t FmTrayOrdinal(WORD valueId);
const TrayOrdinalRow* FmTrayOrdinalRow(WORD valueId);

namespace {

#define ROW(value, ordinal) {ordinal, value, value}
const TrayOrdinalRow kRows[] = {
    {0, 2, 13445}, ROW(3, 1),      ROW(5, 2),      ROW(6, 3),      ROW(7, 25),     ROW(169, 25),   ROW(4, 27),
    ROW(618, 27),  ROW(8, 28),     ROW(800, 25),   ROW(801, 25),   ROW(823, 29),   ROW(13743, 26), ROW(439, 4),
    ROW(839, 5),   ROW(837, 6),    ROW(865, 3),    ROW(866, 4),    ROW(13260, 16), ROW(13261, 17), ROW(13262, 18),
    ROW(13263, 19), ROW(13738, 14), ROW(13663, 15), ROW(13254, 14), ROW(13255, 15), ROW(13364, 13), ROW(13551, 30),
    ROW(13552, 31), ROW(13624, 1),  ROW(13625, 2),  ROW(13626, 3),  ROW(13627, 4),  {0, 0, 0},
};
#undef ROW
static_assert(std::size(kRows) == 34);

}  // namespace

const TrayOrdinalRow* FmTrayOrdinalRow(WORD valueId) {
  const TrayOrdinalRow* row = kRows;
  while (row->valueId != 0 && row->valueId != valueId) ++row;
  return row;
}

int32_t FmTrayOrdinal(WORD valueId) {
  const TrayOrdinalRow* row = FmTrayOrdinalRow(valueId);
  return row->valueId != 0 ? row->ordinal : kRows[0].ordinal;
}
