// Font substitution on an installed queue, through zeltctl: the device
// sheet opens dialog 1009 from the options page; a printer font other than
// the first gives the face a row, the first one removes it; OK stores
// exactly those rows, a printed job sends them, and Cancel of the dialog or
// of the sheet keeps the stored table.
#include <gtest/gtest.h>

#include <string>

#include "zeltctl_run.h"
#include "zplat/zplat.h"

using zelt::test::run;

namespace {

// The stored substitutions as `store show` prints them.
std::string substitutions(const std::string& shown) {
  const size_t from = shown.find("  rdmFontTableNum");
  const size_t to = shown.find("  rdmDeviceFontNum");
  return from == std::string::npos || to == std::string::npos ? "" : shown.substr(from, to - from);
}

TEST(ZeltctlFonts, TheDeviceSheetsFontDialogStoresItsRowsAndTheJobSendsThem) {
  // The full sample sends its TrueType handling in the job's start, where
  // the substitution table goes.
  const std::string root = zplat::rootDir();
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  auto installed = run("printer install Full --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
  ASSERT_EQ(installed.code, 0) << installed.out;
  // The installation stores the model's pairs; Courier is the first
  // printer font, every face's default.
  const std::string fresh = substitutions(run("store show Full").out);
  ASSERT_EQ(fresh, "  rdmFontTableNum = 3 (font substitutions)\n    1: Arial -> Helvetica\n"
                   "    2: Times New Roman -> Times\n    3: Courier New -> Courier\n");

  // Courier New (entry 1) takes Times (printer font 2): a row of its own;
  // Arial (entry 0) takes Courier: its row goes.
  const std::string choices = " --device page 1011 dialog 1009 choose 2385 '#1' choose 2384 '#2' choose 2385 '#0' "
                              "choose 2384 '#0' ";
  auto cancelled = run("sheet Full" + choices + "cancel ok");
  ASSERT_EQ(cancelled.code, 0) << cancelled.out;
  EXPECT_NE(cancelled.out.find("dialog 1009 closed\n"), std::string::npos) << cancelled.out;
  EXPECT_EQ(substitutions(run("store show Full").out), fresh);
  auto sheetCancelled = run("sheet Full" + choices + "ok cancel");
  ASSERT_EQ(sheetCancelled.code, 0) << sheetCancelled.out;
  EXPECT_NE(sheetCancelled.out.find("result: FALSE (nothing stored)"), std::string::npos) << sheetCancelled.out;
  EXPECT_EQ(substitutions(run("store show Full").out), fresh);

  auto stored = run("sheet Full" + choices + "ok ok");
  ASSERT_EQ(stored.code, 0) << stored.out;
  EXPECT_NE(stored.out.find("changed: rdmFontTableNum 3 -> 2"), std::string::npos) << stored.out;
  EXPECT_NE(stored.out.find("result: TRUE (stored)"), std::string::npos) << stored.out;
  EXPECT_EQ(substitutions(run("store show Full").out),
            "  rdmFontTableNum = 2 (font substitutions)\n    1: Courier New -> Times\n    2: Times New Roman -> Times\n");

  const std::string job = root + "/fonts.zelt";
  auto printed = run("print Full -o " + job + " --set rdmTTFont=2");
  ASSERT_EQ(printed.code, 0) << printed.out;
  auto shown = run("stream show " + job);
  ASSERT_EQ(shown.code, 0) << shown.out;
  EXPECT_NE(shown.out.find("@PJL SET SUBFONTTABLE = \"Courier New+Times/Times New Roman+Times\" "), std::string::npos)
      << shown.out;
}

// The font button shows the TrueType handling: a button's caption is the
// text of each value the rules offer in turn, the last one winning, so it
// reads the sample's last value whatever value is chosen.
TEST(ZeltctlFonts, TheFontButtonReadsTheLastOfferedValue) {
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  auto installed = run("printer install Full --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
  ASSERT_EQ(installed.code, 0) << installed.out;
  // rdmTTFont is 0 ("Use printer fonts"); the caption is the last value's.
  auto shown = run("sheet Full --device page 1011 list cancel");
  ASSERT_EQ(shown.code, 0) << shown.out;
  const size_t at = shown.out.find("\n     3483  ZLD_rdmTTFont ");
  ASSERT_NE(at, std::string::npos) << shown.out;
  const std::string line = shown.out.substr(at + 1, shown.out.find('\n', at + 1) - at - 1);
  EXPECT_NE(line.find("rdmTTFont                    kind 21  Button           shown enabled  \"Download as bitmap\""),
            std::string::npos)
      << line;
}

}  // namespace
