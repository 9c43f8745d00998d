// Whether the printed sheet is landscape. N-up layouts and the booklet-like
// duplex types turn the page on the sheet, so the sheet's orientation is the
// document's own only when neither applies.
#include "model/judge_sheet.h"

#include <cstdint>

#include "model/judge_data.h"

namespace {

constexpr uint16_t kPortrait = 1;
constexpr uint16_t kFirstTurningDuplexType = 17;

uint16_t get16(DrvContext* ctx, JudgeGetter which) { return static_cast<uint16_t>(JudgeCachedGet(ctx, which)); }

// The N-up types whose layouts turn each page a quarter turn on the sheet.
bool nupTurnsSheet(uint16_t type) {
  return (type >= 1 && type <= 18) || type == 129 || type == 130 || (type >= 161 && type <= 164);
}

}  // namespace

int JudgeIsSheetLandscape(DrvContext* ctx) {
  const bool portrait = get16(ctx, kJgOrientation) == kPortrait;
  if (get16(ctx, kJgFuncSelectNup) == 1 && nupTurnsSheet(get16(ctx, kJgNupType))) return portrait ? 1 : 0;
  if (get16(ctx, kJgFuncSelectDuplex) == 1 && get16(ctx, kJgDuplexType) >= kFirstTurningDuplexType)
    return portrait ? 1 : 0;
  return portrait ? 0 : 1;
}
