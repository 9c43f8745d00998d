// The quality page's user quality sets through zeltctl sheet on a queue of
// the full sample: the set list, the use-set check and the save button sit
// on page 1006, where the colour module serves them; a save through the
// save dialog stores the set its icon names, and painting the list shows
// each set's name without loading a set.
#include <gtest/gtest.h>

#include <string>

#include "full_queue.h"
#include "zeltctl_run.h"
#include "zplat/zplat.h"

using zelt::test::fileText;
using zelt::test::run;

namespace {

class ZeltctlQualitySets : public zelt::test::FullQueueTest {
 protected:
  void SetUp() override {
    FullQueueTest::SetUp();
    if (HasFatalFailure()) return;
    root = zplat::rootDir();
    ini = root + "/fs/C/_zelt/TV76D170.ini";
  }
  // Writes `lines` (CR LF each) at the top of the queue's section of the
  // per-printer ini, as the installation of default sets would.
  void registerSets(const std::string& lines) {
    std::string text = fileText(ini);
    const size_t at = text.find("[Full]\r\n");
    if (at == std::string::npos)
      text += "[Full]\r\n" + lines;
    else
      text.insert(at + 8, lines);
    FILE* f = std::fopen(ini.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  bool exists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
  }
  std::string root, ini;
};

// The page's rows, then set 3 saved through dialog 1033: its icon (the
// fourth) makes the list's setting model value 138 (stored 35), set 3's
// file is the one written, under the name typed in the dialog.
TEST_F(ZeltctlQualitySets, SavingThroughTheSaveDialogStoresTheSetItsIconNames) {
  auto shown = run("sheet Full page 1006 list cancel");
  ASSERT_EQ(shown.code, 0) << shown.out;
  for (const char* row :
       {"2134  ZLD_rdmUserPrintMacro                rdmUserPrintMacro            kind 47  ListBox",
        "2133  ZLD_rdmUseUserMacro                  rdmUseUserMacro              kind 22  Button",
        "2136  ZLD_IDD_PRINTQUALITY                 -                            kind 21  Button           shown "
        "enabled  \"&Save Quality Set...\""})
    EXPECT_NE(shown.out.find(row), std::string::npos) << row << "\n" << shown.out;

  registerSets("QualityList1=C:\\_zelt\\set1.rsq\r\nQualityList3=C:\\_zelt\\set3.rsq\r\n");
  const std::string dm = root + "/quality.dm";
  auto saved =
      run("sheet Full -o " + dm + " page 1006 choose 2134 '#1' click 2136 type 2455 Evening choose 2457 '#3' ok ok");
  ASSERT_EQ(saved.code, 0) << saved.out;
  const size_t icon = saved.out.find("changed: wdmUserSetType WDMUSERSETTYPE_0 -> WDMUSERSETTYPE_3\n");
  const size_t closed = saved.out.find("dialog 1033 closed\n");
  ASSERT_NE(icon, std::string::npos) << saved.out;
  ASSERT_NE(closed, std::string::npos) << saved.out;
  EXPECT_LT(icon, closed);
  EXPECT_NE(saved.out.find("changed: rdmUserPrintMacro RDMUSERPRINTMACRO_33 -> RDMUSERPRINTMACRO_35", closed),
            std::string::npos)
      << saved.out;
  EXPECT_TRUE(exists(root + "/fs/C/_zelt/set3.rsq"));
  // The name typed in the dialog is the set's.
  EXPECT_NE(fileText(ini).find("QualityList3Name=Evening\r\n"), std::string::npos) << fileText(ini);
  auto stored = run("devmode show " + dm + " rdmUserPrintMacro");
  EXPECT_NE(stored.out.find("rdmUserPrintMacro                        35"), std::string::npos) << stored.out;

  // Cancelled, the save dialog saves nothing and leaves the choice.
  std::remove((root + "/fs/C/_zelt/set3.rsq").c_str());
  auto cancelled = run("sheet Full page 1006 choose 2134 '#1' click 2136 choose 2457 '#3' cancel ok");
  ASSERT_EQ(cancelled.code, 0) << cancelled.out;
  EXPECT_EQ(cancelled.out.find("RDMUSERPRINTMACRO_35"), std::string::npos) << cancelled.out;
  EXPECT_FALSE(exists(root + "/fs/C/_zelt/set3.rsq"));
}

// Painting the set list shows the name the ini keeps for each set, and
// loads no set: the sheet reports no changed setting, and the ini and the
// set's file keep their bytes.
TEST_F(ZeltctlQualitySets, PaintingTheListShowsTheNamesAndLoadsNoSet) {
  registerSets("QualityList0=C:\\_zelt\\set0.rsq\r\nQualityList0Name=Vivid\r\n");
  // A set whose loading would move the resolution.
  const std::string set0 = root + "/fs/C/_zelt/set0.rsq";
  FILE* f = std::fopen(set0.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("[us]\r\nrdmDstResolutionW=1\r\n", f);
  std::fclose(f);
  const std::string setBytes = fileText(set0), iniBytes = fileText(ini);

  auto painted = run("sheet Full page 1006 list cancel");
  ASSERT_EQ(painted.code, 0) << painted.out;
  EXPECT_NE(painted.out.find("item 0: 'Vivid'  bitmaps 6137\n           item 1:  bitmaps 6138\n"), std::string::npos)
      << painted.out;
  EXPECT_EQ(painted.out.find("changed:"), std::string::npos) << painted.out;
  EXPECT_EQ(fileText(set0), setBytes);
  EXPECT_EQ(fileText(ini), iniBytes);
}

}  // namespace
