// The static page table and control arrays of the user interface, and the
// fixed re-initialisation lists. The rows come from tools/tables/pages.txt
// through tools/gen_pages (docs/dialog-tables.md).
#include "settings/page_def.h"

namespace {
#include "settings/page_tables.inc"
}  // namespace

const PageDef* PageSharedTable(WORD* count) {
  if (count) *count = static_cast<WORD>(sizeof kPageRows / sizeof kPageRows[0]);
  return kPageRows;
}

// Controls whose choices follow the installed options, the custom sizes and
// the presets; each list ends with page id 0.
const ReinitEntry kReinitTrayChoices[] = {{1001, 2007}, {1002, 2007}, {0, 0}};
const ReinitEntry kReinitPaperSizeChoices[] = {{1001, 2017}, {1001, 2023}, {1002, 2017}, {1002, 2053}, {0, 0}};
const ReinitEntry kReinitOutputChoices[] = {{1001, 2011}, {1002, 2066}, {0, 0}};
const ReinitEntry kReinitEditSamples[] = {{1003, 2085}, {1003, 2087}, {0, 0}};
// The preset lists, choices and name edits, in the order they are refreshed;
// the first two are the preset icon lists.
const ReinitEntry kReinitPresetChoices[] = {{1007, 2139}, {1001, 2001}, {1002, 2036}, {1002, 2388}, {1003, 2078},
                                            {1003, 2389}, {1004, 2095}, {1004, 2390}, {4016, 2921}, {4016, 2924},
                                            {4030, 3112}, {4030, 3113}, {1005, 2109}, {1005, 2391}, {1042, 2713},
                                            {1042, 2733}, {0, 0}};
