// The full sample's defaults ini (models/zelt-full.defaults.ini), which
// printer add puts beside the driver: an installed queue starts with its
// five watermarks, and with a colour-profile list that keeps the two
// shipped profiles and has room for more.
#include <gtest/gtest.h>

#include <string>

#include "zeltctl_run.h"

using zelt::test::run;

namespace {

TEST(ZeltctlDefaults, AnInstalledQueueStartsWithTheDefaultWatermarksAndProfiles) {
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  auto installed = run("printer install Full --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
  ASSERT_EQ(installed.code, 0) << installed.out;
  auto shown = run("store show Full");
  ASSERT_EQ(shown.code, 0) << shown.out;
  EXPECT_NE(shown.out.find("\nwatermarks: 5\n"), std::string::npos) << shown.out;
  // Installation seeds the profile figures from the defaults: without them
  // it wrote a room of 0, and the shipped profiles were no longer listed.
  EXPECT_NE(shown.out.find("colour profiles: 2 of 16 (2 shipped)\n"
                           "  0: \"zelt-office\" C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zelt-office.rcm: ok\n"
                           "  1: \"zelt-vivid\" C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zelt-vivid.rcm: ok\n"),
            std::string::npos)
      << shown.out;

  // The application interface offers them by number and name.
  auto names = run("api caps Full 33");
  ASSERT_EQ(names.code, 0) << names.out;
  EXPECT_NE(names.out.find("33: 6 entries\n  [0] \"\"\n  [1] \"Confidential\"\n  [2] \"Draft\"\n  [3] \"Copy\"\n"
                           "  [4] \"Urgent\"\n  [5] \"Sample\"\n"),
            std::string::npos)
      << names.out;
}

}  // namespace
