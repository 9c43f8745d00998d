// zeltctl sheet on the full sample, where the rules forbid two-sided
// printing on envelopes: the edit page's duplex check follows the rules
// after an envelope is chosen; OK asks before a sheet returns the pair and
// Yes turns duplex off; a scale typed out of range is taken into range by
// OK and Apply as by leaving the page, and its prompt has its text; a
// DEVMODE with the pair that reaches the graphics library prints the
// default media; the tray and resolution prompts' buttons run their fixes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "zeltctl_run.h"
#include "zplat/zplat.h"

using zelt::test::fileText;
using zelt::test::run;

namespace {

const char* kEnvelope = "choose 2064 'Envelope'";  // the basic page's media choice
const char* kDuplexPrompt =
    "Envelopes, labels and thin paper cannot be printed on both sides. Turn two-sided printing off? [Yes No]";

class SheetRules : public ::testing::Test {
 protected:
  void SetUp() override {
    root = zplat::rootDir();
    auto added = run("printer add Q --replace --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    ASSERT_EQ(added.code, 0) << added.out;
  }
  // The value `devmode show` gives one setting of a written DEVMODE.
  std::string setting(const std::string& file, const std::string& name) {
    auto shown = run("devmode show " + file + " " + name);
    EXPECT_EQ(shown.code, 0) << shown.out;
    const size_t at = shown.out.find(name + " ");
    if (at == std::string::npos) return "";
    const size_t from = shown.out.find_first_not_of(' ', at + name.size());
    return shown.out.substr(from, shown.out.find('\n', from) - from);
  }
  // The listing line of one control.
  static std::string controlLine(const std::string& out, int id) {
    const size_t at = out.rfind("\n     " + std::to_string(id) + " ");
    return at == std::string::npos ? "" : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
  }
  std::string root;
};

TEST_F(SheetRules, TheEditPagesDuplexCheckFollowsTheRulesAfterAnEnvelope) {
  const std::string out = root + "/envelope.dm";
  auto r = run("sheet Q -o " + out + " page 1002 " + kEnvelope + " page 1003 list ok");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(controlLine(r.out, 2086).find("hidden disabled"), std::string::npos) << r.out;
  EXPECT_EQ(setting(out, "rdmMediaType"), "ENVELOPE (276)");
  EXPECT_EQ(setting(out, "rdmFuncSelectDuplex"), "OFF (0)");
  // Before the envelope the check is there to tick.
  auto plain = run("sheet Q page 1003 list cancel");
  EXPECT_NE(controlLine(plain.out, 2086).find("shown enabled"), std::string::npos) << plain.out;
}

// The full sample with the edit page's duplex check bound to no rules, so
// that the pair reaches OK: the sheet's first page carries the duplex alert.
std::string withoutViewRules() {
  std::string text = fileText(std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
  const std::string row =
      " { ZLD_IDC_EDIT_CHOICE_DUPLEX NoDuplexMedia DuplexOn NULL DuplexWarnings DuplexOffWhenBad NULL DuplexLocked }\n";
  const size_t at = text.find(row);
  if (at != std::string::npos) text.erase(at, row.size());
  return text;
}

TEST_F(SheetRules, OkAsksBeforeTheSheetReturnsDuplexOnAnEnvelope) {
  const std::string model = root + "/zelt-open-view.zmd";
  std::ofstream(model, std::ios::binary) << withoutViewRules();
  ASSERT_EQ(run("printer add V --replace --model " + model).code, 0);
  const std::string script = std::string("page 1002 ") + kEnvelope + " page 1003 click 2086 ";

  // Yes: duplex goes off and the sheet stays open on the page for a look;
  // the second OK closes it.
  const std::string out = root + "/yes.dm";
  auto yes = run("sheet V -o " + out + " " + script + "answer yes ok ok");
  ASSERT_EQ(yes.code, 0) << yes.out;
  EXPECT_NE(yes.out.find("message box \"V\": " + std::string(kDuplexPrompt) + " -> yes (answered)"),
            std::string::npos)
      << yes.out;
  EXPECT_EQ(yes.out.find("message box", yes.out.find("message box") + 1), std::string::npos)
      << "asked once\n" << yes.out;
  EXPECT_EQ(setting(out, "rdmMediaType"), "ENVELOPE (276)");
  EXPECT_EQ(setting(out, "rdmFuncSelectDuplex"), "OFF (0)");

  // No: nothing changes and the sheet does not close on the pair.
  const std::string kept = root + "/no.dm";
  std::ofstream(kept, std::ios::binary) << "before";
  auto no = run("sheet V -o " + kept + " " + script + "answer no ok");
  EXPECT_EQ(no.code, 1) << no.out;
  EXPECT_NE(no.out.find(std::string(kDuplexPrompt) + " -> no (answered)"), std::string::npos) << no.out;
  EXPECT_EQ(fileText(kept), "before");
}

// An application's DEVMODE with the pair still reaches the graphics
// library: the merge validates the settings in item order, and the media
// (item 54) is checked while duplex (58) is on, so the media the rules
// exclude gives way to its default; the printer never gets the pair.
TEST_F(SheetRules, ADevmodeWithThePairPrintsTheDefaultMedia) {
  const std::string dm = root + "/default.dm", pair = root + "/pair.dm";
  ASSERT_EQ(run("devmode default Q -o " + dm).code, 0);
  std::string bytes = fileText(dm);
  ASSERT_EQ(bytes.size(), 1236u);
  constexpr size_t kDuplexAt = 94, kMediaAt = 432, kDuplexSwitchAt = 436;  // dmDuplex, rdmMediaType, rdmFuncSelectDuplex
  bytes[kDuplexAt] = 2;                                                   // DMDUP_VERTICAL
  bytes[kMediaAt] = static_cast<char>(276 & 0xFF);                        // envelope
  bytes[kMediaAt + 1] = static_cast<char>(276 >> 8);
  bytes[kDuplexSwitchAt] = static_cast<char>(bytes[kDuplexSwitchAt] | 0x08);
  std::ofstream(pair, std::ios::binary) << bytes;
  EXPECT_EQ(setting(pair, "rdmMediaType"), "ENVELOPE (276)");
  EXPECT_EQ(setting(pair, "rdmFuncSelectDuplex"), "ON (1)");

  auto r = run("print Q -o " + root + "/job.zelt --devmode " + pair);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("@PJL SET DUPLEX=ON\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("@PJL SET MEDIATYPE=PLAIN\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("MEDIATYPE=ENVELOPE"), std::string::npos) << r.out;
}

// The scale's range is 25-400; 10 typed into the edit of page 1010.
TEST_F(SheetRules, OkAndApplyTakeATypedScaleIntoRangeAsLeavingThePageDoes) {
  const std::string box =
      "message box \"Q\": The scale must be from 25 to 400 percent. Below 50 percent, small text may be hard to read. "
      "[OK Cancel]";
  struct {
    const char* script;
    const char* answer;  // how the prompt was answered
  } cases[] = {
      {"page 1010 type 3432 10 ok", "-> ok (default)"},
      {"page 1010 type 3432 10 apply ok", "-> ok (default)"},
      {"page 1010 type 3432 10 page 1002 ok", "-> ok (default)"},
      // The prompt of a number edit comes after the edit took the value:
      // Cancel does not take it back.
      {"page 1010 answer cancel type 3432 10 ok", "-> cancel (answered)"},
  };
  for (const auto& c : cases) {
    const std::string out = root + "/scale.dm";
    std::remove(out.c_str());
    auto r = run("sheet Q -o " + out + " " + c.script);
    ASSERT_EQ(r.code, 0) << c.script << "\n" << r.out;
    EXPECT_NE(r.out.find(box + " " + c.answer + "\n"), std::string::npos) << c.script << "\n" << r.out;
    EXPECT_EQ(r.out.find("message box", r.out.find("message box") + 1), std::string::npos)
        << "one prompt only: " << c.script << "\n" << r.out;
    EXPECT_EQ(setting(out, "dmScale"), "25 %") << c.script;
  }
}

// The full sample's tray prompt (tray 1 chosen while it holds another paper
// size) refuses the choice whatever the answer; Retry, the button its alert
// action is keyed by, then feeds from the tray the printer chooses.
TEST_F(SheetRules, TheTrayPromptsRetryFeedsFromTheTrayThePrinterChooses) {
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  auto stored = run("store set Q --printer-sheet rdmTray1Paper=8");  // A3 in tray 1, the job on A4
  ASSERT_EQ(stored.code, 0) << stored.out;
  const std::string prompt =
      "message box \"Q\": Tray 1 does not hold paper of this size, so it is not chosen. Retry feeds from the tray "
      "the printer chooses; Abort and Ignore keep the tray you had. [Abort Retry Ignore] -> ";
  struct {
    const char* answer;
    const char* tray;
  } cases[] = {{"abort", "TRAY3 (2)"}, {"retry", "ALL (7)"}, {"ignore", "TRAY3 (2)"}};
  for (const auto& c : cases) {
    const std::string out = root + "/tray.dm";
    std::remove(out.c_str());
    auto r = run("sheet Q --set dmDefaultSource=2 -o " + out + " page 1002 answer " + c.answer +
                 " choose 2007 'Tray 1' ok");
    ASSERT_EQ(r.code, 0) << c.answer << "\n" << r.out;
    EXPECT_NE(r.out.find(prompt + c.answer + " (answered)\n"), std::string::npos) << r.out;
    EXPECT_EQ(setting(out, "dmDefaultSource"), c.tray) << c.answer;
  }
}

// Its resolution prompt: A3 as a poster of 2 x 2 sheets at 1200 dpi is more
// than the printer takes once N-up is turned on, and the next tray chosen
// asks. The tray is refused whatever the answer; Yes, the button the alert
// action is keyed by, prints at 600 dpi.
TEST_F(SheetRules, TheResolutionPromptsYesPrintsAt600Dpi) {
  const std::string open =
      "sheet Q --set dmPaperSize=8 --set dmPrintQuality=1200 --set rdmDstResolutionW=1200 --set rdmLoadShare=3 "
      "--set rdmNUPPOSTKind=9 --set rdmNUPType=32770 -o ";
  const std::string prompt =
      "message box \"Q\": This paper is too large to print at 1200 dpi, so the tray you chose is not taken. Print "
      "at 600 dpi? [Yes No Cancel] -> ";
  struct {
    const char* answer;
    const char* resolution;
  } cases[] = {{"yes", "600"}, {"no", "1200"}, {"cancel", "1200"}};
  for (const auto& c : cases) {
    const std::string out = root + "/resolution.dm";
    std::remove(out.c_str());
    auto r = run(open + out + " page 1005 click 3376 page 1002 answer " + c.answer + " choose 2007 'Tray 2' ok");
    ASSERT_EQ(r.code, 0) << c.answer << "\n" << r.out;
    EXPECT_NE(r.out.find(prompt + c.answer + " (answered)\n"), std::string::npos) << r.out;
    EXPECT_EQ(setting(out, "rdmDstResolutionW"), c.resolution) << c.answer;
    EXPECT_EQ(setting(out, "dmDefaultSource"), "ALL (7)") << c.answer;
  }
}

}  // namespace
