// The texts of a list's entries, loaded together: the language library is
// found once for all of them, and the caller learns what the texts came
// from so that it can tell, without loading them again, that they are
// still the same.
#pragma once

#include <cstddef>
#include <string>

#include "zplat/zplat.h"

struct DrvContext;

// Units of the buffer each entry's text is loaded into, terminator included.
constexpr size_t kResListTextUnits = 1025;

// What the texts of a ResLoadStringList call came from. Two calls for the
// same ids give the same texts when both answer the same non-zero `serial`
// and neither is `live`.
struct ResListOrigin {
  ULONGLONG serial = 0;  // the language library's resource serial; 0: none known
  bool live = false;     // some text had values substituted (read anew each time)
};

// Appends to `texts`, for each of the `count` ids in turn, the text that
// ResLoadString(ctx, id, buffer, kResListTextUnits, 1) gives, up to its first
// 0 and ended by one 0. Nothing is loaded (and nothing answered) for no ids.
ResListOrigin ResLoadStringList(DrvContext* ctx, const WORD* ids, size_t count, std::u16string* texts);

// The serial ResLoadStringList would answer now.
ULONGLONG ResStringListSerial(DrvContext* ctx);
