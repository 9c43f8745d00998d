// UTF-16 <-> ANSI code page at the driver's boundaries to ANSI data.
#include "settings/ansi_text.h"

#include <cstring>

WCHAR* SysAnsiToWide(WCHAR* dest, const char* text, int units) {
  if (!dest || !text) return nullptr;
  size_t length = std::strlen(text) + 1;  // with the terminator
  if (length > 0x3FFFFFFF) length = 0x3FFFFFFF;
  if (units <= 0) units = static_cast<int>(length);
  ULONG written = 0;
  RtlMultiByteToUnicodeN(dest, static_cast<ULONG>(units) * 2, &written, text, static_cast<ULONG>(length));
  // A cut text has no terminator of its own.
  size_t end = written / 2;
  dest[end < static_cast<size_t>(units) ? end : static_cast<size_t>(units) - 1] = 0;
  dest[units - 1] = 0;
  return dest;
}

char* SysWideToAnsi(char* dest, const WCHAR* text, int bytes) {
  if (!dest || !text) return nullptr;
  size_t length = 0;
  WCHAR any = 0;
  for (; text[length]; ++length) any |= text[length];
  if (length > 0x3FFFFFFE) length = 0x3FFFFFFE;
  if (bytes <= 0) bytes = static_cast<int>(length + 1);
  std::memset(dest, 0, static_cast<size_t>(bytes));
  if (any < 0x80) {
    // Every ANSI code page holds ASCII as itself: a text of ASCII alone (a
    // folder, a key, most names) is narrowed unit by unit, which is what
    // the conversion gives, cut the same way.
    const size_t n = length < static_cast<size_t>(bytes - 1) ? length : static_cast<size_t>(bytes - 1);
    for (size_t i = 0; i < n; ++i) dest[i] = static_cast<char>(text[i]);
    return dest;
  }
  // One byte is kept back for the terminator; the conversion never ends
  // inside a double-byte character.
  ULONG written = 0;
  RtlUnicodeToMultiByteN(dest, static_cast<ULONG>(bytes - 1), &written, text, static_cast<ULONG>(length * 2));
  return dest;
}
