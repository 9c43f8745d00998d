// Stand-in for the dialog framework's string loader: loads from the
// context's language library (loaded on first use); of the value
// substitution only the custom-size rows (strings 109-118, 752, 753).
#include <cstring>
#include <string>

#include "features/res_libraries.h"
#include "settings/ansi_text.h"
#include "settings/context.h"
#include "settings/item_predicates.h"
#include "settings/res_strings.h"
#include "settings/units.h"
#include "storage/user_lists.h"
#include "zplat/fmt.h"
#include "zplat/wstr.h"

namespace {

// The custom-size rows of the value-substitution table: strings 109-118
// become the slot's user name, 752 and 753 keep their text; both then get
// "(width x length" in the display unit, the unit name and ")". The tray
// range clamp of the full table is not applied here.
int SubstituteCustomSize(DrvContext* ctx, UINT id, WCHAR* buffer, size_t capacity) {
  int32_t width = 0, length = 0;
  size_t at = 0;
  if (id >= 109 && id <= 118) {
    const CustomSizeSlot* row = UlistGetCacheSlot(ctx, static_cast<int>(id - 109));
    if (!row) return static_cast<int>(std::char_traits<char16_t>::length(buffer));
    char name[64];
    std::memcpy(name, row->userName, sizeof name);
    name[63] = 0;
    WCHAR wide[64];
    SysAnsiToWide(wide, name, 64);
    zplat::wstr::copy(buffer, capacity, wide);
    at = zplat::wstr::u16len(buffer);
    width = ItemGetInDisplayUnits(ctx, 0, row->width);
    length = ItemGetInDisplayUnits(ctx, 0, row->length);
  } else if (id == 752 || id == 753) {
    const WORD first = id == 752 ? 340 : 344;  // rdmPaperFreeSizeWidth, rdmPrintFreeSizeWidth
    at = std::char_traits<char16_t>::length(buffer);
    width = ItemGetInDisplayUnits(ctx, first, 0);
    length = ItemGetInDisplayUnits(ctx, WORD(first + 1), 0);
  } else {
    return static_cast<int>(std::char_traits<char16_t>::length(buffer));
  }
  const bool metric = ItemIsMetricUnit(ctx) != 0;
  const int32_t scale = metric ? 10 : 100;
  WCHAR numbers[64];
  wsprintfW(numbers, metric ? u"(%ld.%01d x %ld.%01d" : u"(%ld.%02d x %ld.%02d", long(width / scale),
            int(width % scale < 0 ? -(width % scale) : width % scale), long(length / scale),
            int(length % scale < 0 ? -(length % scale) : length % scale));
  WCHAR unit[16] = {};
  ResLoadString(ctx, metric ? 153 : 154, unit, 16, 0);
  size_t open = at;
  zplat::wstr::cat(buffer, capacity, numbers);
  zplat::wstr::cat(buffer, capacity, unit);
  zplat::wstr::cat(buffer, capacity, u")");
  at = zplat::wstr::u16len(buffer);
  if (ItemUsesDecimalComma(ctx))
    for (size_t i = open; i < at; ++i)
      if (buffer[i] == u'.') buffer[i] = u',';
  return static_cast<int>(at);
}

}  // namespace

int ResLoadString(DrvContext* ctx, UINT id, WCHAR* buffer, size_t capacity, int substitute) {
  if (!buffer || capacity == 0) return 0;
  buffer[0] = 0;
  HMODULE library = ResLoadLanguageDll(ctx);
  if (!library) return 0;
  int cap = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
  int n = LoadStringW(library, id, buffer, cap);
  if (n <= 0) {
    buffer[0] = 0;
    return 0;
  }
  if (substitute) n = SubstituteCustomSize(ctx, id, buffer, capacity);
  return n;
}
