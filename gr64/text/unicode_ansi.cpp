/*
 * Turns UTF-16 units into ANSI bytes one at a time, in order, until the input or the output room
 * runs out. ASCII is copied, a table lookup settles a few units directly, and the engine's code
 * page converts the rest. No state is kept between units, so each half of a surrogate pair is
 * converted alone.
 */
#include "text/unicode_ansi.h"

#include <algorithm>
#include <iterator>

namespace {

// Bytes 0x80-0x9F and the code points code page 1252 gives them, sorted by
// code point for the bisection. The bytes that are C1 controls here
// (0x80, 0x81, 0x8D, 0x8E, 0x8F, 0x90, 0x9D, 0x9E) stand for themselves.
struct UnitByte {
  WCHAR unit;
  BYTE byte;
};
constexpr UnitByte kC1Table[32] = {
    {0x0080, 0x80}, {0x0081, 0x81}, {0x008D, 0x8D}, {0x008E, 0x8E}, {0x008F, 0x8F}, {0x0090, 0x90},
    {0x009D, 0x9D}, {0x009E, 0x9E}, {0x0152, 0x8C}, {0x0153, 0x9C}, {0x0160, 0x8A}, {0x0161, 0x9A},
    {0x0178, 0x9F}, {0x0192, 0x83}, {0x02C6, 0x88}, {0x02DC, 0x98}, {0x2013, 0x96}, {0x2014, 0x97},
    {0x2018, 0x91}, {0x2019, 0x92}, {0x201A, 0x82}, {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84},
    {0x2020, 0x86}, {0x2021, 0x87}, {0x2022, 0x95}, {0x2026, 0x85}, {0x2030, 0x89}, {0x2039, 0x8B},
    {0x203A, 0x9B}, {0x2122, 0x99},
};

bool IsShiftJisLead(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

uint32_t GrUnicodeToAnsi(char* out, uint32_t capacity, const WCHAR* text, uint32_t byteLength, uint32_t mode) {
  (void)mode;
  if (!out || !text) return 0;
  uint32_t written = 0;
  // An odd last byte is dropped: 5 bytes make 2 units.
  const uint32_t units = byteLength / 2;
  for (uint32_t i = 0; i < units; ++i) {
    const WCHAR c = text[i];
    if (c < 0x80) {
      if (written + 1 > capacity) break;
      out[written++] = static_cast<char>(c);
      continue;
    }
    if (c <= 0x9F || c > 0xFF) {
      const UnitByte* hit = std::lower_bound(std::begin(kC1Table), std::end(kC1Table), c,
                                             [](const UnitByte& row, WCHAR u) { return row.unit < u; });
      // A byte that could be a Shift-JIS lead would swallow the byte after it, so such hits go to
      // the engine instead. U+2019 finds 0x92, a lead, and is passed on; 0x80 is the table's only
      // byte outside the lead ranges.
      if (hit != std::end(kC1Table) && hit->unit == c && !IsShiftJisLead(hit->byte)) {
        if (written + 1 > capacity) break;
        out[written++] = static_cast<char>(hit->byte);
        continue;
      }
    }
    char bytes[2];
    ULONG n = 0;
    WCHAR unit = c;
    EngUnicodeToMultiByteN(bytes, 2, &n, &unit, 2);
    // A two-byte character is never split: with capacity 3 and 2 written, it ends the conversion
    // at 2.
    if (written + n > capacity) break;
    for (ULONG k = 0; k < n; ++k) out[written++] = bytes[k];
  }
  return written;
}
