// Item lists of the settings core: the free-text items and the custom-media
// slots.
#include <iterator>

#include "settings/lookup_tables.h"

namespace {

// 524 rdmCopyProtectChar, 1141 wdmAuthenticationUserName.
const WORD kFreeTextItems[] = {524, 1141, 0};
static_assert(std::size(kFreeTextItems) == 3);

// Slot n: value id 13707 + n, wdmCustomMedia<n>Quot 1537 + n,
// wdmCustomMedia<n>Name 1553 + n, wdmMedia<n>NameCharSet 1569 + n.
constexpr CustomMediaSlotRow slot(WORD n) {
  return {n, WORD(13707 + n), WORD(1537 + n), WORD(1553 + n), WORD(1569 + n)};
}
// clang-format off
const CustomMediaSlotRow kCustomMediaSlots[] = {
    slot(1),  slot(2),  slot(3),  slot(4),  slot(5),  slot(6),  slot(7),  slot(8),
    slot(9),  slot(10), slot(11), slot(12), slot(13), slot(14), slot(15), slot(16),
    {0, 0, 0, 0, 0},
};
// clang-format on
static_assert(std::size(kCustomMediaSlots) == 17);
static_assert(slot(16).valueId == 13723 && slot(16).baseMediaItem == 1553 && slot(16).nameItem == 1569 &&
              slot(16).charsetItem == 1585);

}  // namespace

int ItemIsFreeText(WORD id) {
  if (id == 0) return 0;
  for (const WORD* p = kFreeTextItems; *p != 0; ++p)
    if (*p == id) return 1;
  return 0;
}

const CustomMediaSlotRow* TblCustomMediaSlots(void) { return kCustomMediaSlots; }

const CustomMediaSlotRow* TblFindCustomMediaSlot(WORD valueId) {
  if (valueId == 0) return nullptr;
  for (const CustomMediaSlotRow* row = kCustomMediaSlots; row->slot != 0; ++row)
    if (row->valueId == valueId) return row;
  return nullptr;
}
