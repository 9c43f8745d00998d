// Stand-in for the job type's computed items until the module lands: it
// answers 1446 from the copies and the separation-sheet cycle.
#include "features/fm_hooks.h"
#include "settings/item.h"

namespace {
constexpr WORD kItemCopies = 12;                // dmCopies
constexpr WORD kItemSeparationSheetCycle = 411;  // rdmSeparationSheetCycle
}  // namespace

uint32_t FmJobJudgeHookItem(DrvContext* ctx, WORD id) {
  if (id != 1446) return 0;
  const int32_t copies = static_cast<int32_t>(ItemGetRaw(ctx, kItemCopies, nullptr));
  const int32_t cycle = static_cast<int32_t>(ItemGetRaw(ctx, kItemSeparationSheetCycle, nullptr));
  return copies < cycle ? 1 : 0;
}
