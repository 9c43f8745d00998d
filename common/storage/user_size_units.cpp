// Custom-size lengths between hundredths of an inch and tenths of a
// millimetre. The products are formed in 64 bits: a 32-bit product wraps
// for lengths above about 16.9 million, and a round trip built on a wrapped
// product could search for ever.
#include "storage/user_lists.h"

DWORD UlistMmToInch(DWORD a) { return static_cast<DWORD>(uint64_t(a) * 100 / 254); }

DWORD UlistInchToMm(DWORD a) {
  // The least r with r * 100 / 254 >= a is r = ceil(a * 254 / 100); past the
  // largest a that 0xFFFFFFFF converts to, no 32-bit r reaches a.
  const uint64_t r = (uint64_t(a) * 254 + 99) / 100;
  return r > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(r);
}
