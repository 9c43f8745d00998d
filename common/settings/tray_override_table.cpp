// The value substitutions of the paper-source settings: with an optional
// tray unit installed, the tray it replaces is shown (and chosen) under the
// unit's own value identifier.
#include "settings/tray_override_table.h"

namespace {
// clang-format off
const TrayOverrideRow kRows[] = {
    {2, 13774, 10025},  // rdmSourceOptionTypeOption2
    {3, 13624, 10026},  // rdmSourceOptionTypeOption3
    {5, 13625, 10027},  // rdmSourceOptionType13
    {6, 13626, 10028},  // rdmSourceOptionType14
    {0, 0, 0},
};
// clang-format on
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 5);
}  // namespace

const TrayOverrideRow* TblValueStringOverrides(void) { return kRows; }
