// Resolutions: the resolution codes of the model description in dpi, and
// the settings that follow a resolution change.
#include <iterator>

#include "settings/item.h"
#include "settings/lookup_tables.h"

namespace {

// clang-format off
const ResolutionEntry kRows[] = {
    {6, 200, 200},   {1, 300, 300},   {2, 400, 400},   {3, 600, 600},
    {4, 1200, 1200}, {5, 2400, 2400}, {17, 600, 600},  {18, 600, 600},
    {19, 600, 600},  {33, 150, 150},  {34, 300, 300},  {35, 300, 300},
    {36, 600, 600},  {37, 1200, 1200}, {20, 600, 600}, {21, 600, 600},
    {22, 600, 600},  {23, 600, 600},
    {0, 0, 0},
};
// clang-format on
static_assert(std::size(kRows) == 19);

enum : WORD {
  kItemUseUserMacro = 176,        // rdmUseUserMacro
  kItemBalanceMacro = 178,        // rdmBalanceMacro
  kItemResolutionLocked = 10425,  // rdmLock000InfoBitResolution
};
enum : uint64_t { kMacroLowResolution = 17, kMacroHighResolution = 18 };

}  // namespace

const ResolutionEntry* TblResolutions(void) { return kRows; }

const ResolutionEntry* TblFindResolution(WORD code) {
  if (code == 0) return nullptr;
  for (const ResolutionEntry* row = kRows; row->code != 0; ++row)
    if (row->code == code) return row;
  return nullptr;
}

int TblModelPrintQuality(DrvContext* /*ctx*/) { return 0; }

void ItemSetBalanceMacro(DWORD dpi, DrvContext* ctx) {
  // A locked resolution keeps the administrator's macro; a user macro is the
  // user's own choice.
  if (ItemGetRaw(ctx, kItemResolutionLocked, nullptr) == 1) return;
  if (ItemGetRaw(ctx, kItemUseUserMacro, nullptr) != 0) return;
  bool low = dpi == 200 || dpi == 300 || dpi == 400 || dpi == 600;
  ItemSetRaw(ctx, kItemBalanceMacro, low ? kMacroLowResolution : kMacroHighResolution);
}
