// Custom-size ranges per tray and orientation, and the choice of the range
// row for a tray.
#include <iterator>

#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/lookup_tables.h"

namespace {

constexpr WORD kSwitchSettingsLock = 2;
constexpr WORD kItemDefaultSource = 13;            // dmDefaultSource
constexpr WORD kItemLockSmallPaperTray = 10417;    // rdmLockInfoLockSmallPaperTray

// The ordinary ranges of the trays 1, 3, 2, 256 (upper, middle, lower,
// user) and 4 (manual).
constexpr TrayRangeRow portrait(WORD tray) {
  return {3, tray, 2, 0, 14030, 8598, 14030, 6992, 14028, 8604, 14028, 6996};
}
constexpr TrayRangeRow landscape(WORD tray) {
  return {3, tray, 1, 0, 20408, 8598, 14030, 8598, 20400, 8604, 14028, 8604};
}
// The second rows of the trays 1, 3, 2 and 256: their ranges while the
// optional tray unit that takes their place is installed.
constexpr TrayRangeRow unitLandscape(WORD tray) {
  return {3, tray, 1, 0, 20408, 6992, 10200, 4724, 20400, 6996, 10200, 4728};
}
constexpr TrayRangeRow unitPortrait(WORD tray) {
  return {3, tray, 2, 0, 10200, 6992, 10200, 6992, 10200, 6996, 10200, 6996};
}

const TrayRangeRow kRows[] = {
    portrait(1),      landscape(1),   portrait(3),      landscape(3),   portrait(2),
    landscape(2),     portrait(256),  landscape(256),
    {3, 4, 2, 0, 14408, 6992, 14408, 6992, 14400, 6992, 14400, 6992},
    {3, 4, 1, 0, 28346, 6992, 14408, 4250, 28346, 6992, 14400, 4258},
    unitLandscape(1), unitPortrait(1), unitLandscape(3), unitPortrait(3), unitLandscape(2),
    unitPortrait(2),  unitLandscape(256), unitPortrait(256),
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
static_assert(std::size(kRows) == 19);

const PaperTrayTableRow kModelTables[] = {{0, nullptr}};
static_assert(std::size(kModelTables) == 1);

bool matches(const TrayRangeRow* row, int32_t tray, int32_t orientation, WORD platform) {
  return static_cast<int16_t>(row->tray) == static_cast<int16_t>(tray) &&
         static_cast<int16_t>(row->orientation) == static_cast<int16_t>(orientation) &&
         (row->platform == 3 || row->platform == platform);
}

// Whether an installed tray unit takes the place of the tray: the override
// row whose tray value (turned into dmDefaultSource's raw value) is the tray
// and whose condition holds. Under the settings lock with the tray locked,
// the administrator's small-paper-tray choice is the condition.
bool trayIsSubstituted(DrvContext* ctx, int32_t tray) {
  ContextItem* source = ItemFind(ctx, kItemDefaultSource);
  for (const TrayOverrideRow* row = TblValueStringOverrides(); row->valueId != 0; ++row) {
    uint64_t raw = ItemUnmapValue(ctx, source, row->valueId);
    if (static_cast<int16_t>(raw) != static_cast<int16_t>(tray)) continue;
    bool holds;
    if (TblIsSwitchOn(ctx, kSwitchSettingsLock, nullptr) && ItemIsTrayLocked(ctx))
      holds = ItemGetRaw(ctx, kItemLockSmallPaperTray, nullptr) != 0;
    else
      holds = ItemGetRaw(ctx, row->conditionItem, nullptr) != 0;
    if (holds) return true;
  }
  return false;
}

}  // namespace

const TrayRangeRow* TblTrayPaperRanges(void) { return kRows; }
int TblIsTraySubstituted(DrvContext* ctx, int32_t tray) { return trayIsSubstituted(ctx, tray) ? 1 : 0; }
const PaperTrayTableRow* TblPaperTrayTables(void) { return kModelTables; }

const TrayRangeRow* TblSelectTrayRange(DrvContext* ctx, const TrayRangeRow* table, int32_t tray,
                                       int32_t orientation, WORD platform) {
  if (!table) table = kRows;
  const TrayRangeRow* found = table;
  for (; found->tray != 0; ++found)
    if (matches(found, tray, orientation, platform)) break;
  if (found->tray == 0) return nullptr;
  if (!TblHasFeature15() || !trayIsSubstituted(ctx, tray)) return found;
  for (const TrayRangeRow* next = found + 1; next->tray != 0; ++next)
    if (matches(next, tray, orientation, platform)) return next;
  return nullptr;
}
