// zeltctl sheet on an installed queue of the full sample: a page the model
// hides is left out of the sheet and comes back when the caller's DEVMODE
// lifts the rule; a setting changed in --devmode reaches -o after ok; the
// device sheet's OK keeps what the store shows, and a non-administrator's
// says it stored nothing; page 1002 drawn with each
// visible control at its template rectangle.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "zeltctl_run.h"
#include "sample_orientation_row.h"
#include "zplat/zplat.h"

using zelt::test::fileText;
using zelt::test::run;

namespace {

// The full sample with one more rule: the print-quality page is hidden
// while one copy is asked for.
const char* kHidingRule = R"(
*OpenUI *ZLD_IDD_PRINTQUALITY: Boolean
*DefaultZLD_IDD_PRINTQUALITY: True
*CloseUI: *ZLD_IDD_PRINTQUALITY
*Judge 900=QualityPageOff: ZLD_dmCopies == 1
*Exclusive: {
 { ZLD_IDD_PRINTQUALITY QualityPageOff NULL NULL NULL NULL NULL NULL }
}
)";

constexpr size_t kCopiesAt = 86, kFieldsAt = 72;  // offsetof(DEVMODEW, dmCopies), dmFields
constexpr unsigned char kDmCopiesBit = 0x01;      // DM_COPIES (0x100) in dmFields' second byte

class ZeltctlSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    root = zplat::rootDir();
    const std::string model = root + "/zelt-hiding.zmd";
    std::ofstream(model, std::ios::binary) << fileText(std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd") << kHidingRule;
    auto added = run("printer add Hiding --replace --model " + model);
    ASSERT_EQ(added.code, 0) << added.out;
    // Tray 1 reports A4, so the scripts may choose it for the A4 default.
    ASSERT_EQ(run("--as admin:admin store set Hiding --printer-sheet rdmTray1Paper=9").code, 0);
  }
  // The first line of `sheet ... list`: the sheet's pages.
  static std::string pagesLine(const std::string& out) {
    const size_t at = out.find("pages:");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
  }
  std::string root;
};

TEST_F(ZeltctlSheet, AHiddenPageIsLeftOutAndADevmodeSettingReachesTheOutput) {
  auto plain = run("sheet Hiding list cancel");
  ASSERT_EQ(plain.code, 0) << plain.out;
  const std::string pages = pagesLine(plain.out);
  EXPECT_NE(pages.find(" 1001"), std::string::npos) << pages;
  EXPECT_EQ(pages.find(" 1006"), std::string::npos) << pages;  // hidden: one copy
  EXPECT_NE(plain.out.find("output DEVMODE: unwritten"), std::string::npos) << plain.out;

  // The application asks for three copies.
  const std::string in = root + "/three.devmode", out = root + "/out.devmode";
  ASSERT_EQ(run("devmode default Hiding -o " + root + "/default.devmode").code, 0);
  std::string dm = fileText(root + "/default.devmode");
  ASSERT_EQ(dm.size(), 1236u);
  dm[kCopiesAt] = 3;
  dm[kCopiesAt + 1] = 0;
  dm[kFieldsAt + 1] = static_cast<char>(dm[kFieldsAt + 1] | kDmCopiesBit);
  std::ofstream(in, std::ios::binary) << dm;

  auto sheet = run("sheet Hiding --devmode " + in + " -o " + out + " list ok");
  ASSERT_EQ(sheet.code, 0) << sheet.out;
  EXPECT_NE(pagesLine(sheet.out).find(" 1006"), std::string::npos) << pagesLine(sheet.out);
  EXPECT_NE(sheet.out.find("result: 1 (IDOK)"), std::string::npos) << sheet.out;
  EXPECT_EQ(fileText(out).size(), 1236u);
  auto shown = run("devmode show " + out + " dmCopies");
  ASSERT_EQ(shown.code, 0) << shown.out;
  EXPECT_NE(shown.out.find("dmCopies           3"), std::string::npos) << shown.out;
}

TEST_F(ZeltctlSheet, TheDeviceSheetsOkKeepsWhatTheStoreShows) {
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  auto set = run("store set Hiding --printer-sheet rdmPrinterMemory=8192");
  ASSERT_EQ(set.code, 0) << set.out;
  auto before = run("store show Hiding");
  ASSERT_EQ(before.code, 0) << before.out;
  EXPECT_NE(before.out.find("rdmPrinterMemory = 8192"), std::string::npos) << before.out;
  auto sheet = run("sheet Hiding --device page 4019 ok");
  ASSERT_EQ(sheet.code, 0) << sheet.out;
  EXPECT_NE(sheet.out.find("result: TRUE"), std::string::npos) << sheet.out;
  auto after = run("store show Hiding");
  ASSERT_EQ(after.code, 0) << after.out;
  // An administrator's OK stores the queue's settings whole, so values that
  // were defaults before may now be listed too; none that was shown moves,
  // but for the trays' presence, which the options page's tray list sets
  // from the installed options when it opens.
  size_t line = 0;
  while (line < before.out.size()) {
    const size_t end = before.out.find('\n', line);
    const std::string text = before.out.substr(line, end == std::string::npos ? std::string::npos : end - line + 1);
    if (text.rfind("  rdmTrayField", 0) != 0) { EXPECT_NE(after.out.find(text), std::string::npos) << text; }
    if (end == std::string::npos) break;
    line = end + 1;
  }
}

// A user who may not administer the queue gets a sheet that cannot store:
// its OK still answers TRUE, so the result must say that nothing was stored,
// and the store must show what it showed before.
TEST_F(ZeltctlSheet, ANonAdministratorsDeviceSheetOkSaysNothingWasStored) {
  ASSERT_EQ(run("machine set isAdmin=0").code, 0);
  auto before = run("store show Hiding");
  ASSERT_EQ(before.code, 0) << before.out;
  auto sheet = run("sheet Hiding --device page 4019 click 2985 ok");
  ASSERT_EQ(sheet.code, 0) << sheet.out;
  EXPECT_NE(sheet.out.find("result: TRUE (nothing stored: the user may not administer Hiding)\n"), std::string::npos)
      << sheet.out;
  EXPECT_NE(sheet.out.find("printer data: unchanged\n"), std::string::npos) << sheet.out;
  auto after = run("store show Hiding");
  ASSERT_EQ(after.code, 0) << after.out;
  EXPECT_EQ(after.out, before.out);
}

// Pixels from dialog units by the window system's fixed base (6 across and
// 13 down per 4 x 8 units), rounded as MulDiv rounds.
int pixelsX(int units) { return (units * 6 + 2) / 4; }
int pixelsY(int units) { return (units * 13 + 4) / 8; }

TEST_F(ZeltctlSheet, Page1002IsDrawnWithEachVisibleControlAtItsTemplateRectangle) {
  const std::string svg = root + "/basic.svg";
  auto r = run("sheet Hiding page 1002 render 1002 " + svg + " cancel");
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string drawn = fileText(svg);
  ASSERT_FALSE(drawn.empty());

  // The template of page 1002 as the language library holds it.
  const std::string rc = fileText(std::string(ZELT_RESOURCES_DIR) + "/zelt-pages.rc");
  const size_t begin = rc.find("\n1002 DIALOGEX");
  ASSERT_NE(begin, std::string::npos);
  const size_t end = rc.find("\nEND", begin);
  std::istringstream lines(rc.substr(begin, end - begin));
  const std::regex control(R"(^\s*CONTROL\s+(?:"[^"]*"|\d+)\s*,\s*(\d+)\s*,\s*"[^"]*"\s*,\s*([^,]*),\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))");
  int checked = 0;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, control)) continue;
    const std::string id = m[1];
    // Each shown control is a group of its own, its rectangle in the
    // page's client area beside its kind.
    const size_t g = drawn.find("<g id=\"c" + id + "\"");
    ASSERT_NE(g, std::string::npos) << "control " << id << " is not drawn";
    const std::string shape = drawn.substr(g, drawn.find("</g>", g) - g);
    const int x = pixelsX(std::stoi(m[3])), y = pixelsY(std::stoi(m[4]));
    const int cx = pixelsX(std::stoi(m[5])), cy = pixelsY(std::stoi(m[6]));
    const std::string want = "data-box=\"" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(cx) +
                             " " + std::to_string(cy) + "\"";
    EXPECT_NE(shape.find(want), std::string::npos) << "control " << id << ": " << shape << "\nwanted " << want;
    if (shape.find("class=\"check\"") != std::string::npos) {
      // A check box is drawn as its 13-pixel box at the rectangle's left
      // edge, inside its height.
      std::smatch box;
      ASSERT_TRUE(std::regex_search(shape, box, std::regex(R"re(<rect x="(\d+)" y="(\d+)" width="13" height="13")re")))
          << shape;
      EXPECT_EQ(std::stoi(box[1]), x) << shape;
      EXPECT_GE(std::stoi(box[2]), y) << shape;
      EXPECT_LE(std::stoi(box[2]) + 13, y + cy) << shape;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 54);  // every control of the page is shown on a fresh queue
}


// The full sample with one more alert on a choice: turning the paper to
// landscape asks OK or Cancel; OK's action turns collation on, Cancel's
// turns colour off.
const char* kTurnAlert = R"(
*Judge 901=TurnedLandscape: ZLD_dmOrientation == DMORIENTATION_2
*Judge 902=AnyCopies: ZLD_dmCopies >= 0
*Action 901=CollateOnOk: { { ZLD_dmCollate DMCOLLATE_1 } }
*Action 902=MonoOnCancel: { { ZLD_dmColor DMCOLOR_1 } }
*Transact 901=TurnKept: { { AnyCopies CollateOnOk } }
*Transact 902=TurnRefused: { { AnyCopies MonoOnCancel } }
*AlertAction 901=TurnAnswers: { { IDOKBUTTON TurnKept NULL NULL } { IDCANCELBUTTON TurnRefused NULL NULL } }
*Alert 901=TurnWarnings: {
 { TurnedLandscape ZLD_LockPaperSizeFreeMessage MB_ICONQUESTION MB_OKCANCEL AlertProperty TurnAnswers }
}
*Exclusive: {
 { ZLD_dmOrientation NULL NULL NULL TurnWarnings PreviewFollowsOrientation NULL NULL }
}
)";

TEST_F(ZeltctlSheet, AChoicesPromptAnsweredOkKeepsTheValueAndCancelTakesItBack) {
  const std::string model = root + "/zelt-turn.zmd";
  std::ofstream(model, std::ios::binary) << zelt::test::withOwnOrientationRow(fileText(std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd"))
                                          << kTurnAlert;
  ASSERT_EQ(run("printer add Turn --replace --model " + model).code, 0);
  const std::string prompt =
      "message box \"Turn\": The administrator has locked the paper size: a custom size cannot be chosen. [OK Cancel]";
  struct {
    const char* answer;  // "" when the script gives none
    const char* shown;   // how the prompt was answered
    bool kept;
    const char* action;  // what the answer's action moved
  } cases[] = {
      {"ok", "-> ok (answered)", true, "  changed: dmCollate DMCOLLATE_0 -> DMCOLLATE_1\n"},
      {"cancel", "-> cancel (answered)", false, "  changed: dmColor DMCOLOR_2 -> MONO (1)\n"},
      // No answer scripted: the box takes its default button (OK) and the
      // run goes on.
      {"", "-> ok (default)", true, "  changed: dmCollate DMCOLLATE_0 -> DMCOLLATE_1\n"},
  };
  for (const auto& c : cases) {
    const std::string answer = *c.answer ? std::string("answer ") + c.answer + " " : "";
    auto r = run("sheet Turn page 1002 " + answer + "choose 3318 'Landscape' list ok");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(prompt + " " + c.shown + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("message box", r.out.find("message box") + 1), std::string::npos) << "one prompt only\n" << r.out;
    EXPECT_EQ(r.out.find("  changed: dmOrientation PORTRAIT (1) -> LANDSCAPE (2)\n") != std::string::npos, c.kept)
        << r.out;
    EXPECT_NE(r.out.find(c.action), std::string::npos) << r.out;
    // The combo shows what the setting holds.
    const std::string shown = c.kept ? "selection 1 \"Landscape\"" : "selection 0 \"Portrait\"";
    const size_t combo = r.out.find("\n     3318 ");
    ASSERT_NE(combo, std::string::npos) << r.out;
    EXPECT_NE(r.out.substr(combo, r.out.find('\n', combo + 1) - combo).find(shown), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("result: 1 (IDOK)"), std::string::npos) << r.out;
  }
}


// An action that cannot do what it says is named with the reason, nothing
// after it runs, the sheet ends cancelled and -o keeps what it held; an
// answer no box used fails the run as well.
TEST_F(ZeltctlSheet, AFailedActionStopsTheRunAndLeavesTheOutputAsItWas) {
  const std::string out = root + "/kept.devmode";
  struct {
    const char* script;
    const char* said;
    bool cancelled;  // the run stopped before OK
  } cases[] = {
      {"page 1002 choose 3318 Sideways choose 2007 'Tray 1' ok",
       "'choose 3318 Sideways' cannot run: control 3318 has no item 'Sideways'; its items are 'Portrait', "
       "'Landscape'",
       true},
      {"page 1002 click 9999 choose 2007 'Tray 1' ok", "'click 9999' cannot run: no control 9999 on page 1002", true},
      {"page 1002 choose 3318 '#2' choose 2007 'Tray 1' ok",
       "'choose 3318 #2' cannot run: control 3318 has no item #2; it has 2 items", true},
      {"page 9999 choose 2007 'Tray 1' ok", "'page 9999' cannot run: the sheet has no page 9999; its pages are 1001 ",
       true},
      {"page 1002 type 3318 Landscape choose 2007 'Tray 1' ok",
       "'type 3318 Landscape' cannot run: control 3318 on page 1002 is a drop-down list: choose one of its items "
       "('Portrait', 'Landscape')",
       true},
      {"page 1002 answer yes choose 2007 'Tray 1' ok", "'answer yes' was not used: no message box asked", false},
  };
  for (const auto& c : cases) {
    std::ofstream(out, std::ios::binary) << "as it was";
    const auto r = run("sheet Hiding -o " + out + " " + c.script);
    EXPECT_EQ(r.code, 1) << c.script << "\n" << r.out;
    EXPECT_NE(r.out.find("zeltctl: " + std::string(c.said)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(" + out + " left as it was)"), std::string::npos) << r.out;
    EXPECT_EQ(fileText(out), "as it was") << c.script;
    EXPECT_EQ(r.out.find("changed: dmDefaultSource") == std::string::npos, c.cancelled) << r.out;
    EXPECT_NE(r.out.find(c.cancelled ? "result: 2 (IDCANCEL)" : "result: 1 (IDOK)"), std::string::npos) << r.out;
  }
}

// "#N" chooses the item of index N, as a user's pick of it.
TEST_F(ZeltctlSheet, ChooseByIndexPicksThatItem) {
  auto r = run("sheet Hiding page 1002 choose 3318 '#1' cancel");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("changed: dmOrientation"), std::string::npos) << r.out;
}

// On a landscape sheet, choosing Tray 1 runs the tray's transact, which turns
// the paper back to portrait: the orientation choice is refreshed and shows it.
TEST_F(ZeltctlSheet, AChoicesTransactMovesAnotherSettingAndThePageShowsIt) {
  auto r = run("sheet Hiding page 1002 choose 3318 'Landscape' choose 2007 'Tray 1' list cancel");
  ASSERT_EQ(r.code, 0) << r.out;
  const size_t second = r.out.find("  changed: dmDefaultSource ALL (7) -> TRAY1 (1)\n");
  ASSERT_NE(second, std::string::npos) << r.out;
  // The report of the tray choice (the lines after the first action's
  // "refreshed:" line).
  const size_t from = r.out.rfind("  refreshed:", second);
  ASSERT_NE(from, std::string::npos) << r.out;
  const size_t to = r.out.find("  refreshed:", second);
  ASSERT_NE(to, std::string::npos) << r.out;
  const std::string report = r.out.substr(from + 1, r.out.find('\n', to) - from);
  EXPECT_NE(report.find("  changed: dmOrientation LANDSCAPE (2) -> PORTRAIT (1)\n"), std::string::npos) << report;
  const std::string refreshed = report.substr(report.find("  refreshed:", 1));
  EXPECT_NE(refreshed.find(" 3318"), std::string::npos) << refreshed;
  EXPECT_NE(refreshed.find(" 2007"), std::string::npos) << refreshed;
  const size_t combo = r.out.find("\n     3318 ");
  ASSERT_NE(combo, std::string::npos) << r.out;
  EXPECT_NE(r.out.substr(combo, r.out.find('\n', combo + 1) - combo).find("selection 0 \"Portrait\""),
            std::string::npos)
      << r.out;
}

}  // namespace
