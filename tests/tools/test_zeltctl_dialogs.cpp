// zeltctl sheet's `dialog ID` on a queue of the full sample: the driver
// opens its own dialog over the shown page through its sub-dialog runner,
// the script's actions go to the dialog, `ok` and `cancel` end it, and what
// its close kept or rolled back is printed; requests that name no dialog
// stop the script.
#include <gtest/gtest.h>

#include <string>

#include "zeltctl_run.h"
#include "zplat/zplat.h"

using zelt::test::run;

namespace {

class ZeltctlDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    auto added = run("printer add Full --replace --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    ASSERT_EQ(added.code, 0) << added.out;
  }
};

// The text after the first occurrence of `mark` ("" when it is missing).
std::string after(const std::string& out, const std::string& mark) {
  const size_t at = out.find(mark);
  return at == std::string::npos ? "" : out.substr(at + mark.size());
}

TEST_F(ZeltctlDialogs, ADialogOpensOverThePageAndItsCancelRollsBackWhatItMoved) {
  // Opening the custom-size dialog loads slot 0 (none stored: 0 x 0, shown
  // at the tray's smallest) into the dialog's settings; its Cancel puts the
  // sheet's values back, which only the runner's snapshot does.
  auto r = run("sheet Full dialog 1017 list cancel cancel");
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string opened = after(r.out, "dialog 1017 \"Custom Paper Size\" open\n");
  ASSERT_FALSE(opened.empty()) << r.out;
  EXPECT_NE(opened.find("  changed: wdmFreeSizeLength 14031 -> 6992"), std::string::npos) << r.out;
  // The actions act on the dialog: its controls, with the page's symbols.
  EXPECT_NE(opened.find("2364  ZLD_IDC_FREESIZE_CHOICE_ENTRY"), std::string::npos) << r.out;
  const std::string closed = after(r.out, "dialog 1017 closed\n");
  EXPECT_NE(closed.find("  changed: wdmFreeSizeLength 6992 -> 14031"), std::string::npos) << r.out;
  EXPECT_NE(closed.find("result: 2 (IDCANCEL)"), std::string::npos) << r.out;

  // OK keeps them: the slot's values stay. A dialog opens over another.
  auto kept = run("sheet Full dialog 1017 dialog 1013 cancel ok cancel");
  ASSERT_EQ(kept.code, 0) << kept.out;
  EXPECT_NE(kept.out.find("dialog 1013 \"Units\" open\ndialog 1013 closed\ndialog 1017 closed\n"), std::string::npos)
      << kept.out;
  EXPECT_EQ(after(kept.out, "dialog 1017 closed\n").find("wdmFreeSize"), std::string::npos) << kept.out;
}

// The line of `sizes` for slot `n`.
std::string slotLine(const std::string& sizes, int n) {
  const std::string mark = "slot " + std::to_string(n) + " ";
  const size_t at = sizes.find(mark);
  return at == std::string::npos ? "" : sizes.substr(at, sizes.find('\n', at) - at);
}

TEST_F(ZeltctlDialogs, TheCustomSizeDialogStoresItsSlotsAtOkOnly) {
  const std::string fresh = run("sizes Full").out;
  ASSERT_NE(slotLine(fresh, 4).find("width 0 (0.0 mm) length 0 (0.0 mm)"), std::string::npos) << fresh;

  // Cancel: the ini keeps the slots, and the dialog opened again in the
  // same sheet shows the slot as it was (the cache is reloaded).
  auto cancelled = run("sheet Full dialog 1017 choose 2364 '#4' type 2220 200 type 2224 150 cancel "
                       "dialog 1017 choose 2364 '#4' list cancel cancel");
  ASSERT_EQ(cancelled.code, 0) << cancelled.out;
  const std::string reopened = after(after(cancelled.out, "dialog 1017 closed\n"), "dialog 1017 \"Custom Paper Size\" open");
  EXPECT_NE(reopened.find("2220  ZLD_wdmFreeSizeLength                wdmFreeSizeLength            kind 63  Edit  "
                          "           shown enabled  \"0.0\""),
            std::string::npos)
      << cancelled.out;
  EXPECT_EQ(run("sizes Full").out, fresh);

  // OK: slot 4 is stored as typed (millimetres, in 1200-dpi dots), the
  // slots nobody chose keep their values.
  auto stored = run("sheet Full dialog 1017 choose 2364 '#4' type 2220 200 type 2224 150 ok cancel");
  ASSERT_EQ(stored.code, 0) << stored.out;
  const std::string sizes = run("sizes Full").out;
  EXPECT_EQ(slotLine(sizes, 4), "slot 4 \"(150.0 x 200.0 mm)\": width 7086 (150.0 mm) length 9448 (200.0 mm) tray 0 "
                                "orientation 0")
      << sizes;
  for (int n : {1, 2, 3, 5, 6, 7, 8, 9}) EXPECT_EQ(slotLine(sizes, n), slotLine(fresh, n)) << n;

  // The defaults button puts all ten back, slot 4 with them.
  ASSERT_EQ(run("sheet Full dialog 1017 click 2227 ok cancel").code, 0);
  const std::string defaults = run("sizes Full").out;
  for (int n = 0; n < 10; ++n)
    EXPECT_NE(slotLine(defaults, n).find("\"Custom size " + std::to_string(n + 1) +
                                         "(210.0 x 297.0 mm)\": width 9921 (210.0 mm) length 14031 (297.0 mm) tray 4"),
              std::string::npos)
        << defaults;
}

TEST_F(ZeltctlDialogs, RequestsThatNameNoDialogStopTheScript) {
  const zelt::test::Case cases[] = {
      {"sheet Full dialog 1002 cancel", 1, "'dialog 1002' cannot run: page 1002 is no dialog of the page table"},
      {"sheet Full dialog 4001 cancel", 1, "'dialog 4001' cannot run: page 4001 is no dialog"},
      {"sheet Full dialog 9999 cancel", 1, "'dialog 9999' cannot run: the driver's page table has no page 9999"},
      {"sheet Full dialog 1017 dialog 1017 cancel cancel", 1, "dialog 1017 is the one on top"},
      {"sheet Full dialog 1017 dialog 1013 dialog 1017 cancel cancel cancel", 1, "dialog 1017 is open already"},
      {"sheet Full dialog 1017 apply cancel cancel", 1, "'apply' cannot run: dialog 1017 is no property sheet"},
      {"sheet Full dialog", 2, "dialog needs a dialog id"},
      {"sheet Full dialog 0", 2, "dialog needs a dialog id"},
  };
  zelt::test::expectCases(cases);
}

}  // namespace
