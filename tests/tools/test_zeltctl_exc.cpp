// zeltctl query, bidi restore and presets rebuild: each library's answer to
// the same question on the full sample, and the command lines they refuse.
#include <gtest/gtest.h>

#include <string>

#include "zeltctl_run.h"

namespace {

using zelt::test::Case;

TEST(ZeltctlExc, QueriesRestoreAndRebuildByLibrary) {
  const Case cases[] = {
      {std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd", 0, "added printer Full"},
      {"query Full extent max", 0, "library: ui\nextent max: 3050 x 6000 (0.1 mm)\n"},
      {"--lib exc query Full extent min", 0, "library: exc\nextent min: 900 x 1480 (0.1 mm)\n"},
      {"query Full copies --lib exc", 0, "copies: 999\n"},
      // The model describes no item for landscape: the exclusion library
      // counts that as excluded, the printer-interface library does not.
      {"--lib exc query Full rules dmOrientation DMORIENTATION_2", 0, "excluded: yes for DMORIENTATION_2"},
      {"query Full rules dmOrientation DMORIENTATION_2", 0, "excluded: no for DMORIENTATION_2"},
      {"--lib exc query Full rules dmOrientation 2", 0, "(value id 2027)"},
      {"query Full rules dmNoSuch", 2, "zeltctl: no setting named 'dmNoSuch'"},
      {"query Full rules dmOrientation NOPE", 2, "zeltctl: no value 'NOPE' of dmOrientation"},
      {"query Full extent middle", 2, "zeltctl: query takes extent min|max"},
      {"query Full copies --current", 2, "zeltctl: --current goes with paper"},
      {"query Full copies --lib nope", 2, "zeltctl: unknown --lib 'nope'"},
      {"fakes add Full bidi", 0, ""},
      // The flag is clear at first: only --now asks the printer.
      {"--lib exc bidi restore Full", 0, "stored flag: clear (printer data)\nresult: 0\nrdmBiDirect: 0\nprinter asked: no\n"},
      {"--lib exc bidi restore Full --now --api", 0, "result: 1\nrdmBiDirect: 1\nprinter asked: yes\napi error: none"},
      {"--lib gr bidi restore Full", 0, "stored flag: set"},
      {"bidi restore Full --now", 2, "zeltctl: --now is the exclusion library's choice (--lib exc)"},
      {"--lib exc presets rebuild Full", 1, "zeltctl: nothing rebuilt"},
      {"presets rebuild", 2, "zeltctl: presets rebuild needs a printer name"},
  };
  zelt::test::expectCases(cases);
}

}  // namespace
