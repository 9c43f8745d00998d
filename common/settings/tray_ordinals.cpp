// The tray ordinal table.
#include "settings/tray_ordinals.h"

#include <iterator>

namespace {

// Generated from tools/tables/tray_ordinals.txt by tools/gen_lookups; the
// lookups take a value id's first row.
const TrayOrdinalRow kRows[] = {
#include "settings/tray_ordinals.inc"
};
static_assert(std::size(kRows) == kTrayOrdinalRows + 1);

}  // namespace

const TrayOrdinalRow* TblTrayOrdinals(void) { return kRows; }
