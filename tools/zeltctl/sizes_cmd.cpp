// zeltctl sizes: the custom-size ranges of a queue's trays, per orientation,
// in dots and in the display unit, with the range row that answered (and
// the row an installed tray unit overrode), then the ten user custom sizes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "features/fm_services.h"
#include "features/fm_size_range.h"
#include "settings/ansi_text.h"
#include "settings/ctx_services.h"
#include "settings/lookup_tables.h"
#include "settings/sys_env.h"
#include "settings/units.h"
#include "storage/devmode_storage.h"
#include "storage/user_lists.h"
#include "zeltctl.h"

namespace {

constexpr WORD kDspUnit = 171;  // rdmDspUnit

bool sameRow(const TrayRangeRow* row, int32_t tray, int32_t orientation, WORD platform) {
  return static_cast<int16_t>(row->tray) == static_cast<int16_t>(tray) &&
         static_cast<int16_t>(row->orientation) == static_cast<int16_t>(orientation) &&
         (row->platform == 3 || row->platform == platform);
}

// The 1-based number of the table's first row for the tray and orientation,
// before any override; 0 when there is none.
long firstRow(const TrayRangeRow* table, int32_t tray, int32_t orientation, WORD platform) {
  for (const TrayRangeRow* row = table; row->tray != 0; ++row)
    if (sameRow(row, tray, orientation, platform)) return row - table + 1;
  return 0;
}

std::string shown(DrvContext* ctx, int32_t dots) {
  WCHAR text[40] = {};
  const bool metric = ItemIsMetricUnit(ctx) != 0;
  ItemFormatDecimal(text, 40, metric ? 10 : 100, ItemGetInDisplayUnits(ctx, 0, dots), ctx);
  return narrow(text) + (metric ? " mm" : " in");
}

std::string range(DrvContext* ctx, int32_t tray, int32_t orientation, int length) {
  int32_t hi = 0, lo = 0;
  if (!FmSizeGetTrayRange(ctx, tray, orientation, &hi, &lo, length)) return "-";
  return std::to_string(lo) + "-" + std::to_string(hi) + " dots (" + shown(ctx, lo) + " - " + shown(ctx, hi) + ")";
}

void printRanges(DrvContext* ctx) {
  const WORD platform = SysIsWin9x() ? 1 : 2;
  const TrayRangeRow* table = FmSizeModelRangeTable(ctx);
  if (!table) table = TblTrayPaperRanges();
  // The trays the table knows, in its order.
  std::vector<int32_t> trays;
  for (const TrayRangeRow* row = table; row->tray != 0; ++row) {
    bool seen = false;
    for (int32_t t : trays) seen = seen || t == static_cast<int16_t>(row->tray);
    if (!seen) trays.push_back(static_cast<int16_t>(row->tray));
  }
  for (int32_t tray : trays)
    for (int32_t orientation : {2, 1}) {
      std::printf("tray %d %s:", tray, orientation == 2 ? "portrait" : "landscape");
      const TrayRangeRow* chosen = TblSelectTrayRange(ctx, table, tray, orientation, platform);
      const long first = firstRow(table, tray, orientation, platform);
      if (!chosen) {
        std::printf(" no range%s\n",
                    first ? (" (row " + std::to_string(first) + " overridden, no second row)").c_str() : "");
        continue;
      }
      const long row = chosen - table + 1;
      std::printf(" row %ld", row);
      if (row != first) std::printf(" (overrides row %ld)", first);
      std::printf("\n  length %s\n  width  %s\n", range(ctx, tray, orientation, 1).c_str(),
                  range(ctx, tray, orientation, 0).c_str());
    }
}

void printSlots(DrvContext* ctx) {
  UlistLoadCustomSizes(ctx);
  for (int slot = 0; slot < kCustomSizeSlots; ++slot) {
    const CustomSizeSlot* s = UlistGetCacheSlot(ctx, slot);
    if (!s) continue;
    // The stored name is in the ANSI code page, maybe without terminator.
    char ansi[sizeof s->name + 1] = {};
    std::memcpy(ansi, s->name, sizeof s->name);
    WCHAR wide[sizeof s->name + 1] = {};
    SysAnsiToWide(wide, ansi, static_cast<int>(sizeof wide / sizeof wide[0]));
    const std::string name = narrow(wide);
    std::printf("slot %d \"%s\": width %d (%s) length %d (%s) tray %d orientation %d\n", slot, name.c_str(),
                s->width, shown(ctx, s->width).c_str(), s->length, shown(ctx, s->length).c_str(), s->tray,
                s->orientation);
  }
}

}  // namespace

int sizesCommand(const std::vector<std::string>& args) {
  // sizes PRINTER [--unit mm|in]
  std::string name;
  int unit = -1;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--unit") {
      if (i + 1 >= args.size()) return fail(2, "--unit needs mm or in");
      const std::string& u = args[++i];
      if (u == "mm") {
        unit = 0;
      } else if (u == "in") {
        unit = 1;
      } else {
        return fail(2, "unknown --unit '" + u + "' (mm or in)");
      }
    } else if (name.empty() && args[i].rfind("--", 0) != 0) {
      name = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (name.empty()) return fail(2, "sizes needs a printer name");
  Session s;
  if (int r = openContext(name, s)) return r;
  // The unit only for this listing: nothing is stored.
  if (unit >= 0) ItemSetRaw(s.ctx, kDspUnit, static_cast<uint64_t>(unit));
  std::printf("unit %s\n", ItemIsMetricUnit(s.ctx) ? "mm" : "in");
  printRanges(s.ctx);
  printSlots(s.ctx);
  return 0;
}
