// Stand-in for the dialog framework's string loader: loads from the
// context's language library when one is loaded; no value substitution and
// no loading of the library on first use yet.
#include "settings/context.h"
#include "settings/res_strings.h"

int ResLoadString(DrvContext* ctx, UINT id, WCHAR* buffer, size_t capacity, int substitute) {
  if (!buffer || capacity == 0) return 0;
  buffer[0] = 0;
  if (!ctx || !ctx->langLibrary) return 0;
  int cap = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
  int n = LoadStringW(ctx->langLibrary, id, buffer, cap);
  if (n <= 0) {
    buffer[0] = 0;
    return 0;
  }
  return n;
}
