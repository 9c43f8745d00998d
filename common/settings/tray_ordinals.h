// The tray ordinal table: the bit position each tray value takes in a
// 32-bit set of trays (generated from tools/tables/tray_ordinals.txt).
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct TrayOrdinalRow {
  int32_t ordinal;  // 0-31
  WORD valueId;     // a tray value id; 0 ends the table
  WORD stringId;    // display string (the value id in every row but the first)
};
static_assert(sizeof(TrayOrdinalRow) == 8);

constexpr int kTrayOrdinalRows = 33;
// The rows, ended by a row whose value id is 0.
const TrayOrdinalRow* TblTrayOrdinals(void);
