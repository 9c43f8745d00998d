// A display text cut to a caller's buffer in ANSI bytes.
#include "settings/res_ansi_cut.h"

#include <cstring>

#include "settings/ansi_text.h"

size_t ResCutAnsiName(const WCHAR* name, WCHAR* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  if (!name) {
    buffer[0] = 0;
    return 0;
  }
  char ansi[257];
  SysWideToAnsi(ansi, name, sizeof ansi);
  size_t length = std::strlen(ansi);
  if (length >= capacity) {
    // Lead bytes come from the code page in use, so the cut is right under
    // every double-byte code page, not only the Japanese one.
    const size_t room = capacity - 1;
    size_t kept = 0;
    while (kept < length) {
      const size_t step = IsDBCSLeadByte(static_cast<BYTE>(ansi[kept])) && ansi[kept + 1] ? 2 : 1;
      if (kept + step > room) break;
      kept += step;
    }
    ansi[kept] = '\0';
    length = kept;
  }
  SysAnsiToWide(buffer, ansi, static_cast<int>(capacity < 0x7FFFFFFF ? capacity : 0x7FFFFFFF));
  return length;
}
