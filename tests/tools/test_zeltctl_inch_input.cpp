// The custom paper typed in inches through the sheet, on a queue of the full
// sample: choosing "Custom Paper Size" on the paper page binds the free-size
// input dialog to the paper's own settings, a size typed there in
// hundredths of an inch reaches the output DEVMODE exactly, and a size past
// the tray's range becomes the range's end when the edit loses the focus.
#include <gtest/gtest.h>

#include <string>

#include "full_queue.h"
#include "zeltctl_run.h"
#include "zplat/zplat.h"

using zelt::test::run;

namespace {

class ZeltctlInchInput : public zelt::test::FullQueueTest {
 protected:
  void SetUp() override {
    FullQueueTest::SetUp();
    if (HasFatalFailure()) return;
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

// A sheet opened on that DEVMODE shows the size as typed: the dialog is
// bound again to the paper's settings, which the sheet's first binding of
// its pages had replaced after the merge bound them.
TEST_F(ZeltctlInchInput, ASheetOpenedOnTheCustomPaperShowsItsSize) {
  ASSERT_EQ(run("sheet Full --set rdmDspUnit=1 -o " + out + " " + kChooseCustom + "type 2682 11 type 2689 8.5 ok ok").code,
            0);
  const std::string again = zplat::rootDir() + "/again.dm";
  auto r = run("sheet Full --devmode " + out + " -o " + again + " page 1002 dialog 1041 list ok ok");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("2682  ZLD_IDC_FREE_EDIT_LENGTH1            rdmPaperFreeSizeLength       kind 63  Edit  "
                       "           shown enabled  \"11.00\""),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2689  ZLD_IDC_FREE_EDIT_WIDTH1             rdmPaperFreeSizeWidth        kind 63  Edit  "
                       "           shown enabled  \"8.50\""),
            std::string::npos)
      << r.out;
  out = again;
  EXPECT_EQ(value("dmPaperWidth"), "2159 (0.1 mm)");
  EXPECT_EQ(value("rdmPaperINCHWidth"), "850");
}

// The unit dialog's radio pair over the input dialog: millimetres to inches
// and back. The model's default length (the A4 sheet's 297 mm) converts
// exactly both ways; any other length goes through the hundredths of an
// inch shown, and comes back within a tenth of a millimetre.
TEST_F(ZeltctlInchInput, UnitsSwitchedThereAndBackKeepTheDefaultLengthExactly) {
  struct Case {
    const char* typed;      // the length typed first, in millimetres ("" none)
    const char* inch;       // rdmPaperINCHLength after the switch to inches
    const char* inchShown;  // the length edit in inches
    const char* mmShown;    // and back in millimetres
    const char* dots;       // rdmPaperFreeSizeLength at the end
  } cases[] = {{"", "1170", "11.70", "297.0", "14031"}, {"200", "787", "7.87", "199.9", "9444"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The width first: a length typed shorter than the width would be
    // exchanged with it (the sample's longer side first).
    const std::string typed = *c.typed ? std::string("type 2689 150 type 2682 ") + c.typed + " " : "";
    auto r = run("sheet Full -o " + out + " " + kChooseCustom + typed + "dialog 1013 click 3531 ok list dialog 1013 " +
                 "click 3530 ok list ok ok");
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string edit = "2682  ZLD_IDC_FREE_EDIT_LENGTH1            rdmPaperFreeSizeLength       kind 63  Edit  "
                             "           shown enabled  \"";
    const size_t inches = r.out.find(edit + c.inchShown + "\"");
    EXPECT_NE(inches, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("changed: rdmPaperINCHLength 0 -> ") + c.inch), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(edit + c.mmShown + "\"", inches), std::string::npos) << r.out;
    EXPECT_EQ(value("rdmDspUnit"), "0");
    EXPECT_EQ(value("rdmPaperFreeSizeLength"), c.dots);
  }
}

}  // namespace
