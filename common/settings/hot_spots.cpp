// Hot spots of the printer pictures: which tray a click on the paper-source
// or output-tray picture selects.
#include <iterator>

#include "settings/item.h"
#include "settings/lookup_tables.h"

namespace {

constexpr DWORD kReserved = 109;

// clang-format off
const HotSpotRow kSource[] = {
    {kReserved, 145, 60, 164, 69,  0,     4,     0, 0, nullptr},
    {kReserved, 88, 59, 138, 67,   10025, 13774, 0, 0, nullptr},  // rdmSourceOptionTypeOption2
    {kReserved, 88, 68, 138, 76,   10026, 13624, 0, 0, nullptr},  // rdmSourceOptionTypeOption3
    {kReserved, 88, 80, 138, 88,   10027, 13625, 0, 0, nullptr},  // rdmSourceOptionType13
    {kReserved, 88, 89, 138, 97,   10028, 13626, 0, 0, nullptr},  // rdmSourceOptionType14
    {kReserved, 88, 59, 138, 67,   0,     2,     0, 0, nullptr},
    {kReserved, 88, 68, 138, 76,   0,     3,     0, 0, nullptr},
    {kReserved, 88, 80, 138, 88,   10020, 5,     0, 0, nullptr},  // rdmSourceOptionTypeBank
    {kReserved, 88, 89, 138, 97,   10020, 6,     0, 0, nullptr},
    {kReserved, 88, 77, 138, 97,   10019, 5,     0, 0, nullptr},  // rdmSourceOptionTypeLCT2
    {kReserved, 139, 77, 165, 102, 10018, 7,     0, 0, nullptr},  // rdmSourceOptionTypeLCT1
    {0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
};
const HotSpotRow kOutput[] = {
    {kReserved, 87, 25, 124, 34, 0,     25,  0, 0, nullptr},
    {kReserved, 74, 24, 112, 32, 10056, 428, 0, 0, nullptr},  // rdmOutputOptionTypeUpperBin
    {kReserved, 42, 12, 57, 27,  10083, 450, 0, 0, nullptr},  // rdmOutputOption2TypeFin50
    {kReserved, 35, 27, 57, 56,  10083, 429, 0, 0, nullptr},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
};
// clang-format on
static_assert(std::size(kSource) == 12);
static_assert(std::size(kOutput) == 5);

bool conditionsHold(DrvContext* ctx, const HotSpotRow* row) {
  if (row->conditionItem != 0 && ItemGetRaw(ctx, row->conditionItem, nullptr) != 1) return false;
  if (row->condition2Item != 0 &&
      ItemGetRaw(ctx, static_cast<WORD>(row->condition2Item), nullptr) != row->condition2Value)
    return false;
  return true;
}

}  // namespace

const HotSpotRow* TblSourceHotSpots(int /*index*/) { return kSource; }
const HotSpotRow* TblOutputHotSpots(int /*index*/) { return kOutput; }

const HotSpotRow* TblHitHotSpot(DrvContext* ctx, const HotSpotRow* rows, int32_t x, int32_t y) {
  if (!rows) return nullptr;
  for (const HotSpotRow* row = rows; row->value != 0; ++row) {
    if (!conditionsHold(ctx, row)) continue;
    // 64-bit so that a shifted edge cannot wrap.
    int64_t left = row->left, top = row->top, right = row->right, bottom = row->bottom;
    for (const HotSpotShift* s = row->shifts; s && s->item != 0; ++s) {
      if (ItemGetRaw(ctx, s->item, nullptr) != 1) continue;
      left += s->dx;
      right += s->dx;
      top += s->dy;
      bottom += s->dy;
    }
    // A mirrored picture reports negative x; its rectangles run the other way.
    bool inX = x >= 0 ? (x >= left && x < right) : (x >= right && x < left);
    if (inX && y >= top && y < bottom) return row;
  }
  return nullptr;
}
