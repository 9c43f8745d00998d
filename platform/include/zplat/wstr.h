// UTF-16 text helpers, number parsing and MulDiv with Windows semantics.
//
// Case-insensitive comparisons (lstrcmpiW, _wcsicmp, _wcsnicmp,
// zplat::wstr::iequal) all use ONE rule: each UTF-16 unit is upper-cased by
// the Unicode simple upper-case mapping of the BMP (as glibc's C.UTF-8 data
// gives it when the table is generated), except that no non-ASCII character
// folds into ASCII (U+0131 dotless i and U+017F long s stay themselves), and
// the upper-cased units are compared as numbers. Surrogates compare as units.
//
// Deviations from Windows:
// - lstrcmpiW compares linguistically on Windows (word sort of the user
//   locale); here it is the ordinal compare of the upper-cased units, the
//   same as CompareStringOrdinal with bIgnoreCase. Equality is what the
//   driver relies on; orders of punctuation and accented letters may differ.
// - _wcsicmp/_wcsnicmp fold with the rule above (the C runtime's "C" locale
//   folds A-Z only) and order by the upper-cased units, not lower-cased:
//   '_' (0x5F) sorts after letters here.
// - The C library's atoi/atol keep their names at link level: their
//   Windows forms are exported as zplat_atoi/zplat_atol, and this header
//   maps calls of atoi(...)/atol(...) to them (define ZPLAT_KEEP_CRT_ATOI to
//   keep the C library's). Windows' LONG is 32 bits, so atol saturates at
//   32 bits. Taking the address of atoi still gives the C library's.
#pragma once

#include <stdlib.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zplat/wintypes.h"

#ifndef ZPLAT_CXX_API
#define ZPLAT_CXX_API __attribute__((visibility("default")))
#endif

// Length in units; 0 for NULL.
ZPLAT_API int WINAPI lstrlenW(LPCWSTR lpString);
// Copies at most iMaxLength - 1 units and always terminates (doc); returns
// lpString1, or NULL when either string is NULL. iMaxLength <= 0 writes
// nothing.
ZPLAT_API LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
// -1, 0 or 1; NULL sorts before every string and equals NULL.
ZPLAT_API int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
// The system's text for a message id (FormatMessageW).
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
// Returns the units stored without the NUL, 0 on failure with the last
// error set. With FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer is an LPWSTR*
// that receives a LocalAlloc block of at least nSize units (the caller frees
// it with LocalFree); else nSize is the buffer's capacity in units and a
// short buffer fails with ERROR_INSUFFICIENT_BUFFER. Each system text ends
// with "\r\n", as Windows' do; a non-zero width mask turns that line break
// into one space. An id the table lacks fails with ERROR_MR_MID_NOT_FOUND;
// a language other than 0, neutral or English with
// ERROR_RESOURCE_LANG_NOT_FOUND.
// Deviations: only FORMAT_MESSAGE_FROM_SYSTEM is served (a string or module
// source fails with ERROR_INVALID_PARAMETER); the system message table is a
// small English one of the common file, memory and printer errors; its texts
// hold no inserts, so Arguments is never read; a width mask never wraps.
ZPLAT_API DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                      LPWSTR lpBuffer, DWORD nSize, va_list* Arguments);
// Difference of the first differing upper-cased units (0: equal).
ZPLAT_API int _wcsicmp(const WCHAR* string1, const WCHAR* string2);
ZPLAT_API int _wcsnicmp(const WCHAR* string1, const WCHAR* string2, size_t count);

// Skip leading blanks (space, \t \n \v \f \r), take one sign, read decimal
// digits up to the first non-digit, saturate at the type's limits (CRT doc:
// "4294967295" gives 2147483647). NULL gives 0.
ZPLAT_API int _wtoi(const WCHAR* str);
ZPLAT_API LONG _wtol(const WCHAR* str);
ZPLAT_API int zplat_atoi(const char* str);
ZPLAT_API LONG zplat_atol(const char* str);

// nNumber * nNumerator / nDenominator with a 64-bit intermediate, rounded to
// the nearest integer, halves away from zero; -1 on a zero divisor or when
// the result does not fit 32 bits (doc).
ZPLAT_API int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);

#if !defined(ZPLAT_KEEP_CRT_ATOI)
#define atoi(s) zplat_atoi(s)
#define atol(s) zplat_atol(s)
// std::atoi(...) turns into std::zplat_atoi(...) through the macros above.
namespace std {
using ::zplat_atoi;
using ::zplat_atol;
}  // namespace std
#endif

namespace zplat::wstr {

// Length in units of a NUL-terminated string.
inline size_t u16len(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}
// Bounded length: at most `max` units are read.
inline size_t u16nlen(const char16_t* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

// `value` in decimal into out (at least 21 units), terminated: the driver
// writes many numbers as settings text, and the C library's formatting
// costs more than the rest of such a write.
inline void decimal(int64_t value, char16_t* out) {
  char16_t reversed[20];
  size_t n = 0;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    reversed[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  size_t at = 0;
  if (value < 0) out[at++] = u'-';
  while (n) out[at++] = reversed[--n];
  out[at] = 0;
}

// Copies into dst[cap], cutting to cap - 1 units, always terminating when
// cap > 0. Returns false when the text was cut.
ZPLAT_CXX_API bool copy(char16_t* dst, size_t cap, const char16_t* src);
// Appends to the NUL-terminated text in dst[cap] under the same rule.
ZPLAT_CXX_API bool cat(char16_t* dst, size_t cap, const char16_t* src);

// The upper-casing rule above, for one unit.
ZPLAT_CXX_API char16_t toUpper(char16_t c);
// Case-insensitive compare under that rule: <0, 0, >0.
ZPLAT_CXX_API int icompare(const char16_t* a, size_t na, const char16_t* b, size_t nb);
inline bool iequal(const char16_t* a, size_t na, const char16_t* b, size_t nb) {
  return na == nb && icompare(a, na, b, nb) == 0;
}

}  // namespace zplat::wstr
