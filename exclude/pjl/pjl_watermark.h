// The watermark lines of one stored stamp, from the 18 watermark rows.
//
// WatermarkPjlRow {u32 class; u32 skip; u32 value type; u32 setting}:
// class 0 rows belong to text stamps, 1 to image stamps, 0x10 to both; a
// type-256 row is the fixed line "WMKORDER" = "PAPER". A row with a skip
// count passes over that many following rows when its value is 0 (no start
// and end page without a page setting).
#pragma once

#include <cstdint>

#include "pjl_text.h"  // beside this file: the graphics library has a pjl/pjl_text.h of its own

struct DrvContext;

struct WatermarkPjlRow {
  uint32_t rowClass;
  uint32_t skip;
  uint32_t valueType;
  uint32_t setting;
};
static_assert(sizeof(WatermarkPjlRow) == 16);

constexpr uint32_t kWatermarkRowCount = 18;
constexpr uint32_t kWatermarkTypeFixed = 256;
constexpr uint32_t kWatermarkClassBoth = 0x10;
const WatermarkPjlRow* ExcWatermarkRows(void);

// Appends the block of the stamp whose settings the context holds now.
//   text  in-out: the lines, then one 0 byte when any line was written
//   ctx   in: the context with one stamp loaded
//   kind  in: the stamps taken: 0 text stamps (class 0 rows), any other
//         value image stamps (class 1 rows); class 0x10 rows always
// A row whose setting has no model node, or whose value has no text, writes
// nothing. Returns 0, or -1 without a context.
int32_t ExcBuildWatermarkPjl(PjlTextBuffer* text, DrvContext* ctx, uint32_t kind);
