#include "settings/pjl_value_text.h"

size_t PjlSanitizeValueText(char* text, size_t length, UINT codePage) {
  if (!text) return 0;
  size_t out = 0;
  for (size_t i = 0; i < length; ++i) {
    const auto b = static_cast<BYTE>(text[i]);
    if (b >= 0x80 && IsDBCSLeadByteEx(codePage, b)) {
      // Trail bytes of every double-byte page are 0x40 or above.
      if (i + 1 < length && static_cast<BYTE>(text[i + 1]) >= 0x40) {
        text[out++] = static_cast<char>(b);
        text[out++] = text[++i];
      }
      continue;
    }
    if (b < 0x20)
      text[out++] = ' ';
    else if (b == '"')
      text[out++] = '\'';
    else
      text[out++] = static_cast<char>(b);
  }
  return out;
}
