// zeltctl api chapters, profiles and check font: the sub-commands on one
// handle of the full sample, with the chapter limits stored for the queue.
#include <gtest/gtest.h>

#include <string>

#include "zeltctl_run.h"

namespace {

using zelt::test::Case;

TEST(ZeltctlApi, ChapterSubcommandsOnOneHandle) {
  const Case cases[] = {
      {std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd", 0, "added printer Full"},
      // No room stored: every add is refused and the table stays empty.
      {"api chapters Full add:3", 0, "add:3: result 1, io[3] 1 (refused)\n  table: wdmChapterNum 0, wdmChapterMax 0\n"},
      {"store set Full wdmChapterMax=8 wdmChapterTrayMax=2", 0, "stored"},
      {"api chapters Full add:3 add:7 del:0", 0,
       "del:0: result 1, io[1] 0 (deleted)\n  table: wdmChapterNum 1, wdmChapterMax 8\n"
       "  0: page 7, kind 0, tray 1, print side 0\n"},
      {"api chapters Full add:30001 add:4-2 del:0", 0,
       "add:30001: result 1, io[3] 1 (refused)\n  table: wdmChapterNum 0, wdmChapterMax 8\n"
       "add:4-2: result 1, io[3] 1 (refused)\n  table: wdmChapterNum 0, wdmChapterMax 8\n"
       "del:0: result 1, io[1] 1 (not deleted)\n"},
      {"api chapters Full read:0 clear", 0, "read:0: result 1, ini entry: page 0, kind 0, tray 0, print side 0\n"},
      {"api chapters Full add:3-", 2, "zeltctl: unknown operation 'add:3-' (add:F[-L], del:K, clear, read:K)"},
      {"api chapters Full", 2, "zeltctl: api chapters needs a printer name and operations"},
      {"api chapters NoSuchPrinter add:3", 1, "zeltctl: no handle on NoSuchPrinter"},
      // The sample's two shipped profiles, listed when the queue was added.
      {"api profiles Full", 0, "colour-matching profiles: 2\n  0: zelt-office\n  1: zelt-vivid\n"},
      {"machine set 'fonts=4:Arial|1:Courier'", 0, ""},
      {"api check font Arial", 0, "TrueType family installed: 1\n"},
      {"api check font Courier", 0, "TrueType family installed: 0\n"},
      {"api check font arial", 0, "TrueType family installed: 0\n"},
  };
  zelt::test::expectCases(cases);
}

// Capabilities on the sample: the tray ids and their names are parallel
// lists, a pair answer shows its two halves, and the all-capabilities record
// is decoded by offset with the same lists in it.
TEST(ZeltctlApi, CapabilityListsAndTheRecordOnTheSample) {
  const Case cases[] = {
      {std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd", 0, "added printer Full"},
      {"api caps Full 2 3", 0,
       "2: 4 entries\n  [0] 7\n  [1] 1\n  [2] 3\n  [3] 4\n"
       "3: 4 entries\n  [0] \"Auto Tray Select\"\n  [1] \"Tray 1\"\n  [2] \"Tray 3\"\n  [3] \"Bypass Tray\"\n"},
      {"api caps Full 13", 0, "13: 393219050 (pair 3050, 6000)\n"},
      {"api record Full", 0,
       "  12  2: 4 entries\n        [0] 7\n        [1] 1\n        [2] 3\n        [3] 4\n"
       "  24  3: 4 entries\n        [0] \"Auto Tray Select\"\n"},
      {"api record Full", 0, " 160  13: pair 3050, 6000\n"},
      {"api caps Full", 2, "zeltctl: api caps needs at least one capability id"},
  };
  zelt::test::expectCases(cases);
}

}  // namespace
