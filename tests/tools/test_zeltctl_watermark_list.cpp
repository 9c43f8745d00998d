// The watermark list on the full sample's own edit page (1003), through
// zeltctl's document sheet on an installed queue: its choice lists the
// entries by name, the first five cannot be deleted, a deleted entry takes
// the later ones down and switches watermark printing off, a new text stamp
// is added through the stamp dialog 1022 (a cancelled one adds nothing),
// and a full list of 32 takes no more.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "zeltctl_run.h"
#include "zplat/zplat.h"

using zelt::test::run;

namespace {

// The line `list` prints for control ID and, for a list, the line of its
// items after it.
std::string controlLine(const std::string& out, const std::string& id) {
  const std::string key = "\n     " + id + "  ";
  const size_t at = out.find(key);
  if (at == std::string::npos) return "";
  size_t end = out.find('\n', at + 1);
  if (out.compare(end + 1, 17, "           items:") == 0) end = out.find('\n', end + 1);
  return out.substr(at + 1, end - at - 1);
}

std::string stored(const std::string& shown) {
  const size_t at = shown.find("\nwatermarks: ");
  return at == std::string::npos ? "" : shown.substr(at + 1, shown.find('\n', at + 1) - at - 1);
}

class ZeltctlWatermarkList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run("machine set isAdmin=1").code, 0);
    auto installed = run("printer install Full --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    ASSERT_EQ(installed.code, 0) << installed.out;
    // The five default entries, then three of the user's.
    for (int n = 5; n < 8; ++n) addEntry(n);
    ASSERT_EQ(stored(run("store show Full").out), "watermarks: 8");
  }
  static void addEntry(int n) {
    const std::string i = std::to_string(n);
    auto r = run("store set Full --watermark " + i + " wdmWmChar=W" + i + " wdmWmCharName=Name" + i + " rdmWmKind=1");
    ASSERT_EQ(r.code, 0) << r.out;
  }
  static std::string sheet(const std::string& actions) {
    auto r = run("sheet Full page 1003 " + actions);
    EXPECT_EQ(r.code, 0) << actions << "\n" << r.out;
    return r.out;
  }
};

constexpr const char* kFive = "'Confidential', 'Draft', 'Copy', 'Urgent', 'Sample'";

TEST_F(ZeltctlWatermarkList, DeleteKeepsTheFirstFiveAndMovesTheRestDown) {
  // The fixed entries: the delete button is disabled on them, enabled past.
  std::string out = sheet("choose 2089 '#4' list choose 2089 '#5' list cancel");
  const size_t second = out.find("  page 1003", out.find("  page 1003") + 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_NE(controlLine(out.substr(0, second), "2406").find("shown disabled"), std::string::npos) << out;
  EXPECT_NE(controlLine(out.substr(second), "2406").find("shown enabled"), std::string::npos) << out;

  struct Case {
    std::string pick;
    std::string selected;  // 2089's line after the delete
    std::string items;
    std::string count;
  };
  const Case cases[] = {
      // The last of eight: the first entry is selected.
      {"'#7'", "selection 0 \"Confidential\" data 0",
       std::string(kFive) + ", 'Name5', 'Name6'", "watermarks: 7"},
      // Entry 5 of eight: position 5 now holds the former entry 6.
      {"'#5'", "selection 5 \"Name6\" data 5", std::string(kFive) + ", 'Name6', 'Name7'", "watermarks: 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    if (stored(run("store show Full").out) != "watermarks: 8") addEntry(7);
    out = sheet("click 2088 choose 2089 " + c.pick + " answer ok click 2406 list ok");
    EXPECT_NE(out.find("message box \"Full\": Delete the selected watermark? An overlay's file stays where it is. "
                       "[OK Cancel] -> ok (answered)"),
              std::string::npos)
        << out;
    // Watermark printing goes off with the entry.
    EXPECT_NE(out.find("  changed: rdmFuncSelectWaterMark 1 -> 0\n"), std::string::npos) << out;
    const std::string choice = controlLine(out, "2089");
    EXPECT_NE(choice.find(c.selected), std::string::npos) << choice;
    EXPECT_NE(choice.find("\n           items: " + c.items), std::string::npos) << choice;
    EXPECT_EQ(choice.back(), c.items.back()) << choice;
    EXPECT_NE(controlLine(out, "2088").find("check 0"), std::string::npos) << out;
    EXPECT_EQ(stored(run("store show Full").out), c.count);
  }
}

TEST_F(ZeltctlWatermarkList, ANewTextStampIsAddedOnlyWhenConfirmedAndStopsAtThirtyTwo) {
  // Cancelled: nothing is added.
  std::string out = sheet("click 2091 type 2310 Mine type 2312 MINE cancel list ok");
  EXPECT_NE(out.find("dialog 1022 closed\n"), std::string::npos) << out;
  EXPECT_EQ(stored(run("store show Full").out), "watermarks: 8");
  EXPECT_EQ(controlLine(out, "2089").substr(controlLine(out, "2089").size() - 9), ", 'Name7'") << out;

  // Confirmed: appended, selected and stored with its text.
  out = sheet("click 2091 type 2310 Mine type 2312 MINE ok list ok");
  EXPECT_NE(controlLine(out, "2089").find("selection 8 \"Mine\" data 8"), std::string::npos) << out;
  EXPECT_EQ(stored(run("store show Full").out), "watermarks: 9");
  out = sheet("choose 2089 '#8' click 2090 list cancel cancel");
  EXPECT_NE(controlLine(out, "2312").find("\"MINE\""), std::string::npos) << out;

  // With 31 a new entry can still be added; with 32 the three new
  // controls are disabled.
  for (int n = 9; n < 31; ++n) addEntry(n);
  out = sheet("list click 2091 type 2310 Last ok list ok");
  const size_t second = out.find("  page 1003", out.find("  page 1003") + 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_NE(controlLine(out.substr(0, second), "2091").find("shown enabled"), std::string::npos) << out;
  EXPECT_EQ(stored(run("store show Full").out), "watermarks: 32");
  for (const char* id : {"2091", "2092", "2407"})
    EXPECT_NE(controlLine(out.substr(second), id).find("shown disabled"), std::string::npos) << id << "\n" << out;
}

TEST_F(ZeltctlWatermarkList, AnEditedEntryKeepsItsPlaceAndAMissingFaceFallsBack) {
  ASSERT_EQ(run("store set Full --watermark 6 wdmWmFontName=Gone").code, 0);
  // The entry's face is not installed: the text stamp dialog shows the
  // default face; Cancel gives the entry's own back.
  std::string out = sheet("choose 2089 '#6' click 2090 list cancel cancel");
  EXPECT_NE(out.find("dialog \"Edit Text Stamp\""), std::string::npos) << out;
  EXPECT_NE(out.find("  changed: wdmWmFontName \"Gone\" -> \"Arial\"\n"), std::string::npos) << out;
  EXPECT_NE(controlLine(out, "2314").find("selection 0 \"Arial\""), std::string::npos) << out;
  EXPECT_NE(out.find("  changed: wdmWmFontName \"Arial\" -> \"Gone\"\n"), std::string::npos) << out;
  // Renamed: the entry stays at its place.
  out = sheet("choose 2089 '#6' click 2090 type 2310 Renamed ok list ok");
  EXPECT_NE(controlLine(out, "2089").find("selection 6 \"Renamed\" data 6"), std::string::npos) << out;
  const std::string renamed = controlLine(out, "2089");
  EXPECT_EQ(renamed.substr(renamed.size() - 29), ", 'Name5', 'Renamed', 'Name7'") << out;
  EXPECT_EQ(stored(run("store show Full").out), "watermarks: 8");
}

// An image stamp and an overlay are added through the sample's own page:
// the new buttons 2092 and 2407 open their dialogs (1023, 1037), a
// cancelled one adds nothing, a file the dialog cannot take keeps it open,
// a confirmed one is appended, selected and stored with its name and file,
// and editing the entry opens its dialog with its own title and texts.
TEST_F(ZeltctlWatermarkList, AnImageStampAndAnOverlayAreAddedThroughTheirButtons) {
  const std::string c = zplat::rootDir() + "/fs/C/";
  std::string bitmap(54, '\0');
  bitmap[0] = 'B', bitmap[1] = 'M', bitmap[14] = 40;
  std::ofstream(c + "logo.bmp", std::ios::binary) << bitmap;
  std::ofstream(c + "notabitmap.bmp", std::ios::binary) << std::string(54, 'x');
  std::ofstream(c + "form.rpo", std::ios::binary) << "overlay";
  std::ofstream(c + "form.bmp", std::ios::binary) << bitmap;
  struct Case {
    const char* button;
    const char* dialog;
    const char* name;
    const char* file;
    const char* good;
    const char* bad;  // a file the dialog refuses
    const char* title;
  };
  const Case cases[] = {
      {"2092", "1023", "2339", "2341", "C:\\logo.bmp", "C:\\notabitmap.bmp", "Edit Image Stamp"},
      {"2407", "1037", "2584", "2586", "C:\\form.rpo", "C:\\form.bmp", "Edit Overlay"},
  };
  int count = 8;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dialog);
    const std::string open = std::string("click ") + k.button + " type " + k.name + " Added" + k.dialog + " type " +
                             k.file + " ";
    std::string out = sheet(open + "'" + k.good + "' cancel ok");
    EXPECT_NE(out.find(std::string("dialog ") + k.dialog + " closed\n"), std::string::npos) << out;
    EXPECT_EQ(stored(run("store show Full").out), "watermarks: " + std::to_string(count));

    out = sheet(open + "'" + k.bad + "' ok cancel ok");
    EXPECT_NE(out.find(std::string("dialog ") + k.dialog + " stays open\n"), std::string::npos) << out;
    EXPECT_EQ(stored(run("store show Full").out), "watermarks: " + std::to_string(count));

    out = sheet(open + "'" + k.good + "' ok list ok");
    const std::string position = std::to_string(count);
    EXPECT_NE(controlLine(out, "2089").find("selection " + position + " \"Added" + k.dialog + "\" data " + position),
              std::string::npos)
        << out;
    EXPECT_EQ(stored(run("store show Full").out), "watermarks: " + std::to_string(++count));

    out = sheet("choose 2089 '#" + position + "' click 2090 list cancel cancel");
    EXPECT_NE(out.find(std::string("dialog \"") + k.title + "\""), std::string::npos) << out;
    EXPECT_NE(controlLine(out, k.name).find(std::string("\"Added") + k.dialog + "\""), std::string::npos) << out;
    EXPECT_NE(controlLine(out, k.file).find(std::string("\"") + k.good + "\""), std::string::npos) << out;
  }
}

}  // namespace
