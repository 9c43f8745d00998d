// The installed-options page of the device sheet, on a queue of the full
// sample: ticking an option switches the options its rules name and changes
// which trays the tray list offers; selecting a tray shows its feed edge and
// lock, and the edits under the list write that tray's settings only. What
// the page changed reaches printer data at OK, and a cancelled sheet stores
// nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "full_queue.h"
#include "zeltctl_run.h"
#include "zplat/zplat.h"

using zelt::test::run;

namespace {

// The option list's entries by index: 1 the paper bank, 2 the side
// large-capacity tray (needs the bank or the large-capacity unit), 3 the
// large-capacity unit, 4 the memory.
const std::string kSheet = "--as admin:admin sheet Full --device page 1011 ";

std::string tick(int entry) { return "choose 2164 '#" + std::to_string(entry) + "' key 2164 space "; }

class ZeltctlOptions : public zelt::test::FullQueueTest {
 protected:
  void SetUp() override {
    FullQueueTest::SetUp();
    if (HasFatalFailure()) return;
    // The first sheet of a queue seeds its per-user files: a cancelled one,
    // so what a test compares starts after it.
    ASSERT_EQ(run(kSheet + "cancel").code, 0);
  }
  // Stores settings as an administrator's printer sheet would.
  void given(const std::string& settings) {
    if (settings.empty()) return;
    auto r = run("--as admin:admin store set Full --printer-sheet " + settings);
    ASSERT_EQ(r.code, 0) << r.out;
  }
  // The value `store show` gives `name` ("" when it is not listed).
  static std::string stored(const std::string& shown, const std::string& name) {
    const std::string key = "  " + name + " = ";
    const size_t at = shown.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return shown.substr(from, shown.find('\n', from) - from);
  }
  std::string store() { return run("store show Full").out; }
  // The trays the tray list drew in the `which`-th listing of `out` (first
  // column of each drawn row).
  static std::vector<std::string> trays(const std::string& out, int which = 0) {
    size_t at = 0;
    for (int i = 0; i <= which; ++i) {
      at = out.find("\n     2166  ", at + 1);
      if (at == std::string::npos) return {};
    }
    std::istringstream lines(out.substr(out.find('\n', at + 1) + 1));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line) && line.rfind("           item ", 0) == 0;) {
      const size_t open = line.find('\'');
      if (open != std::string::npos) names.push_back(line.substr(open + 1, line.find('\'', open + 1) - open - 1));
    }
    return names;
  }
};

// On a fresh queue neither large-capacity unit nor the bank is in: the
// large-capacity tray and the lower tray are not listed; the lower tray
// counts as present (its override tray stands in), the large-capacity tray
// does not. Ticking the side large-capacity tray brings the bank in by its
// setting alone, and both trays appear. Cancel stores none of it, OK all.
TEST_F(ZeltctlOptions, TheTrayListFollowsTheInstalledOptionsStoredAtOkOnly) {
  const std::string before = store();
  const std::string script = kSheet + "list " + tick(2) + "list ";
  auto cancelled = run(script + "cancel");
  ASSERT_EQ(cancelled.code, 0) << cancelled.out;
  EXPECT_EQ(trays(cancelled.out, 0), (std::vector<std::string>{"Tray 1", "Tray 3", "Tray 4", "Bypass Tray"}));
  EXPECT_EQ(trays(cancelled.out, 1), (std::vector<std::string>{"Tray 1", "Tray 2", "Tray 3", "Tray 4"}));
  for (const char* line : {"changed: rdmSourceOptionTypeLCT1 0 -> 1", "changed: rdmSourceOptionTypeBank 0 -> 1",
                           "changed: rdmTrayField25 0 -> 1"})
    EXPECT_NE(cancelled.out.find(line), std::string::npos) << line << "\n" << cancelled.out;
  EXPECT_EQ(cancelled.out.find("rdmSourceOptionTypeLCT2"), std::string::npos) << cancelled.out;
  EXPECT_NE(cancelled.out.find("result: FALSE (nothing stored)"), std::string::npos) << cancelled.out;
  EXPECT_EQ(store(), before);

  auto kept = run(script + "ok");
  ASSERT_EQ(kept.code, 0) << kept.out;
  const std::string after = store();
  EXPECT_EQ(stored(after, "rdmSourceOptionTypeLCT1"), "1");
  EXPECT_EQ(stored(after, "rdmSourceOptionTypeBank"), "1");
  EXPECT_EQ(stored(after, "rdmSourceOptionTypeLCT2"), "0");
  EXPECT_EQ(stored(after, "rdmTrayField25"), "1");
  EXPECT_EQ(stored(after, "rdmTrayField2"), "1");

  // Unticking the bank takes the side large-capacity tray out through the
  // bank's own off-list: nothing else comes in, and both trays go again;
  // the lower tray stays present.
  auto out = run(kSheet + tick(1) + "list ok");
  ASSERT_EQ(out.code, 0) << out.out;
  EXPECT_EQ(trays(out.out), (std::vector<std::string>{"Tray 1", "Tray 3", "Tray 4", "Bypass Tray"}));
  EXPECT_EQ(out.out.find("rdmSourceOptionTypeLCT2"), std::string::npos) << out.out;
  const std::string last = store();
  EXPECT_EQ(stored(last, "rdmSourceOptionTypeLCT1"), "0");
  EXPECT_EQ(stored(last, "rdmSourceOptionTypeBank"), "0");
  EXPECT_EQ(stored(last, "rdmTrayField25"), "0");
  EXPECT_EQ(stored(last, "rdmTrayField2"), "1");
}

// Each tick through the option rules, from the printer's stored options.
TEST_F(ZeltctlOptions, TicksSwitchThroughTheOptionRules) {
  struct Case {
    const char* name;
    const char* given;  // store set before the sheet
    int entry;
    std::vector<const char*> changed;  // lines the tick prints
    std::vector<const char*> kept;     // settings it leaves alone
  } cases[] = {
      // The bank's on-list takes the large-capacity unit out, and with it
      // the large-capacity tray.
      {"bank_on", "rdmSourceOptionTypeLCT2=1", 1,
       {"rdmSourceOptionTypeBank 0 -> 1", "rdmSourceOptionTypeLCT2 1 -> 0", "rdmTrayField25 1 -> 0"}, {}},
      // The large-capacity unit's on-list takes the bank out.
      {"unit_on", "rdmSourceOptionTypeBank=1", 3,
       {"rdmSourceOptionTypeLCT2 0 -> 1", "rdmSourceOptionTypeBank 1 -> 0", "rdmTrayField25 0 -> 1"}, {}},
      // The side tray needs the bank or the unit: the unit is in, so nothing
      // else is switched.
      {"side_tray_with_unit", "rdmSourceOptionTypeLCT2=1", 2, {"rdmSourceOptionTypeLCT1 0 -> 1"},
       {"rdmSourceOptionTypeBank", "rdmSourceOptionTypeLCT2"}},
      // Kept as the rules have it: the memory entry clicked while on writes
      // 1 - 619, and its off-list puts 619 back.
      {"memory_stays", "rdmPrinterMemory=619", 4, {}, {"rdmPrinterMemory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    given(c.given);
    auto r = run(kSheet + tick(c.entry) + "ok");
    ASSERT_EQ(r.code, 0) << r.out;
    for (const char* line : c.changed)
      EXPECT_NE(r.out.find(std::string("changed: ") + line + "\n"), std::string::npos) << line << "\n" << r.out;
    for (const char* name : c.kept)
      EXPECT_EQ(r.out.find(std::string("changed: ") + name + " "), std::string::npos) << name << "\n" << r.out;
  }
  EXPECT_EQ(stored(store(), "rdmPrinterMemory"), "619");
}

// The tray list's selection: the controls under it show the selected tray's
// feed edge and lock, and their edits write that tray's settings only. Each
// row names its tray's paper and media by the printer's codes (a code no
// list knows names nothing).
TEST_F(ZeltctlOptions, ASelectedTrayShowsItsSettingsAndEditsWriteOnlyIt) {
  // A first OK stores the trays' presence; then tray 3 (ordinal 1) lies
  // short edge first and is locked.
  ASSERT_EQ(run(kSheet + "ok").code, 0);
  given("rdmTrayLock1=1 rdmTrayOrient1=1 rdmTray2Paper=9 rdmTray2Media=258 rdmTray1Media=999");
  const std::string before = store();
  auto r = run(kSheet + "choose 2166 'Tray 3' list click 2173 click 2551 choose 2166 'Tray 1' click 2175 ok");
  ASSERT_EQ(r.code, 0) << r.out;
  for (const char* line : {"changed: ZLD_RADIOLIST_5 RADIOLIST_5_0 -> RADIOLIST_5_1",
                           "changed: ZLD_IDC_OPTION_CHOICE_TRAYLOCK 0 -> 1", "changed: rdmTrayOrient1 1 -> 0",
                           "changed: rdmTrayLock1 1 -> 0", "changed: rdmTrayOrient0 0 -> 1"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_NE(r.out.find("2175  ZLD_RADIOLIST_5                      ZLD_RADIOLIST_5              kind 41  Button  "
                       "         shown enabled  \"Feed edge: short\"  check 1"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2551  ZLD_IDC_OPTION_CHOICE_TRAYLOCK       ZLD_IDC_OPTION_CHOICE_TRAYLOCK kind 22  Button  "
                       "         shown enabled  \"Lock this tray\"  check 1"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("item 1: 'Tray 3' 'A4' 'Special'  bitmaps 6193\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("item 0: 'Tray 1'  bitmaps 6194\n"), std::string::npos) << r.out;
  // Tray 1 is not locked: selecting it unticks the box without a write.
  EXPECT_EQ(r.out.find("rdmTrayLock0"), std::string::npos) << r.out;
  // Stored: exactly the three edits.
  const std::string after = store();
  std::istringstream a(before), b(after);
  std::vector<std::string> moved;
  for (std::string x, y; std::getline(a, x) && std::getline(b, y);)
    if (x != y) moved.push_back(y);
  EXPECT_EQ(moved, (std::vector<std::string>{"  rdmTrayOrient0 = 1", "  rdmTrayOrient1 = 0", "  rdmTrayLock1 = 0"}));
}

}  // namespace
