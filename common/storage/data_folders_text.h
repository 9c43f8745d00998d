// Bounded text steps the data-folder code shares: every path is formed only
// when the whole of it fits, never cut.
#pragma once

#include <cstddef>

#include "zplat/zplat.h"
#include "zplat/wstr.h"

namespace sfile_text {

// Length of `s`, reading at most `max` units; `max` means "no terminator".
inline size_t Len(const WCHAR* s, size_t max) { return s ? zplat::wstr::u16nlen(s, max) : 0; }

// `parts` joined into out[units]; false (out emptied) when a part is missing
// or the whole does not fit with its terminator.
inline bool Join(WCHAR* out, size_t units, const WCHAR* a, const WCHAR* b = nullptr, const WCHAR* c = nullptr) {
  if (!out || units == 0) return false;
  const WCHAR* parts[3] = {a, b, c};
  size_t n = 0;
  // The parts may overlap out's start (a folder already in it): copy into a
  // scratch first.
  WCHAR tmp[1024];
  for (const WCHAR* p : parts) {
    if (!p) continue;
    for (size_t i = 0; p[i]; ++i) {
      if (n + 1 >= units || n + 1 >= sizeof tmp / sizeof tmp[0]) {
        out[0] = 0;
        return false;
      }
      tmp[n++] = p[i];
    }
  }
  for (size_t i = 0; i < n; ++i) out[i] = tmp[i];
  out[n] = 0;
  return true;
}

// True when `s` begins with `prefix` without regard to case.
inline bool StartsNoCase(const WCHAR* s, const WCHAR* prefix) {
  size_t n = zplat::wstr::u16len(prefix);
  if (Len(s, n) < n) return false;
  return zplat::wstr::iequal(s, n, prefix, n);
}

// "C:" followed by a character: the driver's test of an absolute name.
inline bool IsAbsolute(const WCHAR* s) { return s && s[0] && s[1] == u':'; }

}  // namespace sfile_text
