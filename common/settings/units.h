// Lengths: dots at 1200 dpi in the settings, tenths of a millimetre or
// hundredths of an inch on screen, and their decimal text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;
struct ControlDef;

constexpr DWORD kBaseDpi = 1200;
// Display-unit codes: bit 0 tenths of a millimetre, else bit 1 hundredths
// of an inch; neither converts nothing.
enum : unsigned { kUnitTenthMm = 1, kUnitHundredthInch = 2 };
// The custom paper size items whose limits the model record gives.
enum : WORD { kItemFreeSizeWidth = 936, kItemFreeSizeLength = 937 };  // wdmFreeSizeWidth, wdmFreeSizeLength

// Unsigned, truncating primitives. A result beyond 32 bits saturates to
// 0xFFFFFFFF. 0 when dpi is 0; the hundredth-inch forms also answer 0 for a
// dpi below 100, whose per-hundredth divisor would be 0.
//   dots / tenthMm / hundredthInch  in: the length
//   dpi                             in: resolution of the dots
DWORD ItemDotsToTenthMm(DWORD dots, DWORD dpi);
DWORD ItemDotsToHundredthInch(DWORD dots, DWORD dpi);
DWORD ItemDotsFromTenthMm(DWORD tenthMm, DWORD dpi);
DWORD ItemDotsFromHundredthInch(DWORD hundredthInch, DWORD dpi);
// a * c / b, truncated, without losing the product; saturates as above.
// 0 when b or c is 0.
DWORD ItemMulDiv(DWORD a, DWORD b, DWORD c);
// Signed conversions between a length in units per inch and 0.1 mm,
// truncating toward zero, saturated to 32 bits; 0 when unitsPerInch is 0.
int32_t ItemInchUnitsToTenthMm(int32_t value, int32_t unitsPerInch);
int32_t ItemTenthMmToInchUnits(int32_t value, int32_t unitsPerInch);

// A display value into dots at `dpi`, rounded down to an even count of base
// dots so that it converts back to itself.
//   unitCode  in: kUnitTenthMm or kUnitHundredthInch (bit tests; neither: 0)
//   value     in: display value
//   dpi       in: resolution of the result
// Returns the dots (saturated at 0xFFFFFFFF).
DWORD ItemDisplayToDots(unsigned unitCode, DWORD value, DWORD dpi);
// Dots at `dpi` into the smallest display value whose base dots reach them.
// Same arguments; returns the display value (0 for an unknown code or dpi 0).
DWORD ItemDotsToDisplay(unsigned unitCode, DWORD dots, DWORD dpi);

// 1 when rdmDspUnit (171) reads 0 (display in 0.1 mm), else 0.
int ItemIsMetricUnit(DrvContext* ctx);
// A length in the context's display unit, sign kept.
//   id    in: item whose model value is converted, or 0 to convert `dots`
//   dots  in: dots at 1200 dpi (used when id is 0)
// Returns the display value.
int32_t ItemGetInDisplayUnits(DrvContext* ctx, WORD id, int32_t dots);
// A display value into dots at 1200 dpi, sign kept (saturated to 32 bits).
//   id     in: item that receives the dots through ItemSet, or 0
//   value  in: display value
// Returns the dots.
int32_t ItemSetFromDisplayUnits(DrvContext* ctx, WORD id, int32_t value);

// The display-unit limits of a custom paper size, from the model record's
// limits in dots: the maximum rounded down and the minimum rounded up so that
// both convert back inside the model's range.
//   ctx      in: context with a model record
//   id       in: kItemFreeSizeWidth or kItemFreeSizeLength
//   minimum  out, optional
//   maximum  out, optional
// Returns 1 for the two ids; 0 for any other id or without a model record,
// and nothing is written then.
int ItemGetFreeSizeLimits(DrvContext* ctx, WORD id, int32_t* minimum, int32_t* maximum);
// The display-unit range of a measured control: the custom-size module's
// range when it gives one, else the numeric range of the control's feature
// (maximum rounded down, minimum up).
//   control           in: the control definition
//   minimum, maximum  in-out: left as they were when no range is known
void ItemGetControlRange(DrvContext* ctx, const ControlDef* control, int32_t* minimum, int32_t* maximum);

// Writes `value` scaled by `scale` as decimal text: as many decimals as the
// scale divides by 10 (10 gives 1 ... 10000 gives 4; 0 and 1 none), a leading
// minus for a negative value, and the decimal comma of the display language.
//   buffer    out: always terminated when capacity > 0; a text that does not
//             fit is cut
//   capacity  in: units of buffer
// Returns the length of the text written.
size_t ItemFormatDecimal(WCHAR* buffer, size_t capacity, DWORD scale, int32_t value, DrvContext* ctx);
// Turns '.' into ',' from the end of the text back to the last '(' (all of
// the text when it has none). NULL is ignored.
void ItemToDecimalComma(WCHAR* text);
