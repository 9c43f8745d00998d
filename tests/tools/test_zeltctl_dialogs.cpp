// zeltctl sheet's `dialog ID` on a queue of the full sample: the driver
// opens its own dialog over the shown page through its sub-dialog runner,
// the script's actions go to the dialog, `ok` and `cancel` end it, and what
// its close kept or rolled back is printed; requests that name no dialog
// stop the script.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "full_queue.h"
#include "zeltctl_run.h"
#include "zplat/zplat.h"

using zelt::test::run;

namespace {

class ZeltctlDialogs : public zelt::test::FullQueueTest {};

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
  // store show prints the slot's section as the ini holds it.
  const std::string stored4 = run("store show Full").out;
  EXPECT_NE(stored4.find("  FreeSize4us: wdmFreeSizeName=\"\" wdmFreeSizeWidth=7086 wdmFreeSizeLength=9448 "
                         "wdmFreeSizeTray=0 wdmFreeSizeOrient=0\n"),
            std::string::npos)
      << stored4;

  // The defaults button puts all ten back, slot 4 with them.
  ASSERT_EQ(run("sheet Full dialog 1017 click 2227 ok cancel").code, 0);
  const std::string defaults = run("sizes Full").out;
  for (int n = 0; n < 10; ++n)
    EXPECT_NE(slotLine(defaults, n).find("\"Custom size " + std::to_string(n + 1) +
                                         "(210.0 x 297.0 mm)\": width 9921 (210.0 mm) length 14031 (297.0 mm) tray 4"),
              std::string::npos)
        << defaults;
}

// The lock dialog on the device sheet: only an administrator's OK stores
// the locks, and only stored locks reach the preset files (event 59);
// another user's OK, ticked or unticked, leaves printer data and the
// presets as they were.
TEST_F(ZeltctlDialogs, OnlyAnAdministratorsLockDialogStoresLocksAndReachesThePresets) {
  const std::string root = zplat::rootDir();
  auto saved = run("presets save Full 0 --name Mine");
  ASSERT_EQ(saved.code, 0) << saved.out;
  const std::string preset = root + "/fs/C/_zelt/user0000.rst";
  const std::string plain = zelt::test::fileText(preset);
  ASSERT_NE(plain.find("dmDefaultSource="), std::string::npos) << saved.out;
  const std::string lockTray = " --device dialog 4031 click 3141 answer ok ok ok";
  auto trayLine = [](const std::string& shown) {
    const size_t at = shown.find("\ntray ");
    return at == std::string::npos ? std::string() : shown.substr(at + 1, shown.find('\n', at + 1) - at - 1);
  };

  auto user = run("--as bob sheet Full" + lockTray);
  ASSERT_EQ(user.code, 0) << user.out;
  EXPECT_NE(user.out.find("changed: rdmLock000InfoBitTray 0 -> 1"), std::string::npos) << user.out;
  EXPECT_NE(user.out.find("dialog 4031 closed"), std::string::npos) << user.out;
  EXPECT_EQ(trayLine(run("lock show Full").out), "tray           off LockTrayData=(none)");
  EXPECT_EQ(zelt::test::fileText(preset), plain);

  auto admin = run("--as admin:admin sheet Full" + lockTray);
  ASSERT_EQ(admin.code, 0) << admin.out;
  EXPECT_EQ(trayLine(run("lock show Full").out), "tray           on  LockTrayData=7");
  const std::string locked = zelt::test::fileText(preset);
  EXPECT_NE(locked.find("dmDefaultSourceLock=7"), std::string::npos) << locked;

  // Unticked by another user and confirmed: the lock holds.
  auto untick = run("--as bob sheet Full" + lockTray);
  ASSERT_EQ(untick.code, 0) << untick.out;
  EXPECT_NE(untick.out.find("changed: rdmLock000InfoBitTray 1 -> 0"), std::string::npos) << untick.out;
  EXPECT_EQ(trayLine(run("lock show Full").out), "tray           on  LockTrayData=7");
  EXPECT_EQ(zelt::test::fileText(preset), locked);

  // Cancel on the confirmation keeps the dialog open; its own Cancel then
  // rolls the tick back.
  auto kept = run("--as admin:admin sheet Full --device dialog 4031 click 3141 answer cancel ok cancel cancel");
  ASSERT_EQ(kept.code, 0) << kept.out;
  // The confirmation says what OK does, under the printer's name.
  EXPECT_NE(kept.out.find("message box \"Full\": The settings you ticked will be locked: users of this printer will "
                          "not be able to change them. Lock them? [OK Cancel] -> cancel"),
            std::string::npos)
      << kept.out;
  EXPECT_NE(kept.out.find("dialog 4031 stays open\ndialog 4031 closed\n"), std::string::npos) << kept.out;
  EXPECT_NE(kept.out.find("result: FALSE (nothing stored)"), std::string::npos) << kept.out;
}

// Each box of the lock dialog locks its own group, whichever comes after
// the resolution box (3147) in the page's order: the module's hook takes a
// command only for the control it names.
TEST_F(ZeltctlDialogs, EachBoxOfTheLockDialogLocksItsOwnGroup) {
  auto r = run("--as admin:admin sheet Full --device dialog 4031 click 3141 click 3143 click 3145 click 3147 "
               "click 3149 click 3151 click 3152 click 3153 click 3156 click 3233 answer ok ok ok");
  ASSERT_EQ(r.code, 0) << r.out;
  for (const char* bit : {"Tray", "PrintType", "Media", "Resolution", "NupKind", "NupKindAll", "Duplex", "Default"})
    EXPECT_NE(r.out.find(std::string("changed: rdmLock000InfoBit") + bit + " 0 -> 1"), std::string::npos) << bit << r.out;
  for (const char* bit : {"Color", "HeaderFooter"})
    EXPECT_NE(r.out.find(std::string("changed: rdmLock001InfoBit") + bit + " 0 -> 1"), std::string::npos) << bit << r.out;
  const std::string shown = run("lock show Full").out;
  EXPECT_NE(shown.find("lock bits: rdmLock000InfoBit=0xFF rdmLock001InfoBit=0x03"), std::string::npos) << shown;
}

// The tray locked through the lock dialog (automatic selection, as the
// queue has it) holds for a second user without administer rights on every
// way a job's DEVMODE takes: the document sheet, the request without a
// sheet and straight to print; printer data stays as it was.
TEST_F(ZeltctlDialogs, ALockedTrayHoldsForAnotherUsersDevmodesAndJobs) {
  const std::string root = zplat::rootDir();
  const std::string job = root + "/job.zelt", dm = root + "/job.dm";
  // An unlocked queue prints tray 3 (PCL source 5) for bin 2; the locked
  // one prints automatic selection (source 7).
  auto unlocked = run("--as bob print Full -o " + job + " --set dmDefaultSource=2");
  ASSERT_EQ(unlocked.code, 0) << unlocked.out;
  ASSERT_NE(unlocked.out.find("\\x1B&l26A\\x1B&l5H"), std::string::npos) << unlocked.out;
  ASSERT_EQ(run("--as admin:admin sheet Full --device dialog 4031 click 3141 answer ok ok ok").code, 0);
  const std::string locks = run("lock show Full").out;
  ASSERT_NE(locks.find("tray           on  LockTrayData=7"), std::string::npos) << locks;

  struct Row {
    const char* name;
    std::string makeDevmode;  // "" : straight to print with --set
  };
  const Row rows[] = {
      {"document sheet", "--as bob sheet Full --set dmDefaultSource=2 -o " + dm + " ok"},
      {"request without a sheet", "--as bob sheet Full --no-ui --set dmDefaultSource=2 -o " + dm},
      {"straight to print", ""},
  };
  for (const Row& row : rows) {
    std::remove(dm.c_str());
    std::string print = "--as bob print Full -o " + job + " --set dmDefaultSource=2";
    if (!row.makeDevmode.empty()) {
      auto made = run(row.makeDevmode);
      ASSERT_EQ(made.code, 0) << row.name << "\n" << made.out;
      auto shown = run("devmode show " + dm + " dmDefaultSource");
      EXPECT_NE(shown.out.find("dmDefaultSource    ALL (7)"), std::string::npos) << row.name << "\n" << shown.out;
      print = "--as bob print Full -o " + job + " --devmode " + dm;
    }
    auto printed = run(print);
    ASSERT_EQ(printed.code, 0) << row.name << "\n" << printed.out;
    EXPECT_NE(printed.out.find("\\x1B&l26A\\x1B&l7H"), std::string::npos) << row.name << "\n" << printed.out;
    EXPECT_EQ(run("lock show Full").out, locks) << row.name;
  }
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
