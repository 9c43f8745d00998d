// The custom paper typed in inches through the sheet, on a queue of the full
// sample: choosing "Custom Paper Size" on the paper page binds the free-size
// input dialog to the paper's own settings, a size typed there in
// hundredths of an inch reaches the output DEVMODE exactly, and a size past
// the tray's range becomes the range's end when the edit loses the focus.
#include <gtest/gtest.h>

#include <string>

#include "zeltctl_run.h"
#include "zplat/zplat.h"

using zelt::test::run;

namespace {

class ZeltctlInchInput : public ::testing::Test {
 protected:
  void SetUp() override {
    auto added = run("printer add Full --replace --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    ASSERT_EQ(added.code, 0) << added.out;
    out = zplat::rootDir() + "/inch.dm";
  }
  // What `devmode show` prints for `name` after its column of spaces ("" when it is missing).
  std::string value(const std::string& name) {
    const std::string shown = run("devmode show " + out + " " + name).out;
    const size_t at = shown.find(" " + name + " ");
    if (at == std::string::npos) return "";
    const size_t from = shown.find_first_not_of(' ', at + name.size() + 1);
    return shown.substr(from, shown.find('\n', from) - from);
  }
  std::string out;
};

// The dialog's script after the paper page's choice: the sheet shows
// lengths in inches, and the dialog is the paper's (wdmInputFreeSizeType 1).
const std::string kChooseCustom = "page 1002 choose 2017 'Custom Paper Size' dialog 1041 ";

TEST_F(ZeltctlInchInput, ATypedInchSizeReachesTheDevmodeExactly) {
  auto r = run("sheet Full --set rdmDspUnit=1 -o " + out + " " + kChooseCustom + "type 2682 11 type 2689 8.5 list ok ok");
  ASSERT_EQ(r.code, 0) << r.out;
  // The choice ran the custom paper's transacts: the dialog edits the paper.
  EXPECT_NE(r.out.find("changed: wdmInputFreeSizeType 0 -> 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2689  ZLD_IDC_FREE_EDIT_WIDTH1             rdmPaperFreeSizeWidth"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("changed: rdmPaperINCHWidth 0 -> 850"), std::string::npos) << r.out;
  // No size of the fresh queue names a tray: the source stays as it was.
  EXPECT_EQ(r.out.find("changed: dmDefaultSource"), std::string::npos) << r.out;
  EXPECT_EQ(value("dmPaperSize"), "CUSTOM (256)");
  EXPECT_EQ(value("dmPaperWidth"), "2159 (0.1 mm)");
  EXPECT_EQ(value("dmPaperLength"), "2794 (0.1 mm)");
  EXPECT_EQ(value("rdmPaperINCHWidth"), "850");
  EXPECT_EQ(value("rdmPaperINCHLength"), "1100");
}

// The manual tray lies landscape (orientation 1): 3.55-12.00 in wide, up to
// 23.62 in long. A width past either end, typed and left, shows that end;
// below it, the feature's own minimum (4250 dots) shows as 3.55 in first.
TEST_F(ZeltctlInchInput, AWidthPastTheTrayRangeBecomesItsEndOnLeavingTheEdit) {
  struct Case {
    const char* typed;
    const char* shown;
    const char* inches;
    const char* tenthMm;
  } cases[] = {{"15", "\"12.00\"", "1200", "3048 (0.1 mm)"}, {"3", "\"3.55\"", "355", "902 (0.1 mm)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Typing into the length edit again takes the focus from the width.
    auto r = run("sheet Full --set rdmDspUnit=1 --set rdmPaperFreeSizeTray=4 -o " + out + " " + kChooseCustom +
                 "type 2682 20 type 2689 " + c.typed + " type 2682 20 list ok ok");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("2689  ZLD_IDC_FREE_EDIT_WIDTH1             rdmPaperFreeSizeWidth        kind 63  Edit  "
                         "           shown enabled  " +
                         std::string(c.shown)),
              std::string::npos)
        << r.out;
    EXPECT_EQ(value("rdmPaperINCHWidth"), c.inches);
    EXPECT_EQ(value("dmPaperWidth"), c.tenthMm);
    EXPECT_EQ(value("dmPaperLength"), "5080 (0.1 mm)");
    // The custom paper feeds from the tray stored with it.
    EXPECT_EQ(value("dmDefaultSource"), "MANUAL (4)");
  }
}

}  // namespace
