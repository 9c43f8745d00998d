// UTF-16 text helpers, number parsing and MulDiv.
#include "zplat/wstr.h"

#include <climits>
#include <cstdint>

namespace {

struct UpperRun {
  uint16_t first, last;
  int32_t delta;
  int step;
};

#include "wupper_tables.inc"

template <class Ch, class Int>
Int parseInt(const Ch* s) {
  if (!s) return 0;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  // Accumulate the magnitude with a cap just past the type's range.
  const uint64_t cap = static_cast<uint64_t>(INT32_MAX) + 1;
  uint64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    v = v * 10 + static_cast<uint64_t>(*s - '0');
    if (v > cap) v = cap;
  }
  if (neg) return v >= cap ? INT32_MIN : -static_cast<Int>(v);
  return v >= cap ? INT32_MAX : static_cast<Int>(v);
}

}  // namespace

namespace zplat::wstr {

char16_t toUpper(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  size_t lo = 0, hi = sizeof kUpperRuns / sizeof kUpperRuns[0];
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kUpperRuns[mid].last < c)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == sizeof kUpperRuns / sizeof kUpperRuns[0]) return c;
  const UpperRun& r = kUpperRuns[lo];
  if (c < r.first || (c - r.first) % r.step != 0) return c;
  return static_cast<char16_t>(c + r.delta);
}

int icompare(const char16_t* a, size_t na, const char16_t* b, size_t nb) {
  size_t n = na < nb ? na : nb;
  for (size_t i = 0; i < n; ++i) {
    // Equal units fold equal: the folding (a search per unit) is left for
    // the units that differ, as names compared are mostly spelled alike.
    if (a[i] == b[i]) continue;
    int d = static_cast<int>(toUpper(a[i])) - static_cast<int>(toUpper(b[i]));
    if (d) return d;
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

bool copy(char16_t* dst, size_t cap, const char16_t* src) {
  if (cap == 0) return src[0] == 0;
  size_t i = 0;
  for (; i + 1 < cap && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return src[i] == 0;
}

bool cat(char16_t* dst, size_t cap, const char16_t* src) {
  size_t used = u16nlen(dst, cap);
  if (used == cap) return src[0] == 0;  // no terminator inside dst: leave it
  return copy(dst + used, cap - used, src);
}

}  // namespace zplat::wstr

int WINAPI lstrlenW(LPCWSTR lpString) {
  if (!lpString) return 0;
  size_t n = zplat::wstr::u16len(lpString);
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
  if (!lpString1 || !lpString2) return nullptr;
  if (iMaxLength <= 0) return lpString1;
  zplat::wstr::copy(lpString1, static_cast<size_t>(iMaxLength), lpString2);
  return lpString1;
}

int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
  if (!lpString1 || !lpString2) return lpString1 == lpString2 ? 0 : (lpString1 ? 1 : -1);
  int d = zplat::wstr::icompare(lpString1, zplat::wstr::u16len(lpString1), lpString2,
                                zplat::wstr::u16len(lpString2));
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int _wcsicmp(const WCHAR* string1, const WCHAR* string2) { return _wcsnicmp(string1, string2, SIZE_MAX); }

int _wcsnicmp(const WCHAR* string1, const WCHAR* string2, size_t count) {
  if (!string1 || !string2) return string1 == string2 ? 0 : (string1 ? 1 : -1);
  for (size_t i = 0; i < count; ++i) {
    int d = static_cast<int>(zplat::wstr::toUpper(string1[i])) - static_cast<int>(zplat::wstr::toUpper(string2[i]));
    if (d || !string1[i]) return d;
  }
  return 0;
}

int _wtoi(const WCHAR* str) { return parseInt<WCHAR, int>(str); }
LONG _wtol(const WCHAR* str) { return parseInt<WCHAR, LONG>(str); }
int zplat_atoi(const char* str) { return parseInt<char, int>(str); }
LONG zplat_atol(const char* str) { return parseInt<char, LONG>(str); }

int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  int64_t p = static_cast<int64_t>(nNumber) * nNumerator;
  bool neg = (p < 0) != (nDenominator < 0);
  uint64_t mag = p < 0 ? static_cast<uint64_t>(-(p + 1)) + 1 : static_cast<uint64_t>(p);
  uint64_t d = nDenominator < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(nDenominator))
                                : static_cast<uint64_t>(nDenominator);
  uint64_t q = (mag + d / 2) / d;
  if (neg ? q > static_cast<uint64_t>(INT32_MAX) + 1 : q > static_cast<uint64_t>(INT32_MAX)) return -1;
  return neg ? static_cast<int>(-static_cast<int64_t>(q)) : static_cast<int>(q);
}
