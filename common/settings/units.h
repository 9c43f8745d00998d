// Lengths: dots at 1200 dpi in the settings, tenths of a millimetre or
// hundredths of an inch on screen, and their decimal text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

constexpr DWORD kBaseDpi = 1200;
// Display-unit codes: bit 0 tenths of a millimetre, else bit 1 hundredths
// of an inch; neither converts nothing.
enum : unsigned { kUnitTenthMm = 1, kUnitHundredthInch = 2 };

// Unsigned, truncating primitives; 0 when dpi (or b, c) is 0.
DWORD ItemDotsToTenthMm(DWORD dots, DWORD dpi);
DWORD ItemDotsToHundredthInch(DWORD dots, DWORD dpi);
DWORD ItemDotsFromTenthMm(DWORD tenthMm, DWORD dpi);
DWORD ItemDotsFromHundredthInch(DWORD hundredthInch, DWORD dpi);
// a * c / b without overflowing the product; 0 when b or c is 0.
DWORD ItemMulDiv(DWORD a, DWORD b, DWORD c);

// A display value into dots at `dpi`, rounded down to an even count of
// base dots so that it converts back to itself.
DWORD ItemDisplayToDots(unsigned unitCode, DWORD value, DWORD dpi);
// Dots at `dpi` into the smallest display value whose base dots reach them.
DWORD ItemDotsToDisplay(unsigned unitCode, DWORD dots, DWORD dpi);

// 1 when rdmDspUnit (171) reads 0 (display in 0.1 mm), else 0.
int ItemIsMetricUnit(DrvContext* ctx);
// The value of item `id` (its mapped value), or `dots` when id is 0, in the
// context's display unit; the sign is kept.
int32_t ItemGetInDisplayUnits(DrvContext* ctx, WORD id, int32_t dots);
// A display value into dots at 1200 dpi (sign kept), stored into item `id`
// with ItemSet when id is not 0. Returns the dots.
int32_t ItemSetFromDisplayUnits(DrvContext* ctx, WORD id, int32_t value);

// Writes `value` scaled by `scale` (10, 100, 1000, 10000) as decimal text,
// with a leading minus while a signed-adjustment control is active and the
// decimal comma of the display language.
//   buffer    out: always terminated when capacity > 0
//   capacity  in: units of buffer
void ItemFormatDecimal(WCHAR* buffer, size_t capacity, DWORD scale, int32_t value, DrvContext* ctx);
// Turns '.' into ',' from the end of the text back to the last '(' (all of
// the text when it has none). NULL is ignored.
void ItemToDecimalComma(WCHAR* text);
