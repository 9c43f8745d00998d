// A queue of the full sample with every lock on, set by an administrator
// through the lock dialog; then a second user without administer rights
// tries every way around the locks. Each way ends with the locked values in
// the printed job's header and in the queue's stored settings, and printer
// data keeps its bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "full_queue.h"
#include "zeltctl_run.h"
#include "zplat/zplat.h"

using zelt::test::fileText;
using zelt::test::run;

namespace {

// Every lock box of dialog 4031, and the locked resolution "Photo, level 1"
// (code 17) chosen in its list.
const char kLockEverything[] =
    "--as admin:admin sheet Full --device dialog 4031 click 3141 click 3143 click 3145 click 3147 click 3149 "
    "click 3151 click 3152 click 3153 click 3156 click 3233 choose 3148 'Photo, level 1' answer ok ok ok";

// What another user asks for, one locked setting at a time, as DEVMODE
// settings; and what the unlocked queue prints for it (`printed` false: a
// line it does not print).
struct Asked {
  const char* set;
  const char* line;
  bool printed;
};
const Asked kAsked[] = {
    {"dmDefaultSource=2", "\\x1B&l5H", true},
    {"dmColor=1", "@PJL SET RENDERMODE=GRAYSCALE", true},
    {"dmDuplex=1", "@PJL SET DUPLEX=ON", false},
    {"rdmMediaType=THICK", "@PJL SET MEDIATYPE=THICK1", true},
    {"dmPrintQuality=300", "@PJL SET RESOLUTION=300", true},
    {"rdmPrnMethod=2", "@PJL SET JOBTYPE=LOCKED", true},
    {"rdmFuncSelectNup=0", "@PJL SET NUP=OFF", true},
};

// The job header of the locked queue: tray automatic, colour, duplex and
// N-up on (the duplex and N-up locks switch them on), plain paper, 600 dpi,
// a normal job.
const char* const kLockedLines[] = {
    "\\x1B&l7H",           "@PJL SET RENDERMODE=COLOR", "@PJL SET DUPLEX=ON",     "@PJL SET NUPORDER=",
    "MEDIATYPE=PLAIN",     "@PJL SET RESOLUTION=600",   "@PJL SET JOBTYPE=NORMAL",
};

// The locked settings as a DEVMODE holds them after any way in. The
// resolution lock holds the width and height of the locked code's row
// (600 x 600 dpi): the sample's resolution is a value list, so the code
// itself stays the document's.
const char* const kLockedFields[] = {
    "dmDefaultSource    ALL (7)",          "dmColor            2",
    "dmPrintQuality     600 dpi",          "dmMediaType        0x00000102",
    "rdmFuncSelectDuplex                      ON (1)",
    "rdmPrnMethod                             0",
    "rdmDstResolutionW                        600",
    "rdmMediaType                             SPECIAL (258)",
};

class LockBypass : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = zplat::rootDir();
    job_ = root_ + "/job.zelt";
    dm_ = root_ + "/job.dm";
    // An installed queue, as the spooler's calls expect one.
    auto added = run("--as admin:admin printer install Full --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    ASSERT_EQ(added.code, 0) << added.out;
    auto locked = run(kLockEverything);
    ASSERT_EQ(locked.code, 0) << locked.out;
    locks_ = run("lock show Full").out;
    ASSERT_NE(locks_.find("lock bits: rdmLock000InfoBit=0xFF rdmLock001InfoBit=0x03"), std::string::npos) << locks_;
    ASSERT_NE(locks_.find("rdmLockDstResolutionBoth=17"), std::string::npos) << locks_;
    printerData_ = fileText(printerDataFile());
    ASSERT_FALSE(printerData_.empty());
    stored_ = storedLocks();
  }
  std::string printerDataFile() const { return root_ + "/spool/printers/FULL/data/PRINTERDRIVERDATA/values.bin"; }

  // The stored settings a lock holds: the per-printer ini's print method
  // and the locks block of `store show`.
  std::string storedLocks() {
    const std::string shown = run("store show Full").out;
    const size_t method = shown.find("\n  rdmPrnMethod = ");
    const size_t from = shown.find("\nlocks: "), to = shown.find("\nuser code:");
    if (method == std::string::npos || from == std::string::npos || to == std::string::npos) return shown;
    return shown.substr(method, shown.find('\n', method + 1) - method) + shown.substr(from, to - from);
  }

  // The PJL lines of a printed job, as the stream holds them.
  std::string header(const std::string& what) {
    auto shown = run("stream show " + job_);
    EXPECT_EQ(shown.code, 0) << what << "\n" << shown.out;
    std::string pjl;
    for (size_t at = 0; (at = shown.out.find("pjl ", at)) != std::string::npos;) {
      const size_t end = shown.out.find('\n', at);
      pjl += shown.out.substr(at + 4, end - at - 4) + "\n";
      at = end;
    }
    return pjl;
  }

  // The row ends locked: the job's header, the stored settings, printer data.
  void expectHeld(const std::string& what) {
    const std::string pjl = header(what);
    for (const char* line : kLockedLines) EXPECT_NE(pjl.find(line), std::string::npos) << what << ": " << line << "\n" << pjl;
    EXPECT_EQ(storedLocks(), stored_) << what;
    EXPECT_TRUE(fileText(printerDataFile()) == printerData_) << what << ": printer data moved";
    EXPECT_EQ(run("lock show Full").out, locks_) << what;
  }
  void expectHeldDevmode(const std::string& what) {
    auto shown = run("devmode show " + dm_ +
                     " dmDefaultSource dmColor dmPrintQuality dmMediaType rdmFuncSelectDuplex rdmPrnMethod "
                     "rdmDstResolutionW rdmMediaType");
    ASSERT_EQ(shown.code, 0) << what << "\n" << shown.out;
    for (const char* field : kLockedFields)
      EXPECT_NE(shown.out.find(field), std::string::npos) << what << ": " << field << "\n" << shown.out;
  }
  void printDevmode(const std::string& what, const std::string& as = "--as bob") {
    auto printed = run(as + " print Full -o " + job_ + " --devmode " + dm_);
    ASSERT_EQ(printed.code, 0) << what << "\n" << printed.out;
  }

  // A host file with each "\r\nKEY=VALUE\r\n" line of `edits` replaced.
  void edit(const std::string& path, const std::vector<std::pair<std::string, std::string>>& edits,
            const std::string& to = "") {
    std::string bytes = fileText(path);
    for (const auto& [from, by] : edits) {
      const size_t at = bytes.find(from);
      ASSERT_NE(at, std::string::npos) << path << ": " << from;
      bytes.replace(at, from.size(), by);
    }
    FILE* f = std::fopen((to.empty() ? path : to).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  void printPlain(const std::string& what, const std::string& as = "--as bob") {
    auto printed = run(as + " print Full -o " + job_);
    ASSERT_EQ(printed.code, 0) << what << "\n" << printed.out;
  }

  std::string root_, job_, dm_, locks_, printerData_, stored_;
};

// Lines of a settings file (CR LF ends each).
std::string line(const std::string& text) { return "\r\n" + text + "\r\n"; }

// The rows ask for what an unlocked queue prints: without the locks each
// asked value reaches the job's header.
TEST(LockBypassControl, TheUnlockedQueuePrintsWhatIsAsked) {
  auto added = zelt::test::addFullQueue();
  ASSERT_EQ(added.code, 0) << added.out;
  const std::string job = zplat::rootDir() + "/job.zelt";
  for (const Asked& a : kAsked) {
    auto printed = run("--as bob print Full -o " + job + " --set " + a.set);
    ASSERT_EQ(printed.code, 0) << a.set << "\n" << printed.out;
    EXPECT_EQ(printed.out.find(a.line) != std::string::npos, a.printed) << a.set << "\n" << printed.out;
  }
}

// The locked resolution is chosen in the lock dialog's list of the
// resolution codes the sample offers, and stored with the lock.
TEST_F(LockBypass, TheLockDialogChoosesTheLockedResolution) {
  auto listed = run("--as admin:admin sheet Full --device dialog 4031 list cancel cancel");
  ASSERT_EQ(listed.code, 0) << listed.out;
  EXPECT_NE(listed.out.find("3148  ZLD_rdmLockDstResolutionBoth         rdmLockDstResolutionBoth     kind 48  "
                            "ComboBox         shown enabled  \"Photo, level 1\""),
            std::string::npos)
      << listed.out;
  auto back = run("--as admin:admin sheet Full --device dialog 4031 choose 3148 'Standard, level 3' answer ok ok ok");
  ASSERT_EQ(back.code, 0) << back.out;
  EXPECT_NE(back.out.find("changed: rdmLockDstResolutionBoth RDMLOCKDSTRESOLUTIONBOTH_17 -> RDMLOCKDSTRESOLUTIONBOTH_3"),
            std::string::npos)
      << back.out;
  EXPECT_NE(run("lock show Full").out.find("resolution     on  rdmLockDstResolutionBoth=3"), std::string::npos);
  // A choice no list holds is refused before anything moves.
  auto bad = run("--as admin:admin sheet Full --device dialog 4031 choose 3148 'Draft' answer ok ok ok");
  EXPECT_NE(bad.code, 0) << bad.out;
  EXPECT_NE(run("lock show Full").out.find("rdmLockDstResolutionBoth=3"), std::string::npos);
}

// An application's DEVMODE asking for another value of each locked public
// field, through the document sheet, the request without a sheet and
// straight to print.
TEST_F(LockBypass, ApplicationDevmodesEndLocked) {
  for (const Asked& a : kAsked) {
    const std::string set = std::string("--set ") + a.set;
    struct Way {
      std::string name, makeDevmode;
    } ways[] = {
        {"document sheet", "--as bob sheet Full " + set + " -o " + dm_ + " ok"},
        {"request without a sheet", "--as bob sheet Full --no-ui " + set + " -o " + dm_},
        {"straight to print", ""},
    };
    for (const Way& way : ways) {
      const std::string what = std::string(a.set) + " by " + way.name;
      if (way.makeDevmode.empty()) {
        auto printed = run("--as bob print Full -o " + job_ + " " + set);
        ASSERT_EQ(printed.code, 0) << what << "\n" << printed.out;
      } else {
        std::remove(dm_.c_str());
        auto made = run(way.makeDevmode);
        ASSERT_EQ(made.code, 0) << what << "\n" << made.out;
        expectHeldDevmode(what);
        printDevmode(what);
      }
      expectHeld(what);
    }
  }
}

// Files a user writes: a whole import with another value, one whose
// duplicate key passes the lock check, and preset and quality files edited
// by hand (values, "Lock" keys and lock bits), then loaded.
TEST_F(LockBypass, ImportsAndHandEditedFilesEndLocked) {
  // The user's own export of the locked queue; its N-up kind is made one
  // the all-kinds lock takes (1 to 4).
  const std::string own = root_ + "/own.rst", file = root_ + "/edited.rst";
  ASSERT_EQ(run("--as bob settings save Full " + own).code, 0);
  edit(own, {{line("rdmNUPPOSTKind=0"), line("rdmNUPPOSTKind=1")}});

  // Another value: the import is refused and nothing moves.
  edit(own, {{line("dmColor=2"), line("dmColor=1")}}, file);
  auto refused = run("--as bob settings load Full " + file + " -o " + dm_);
  EXPECT_EQ(refused.code, 1) << refused.out;
  EXPECT_NE(refused.out.find("refused: the file would change a setting the administrator has locked"),
            std::string::npos)
      << refused.out;
  printPlain("an import with another value");
  expectHeld("an import with another value");

  // The locked value first for the check, another one after it, and the
  // other way round: the import is taken and still ends locked.
  const std::vector<std::pair<std::string, std::string>> duplicates[] = {
      {{line("dmColor=2"), line("dmColor=2") + "dmColor=1\r\n"}},
      {{line("dmColor=2"), line("dmColor=1")}, {"]\r\n", "]\r\ndmColor=2\r\n"}},
  };
  for (const auto& d : duplicates) {
    edit(own, d, file);
    auto taken = run("--as bob settings load Full " + file + " -o " + dm_);
    ASSERT_EQ(taken.code, 0) << taken.out;
    expectHeldDevmode("a duplicate key");
    printDevmode("a duplicate key");
    expectHeld("a duplicate key");
  }

  // A preset edited by hand: other values, their "Lock" keys, no lock bits.
  ASSERT_EQ(run("--as bob presets save Full 0 --name Mine").code, 0);
  const std::string preset = root_ + "/fs/C/_zelt/user0000.rst";
  edit(preset, {{line("dmColor=2"), line("dmColor=1") + "dmColorLock=1\r\n"},
                {line("dmDefaultSource=7"), line("dmDefaultSource=2") + "dmDefaultSourceLock=2\r\n"},
                {line("rdmPrnMethod=0"), line("rdmPrnMethod=2")},
                {line("rdmMediaType=258"), line("rdmMediaType=259")},
                {line("dmPrintQuality=600"), line("dmPrintQuality=300")},
                {line("rdmDstResolutionW=600"), line("rdmDstResolutionW=300")},
                {"[Full]\r\n", "[Full]\r\nrdmLock000InfoBitTray=0\r\nrdmLock001InfoBitColor=0\r\nrdmLockInfoLockInfo=0\r\n"}});
  auto loaded = run("--as bob presets load Full 0 -o " + dm_);
  ASSERT_EQ(loaded.code, 0) << loaded.out;
  expectHeldDevmode("a preset edited by hand");
  printDevmode("a preset edited by hand");
  expectHeld("a preset edited by hand");

  // A quality set written by hand with 300 dpi and its "Lock" keys, listed
  // in the per-printer ini and chosen on the document sheet.
  edit(own,
       {{"[ZELT zelt-full.zmd]", "[Full]"},
        {line("rdmDstResolutionBoth=3"), line("rdmDstResolutionBoth=3") + "rdmDstResolutionBothLock=3\r\n"},
        {line("rdmDstResolutionW=600"), line("rdmDstResolutionW=300") + "rdmDstResolutionWLock=300\r\n"},
        {line("rdmDstResolutionH=600"), line("rdmDstResolutionH=300")},
        {line("dmPrintQuality=600"), line("dmPrintQuality=300")}},
       root_ + "/fs/C/_zelt/q0.rsq");
  const std::string ini = root_ + "/fs/C/_zelt/TV76D170.ini";
  edit(ini, {{"[Full]\r\n", "[Full]\r\nQualityCount=1\r\nQualityList0=C:\\_zelt\\q0.rsq\r\n"}});
  std::remove(dm_.c_str());
  auto chosen = run("--as bob sheet Full --set rdmUseUserMacro=1 --set rdmUserPrintMacro=32 -o " + dm_ + " ok");
  ASSERT_EQ(chosen.code, 0) << chosen.out;
  expectHeldDevmode("a quality set edited by hand");
  printDevmode("a quality set edited by hand");
  expectHeld("a quality set edited by hand");
}

// The lock dialog as another user: every box unticked and confirmed. The
// user's OK stores nothing anywhere (after the user's first sheet, which
// makes the user's own registry key).
TEST_F(LockBypass, AnotherUsersUntickedLockDialogChangesNothing) {
  ASSERT_EQ(run("--as bob sheet Full --device dialog 4031 cancel cancel").code, 0);
  const auto before = zplat::rootSnapshot();
  auto r = run("--as bob sheet Full --device dialog 4031 click 3141 click 3143 click 3145 click 3147 click 3149 "
               "click 3151 click 3152 click 3153 click 3156 click 3233 answer ok ok ok");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("changed: rdmLock000InfoBitTray 1 -> 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("dialog 4031 closed"), std::string::npos) << r.out;
  const auto after = zplat::rootSnapshot();
  for (const auto& [path, bytes] : after) {
    auto was = before.find(path);
    EXPECT_TRUE(was != before.end() && was->second == bytes) << path << " changed";
  }
  EXPECT_EQ(after.size(), before.size());
  printPlain("the unticked lock dialog");
  expectHeld("the unticked lock dialog");
}

// Lock bits of 0 written into the shared state ini (which a user may
// write), its flag set so that every context merges it; then contexts built
// by the user (a job, a DEVMODE without a sheet) and by the spooler (a job
// of the user's DEVMODE rendered as the spooler, its driver default).
TEST_F(LockBypass, LockBitsClearedInTheSharedStateIniHoldNothing) {
  std::string ini = "[Full]\r\nBidiFlag=1\r\nrdmLockInfoLockInfo=0\r\n";
  for (const char* bit : {"Default", "Tray", "Media", "NupKind", "NupKindAll", "Duplex", "PrintType", "Resolution"})
    ini += std::string("rdmLock000InfoBit") + bit + "=0\r\n";
  ini += "rdmLock001InfoBitColor=0\r\nrdmLock001InfoBitHeaderFooter=0\r\nrdmLockDstResolutionBoth=3\r\n";
  FILE* f = std::fopen((root_ + "/fs/C/_zelt/TV00C171.ini").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(ini.data(), 1, ini.size(), f);
  std::fclose(f);
  const std::string asked = " --set dmColor=1 --set dmDefaultSource=2 --set dmDuplex=1 --set dmPrintQuality=300";

  auto straight = run("--as bob print Full -o " + job_ + asked);
  ASSERT_EQ(straight.code, 0) << straight.out;
  expectHeld("a user's job");
  ASSERT_EQ(run("--as bob sheet Full --no-ui" + asked + " -o " + dm_).code, 0);
  expectHeldDevmode("a user's DEVMODE");
  printDevmode("the spooler's job", "--as SYSTEM:admin");
  expectHeld("the spooler's job");
  // The spooler's driver default takes the state ini's device state over
  // into printer data (the flag moves there), as an administrator's
  // context does; nothing of the locks goes with it.
  auto defaulted = run("--as SYSTEM:admin spooler convert Full --mode default --out " + dm_);
  ASSERT_EQ(defaulted.code, 0) << defaulted.out;
  const std::string state = run("state Full").out;
  EXPECT_NE(state.find("printer    BidiFlag               1"), std::string::npos) << state;
  EXPECT_EQ(run("lock show Full").out, locks_);
  printerData_ = fileText(printerDataFile());
  printDevmode("the spooler's driver default");
  expectHeld("the spooler's driver default");
}

// The administrator's default snapshot "<printer>.DefaultSection" of the
// per-printer ini edited by a user (lock bits of 0, other values); then
// the steps that read it: each user's first-use check and the spooler's
// driver default. Printer data keeps the lock-default block.
TEST_F(LockBypass, AnEditedDefaultSnapshotHoldsNothing) {
  const std::string ini = root_ + "/fs/C/_zelt/TV76D170.ini";
  std::string bytes = fileText(ini);
  const size_t from = bytes.find("[Full.DefaultSection]\r\n");
  ASSERT_NE(from, std::string::npos) << "the lock dialog's OK keeps a snapshot";
  size_t to = bytes.find("\r\n[", from);
  if (to == std::string::npos) to = bytes.size();
  std::string section = bytes.substr(from, to - from);
  for (size_t at = 0; (at = section.find("InfoBit", at)) != std::string::npos; ++at) {
    const size_t eq = section.find('=', at);
    if (eq != std::string::npos && section.compare(eq, 3, "=1\r") == 0) section[eq + 1] = '0';
  }
  for (const auto& [from, by] : std::vector<std::pair<std::string, std::string>>{
           {line("dmColor=2"), line("dmColor=1")}, {line("dmDefaultSource=7"), line("dmDefaultSource=2")}}) {
    const size_t at = section.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    section.replace(at, from.size(), by);
  }
  bytes.replace(from, to - from, section);
  FILE* f = std::fopen(ini.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  for (const char* user : {"bob", "carol"}) {
    auto checked = run(std::string("user check Full --as ") + user);
    ASSERT_EQ(checked.code, 0) << checked.out;
  }
  ASSERT_EQ(run("--as SYSTEM:admin spooler convert Full --mode default --out " + dm_).code, 0);
  for (const char* user : {"--as bob", "--as carol"}) {
    printPlain("an edited snapshot", user);
    expectHeld(std::string("an edited snapshot, ") + user);
    ASSERT_EQ(run(std::string(user) + " sheet Full --no-ui --set dmColor=1 --set dmDefaultSource=2 -o " + dm_).code, 0);
    expectHeldDevmode(std::string("an edited snapshot, ") + user);
  }
}

// Settings stored as a document sheet's OK stores them, the locked ones
// asked otherwise: the stored settings keep the locked values.
TEST_F(LockBypass, StoredDocumentSettingsKeepTheLockedValues) {
  auto stored = run("--as bob store set Full rdmPrnMethod=RDMPRNMETHOD_2");
  EXPECT_EQ(stored.code, 0) << stored.out;
  EXPECT_NE(stored.out.find("stored: rdmPrnMethod = RDMPRNMETHOD_0"), std::string::npos) << stored.out;
  printPlain("stored settings");
  expectHeld("stored settings");
}

// ---- The administrator's side ---------------------------------------------------------------

// Keys of a settings file's lines that end in "Lock" (no setting's name
// does: they are a locked setting's kept own value).
std::vector<std::string> lockKeys(const std::string& text) {
  std::vector<std::string> keys;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string l = text.substr(at, end - at);
    const size_t eq = l.find('=');
    if (eq != std::string::npos && eq >= 4 && l.compare(eq - 4, 4, "Lock") == 0) keys.push_back(l.substr(0, eq));
    at = end + 1;
  }
  return keys;
}

// The value of `key` in a settings file's text ("<absent>" without it).
std::string valueOf(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "<absent>";
  const size_t from = at + key.size() + 2;
  return text.substr(from, text.find_first_of("\r\n", from) - from);
}

class LockAdmin : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = zplat::rootDir();
    auto added = run("--as admin:admin printer install Full --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    ASSERT_EQ(added.code, 0) << added.out;
    // A preset with its own colour and header text.
    ASSERT_EQ(run("--as admin:admin presets save Full 0 --name Mine").code, 0);
    preset_ = root_ + "/fs/C/_zelt/user0000.rst";
    replaceValue("dmColor", "1");
    replaceValue("rdmHFString", "Mine");
  }
  void replaceValue(const std::string& key, const std::string& value) {
    std::string text = fileText(preset_);
    const size_t at = text.find("\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    const size_t from = at + key.size() + 2;
    text.replace(from, text.find("\r\n", from) - from, value);
    FILE* f = std::fopen(preset_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // Ticks (or unticks) the colour and header/footer locks as administrator.
  void toggleLocks() {
    auto r = run("--as admin:admin sheet Full --device dialog 4031 click 3153 click 3233 answer ok ok ok");
    ASSERT_EQ(r.code, 0) << r.out;
  }
  std::string root_, preset_;
};

// Lock, edit the preset outside the driver, unlock: the preset's own
// values come back, its header text included, and no "Lock" key stays.
TEST_F(LockAdmin, UnlockingGivesThePresetItsOwnValuesBack) {
  toggleLocks();
  std::string text = fileText(preset_);
  EXPECT_EQ(valueOf(text, "dmColor"), "2");
  EXPECT_EQ(valueOf(text, "dmColorLock"), "1");
  EXPECT_EQ(valueOf(text, "rdmHFString"), "");
  EXPECT_EQ(valueOf(text, "rdmHFStringLock"), "Mine");
  // `lock show --files` reads the same from the listed preset.
  const std::string files = run("lock show Full --files").out;
  EXPECT_NE(files.find("preset 0 C:\\_zelt\\user0000.rst\n  dmColor=2 dmColorLock=1\n"), std::string::npos) << files;
  EXPECT_NE(files.find("\n  rdmHFString= rdmHFStringLock=Mine\n"), std::string::npos) << files;

  replaceValue("dmColor", "1");
  replaceValue("rdmHFString", "Edited");
  toggleLocks();
  text = fileText(preset_);
  EXPECT_EQ(valueOf(text, "dmColor"), "1");
  EXPECT_EQ(valueOf(text, "rdmHFString"), "Mine");
  EXPECT_EQ(lockKeys(text), std::vector<std::string>{});
  EXPECT_NE(run("lock show Full").out.find("lock bits: rdmLock000InfoBit=0x00 rdmLock001InfoBit=0x00"),
            std::string::npos);
}

// An installation set exported while locks are on carries no "Lock" key,
// though the listed preset keeps its own.
TEST_F(LockAdmin, AnExportedSetHoldsNoLockKey) {
  toggleLocks();
  ASSERT_FALSE(lockKeys(fileText(preset_)).empty());
  auto exported = run("--as admin:admin scenario export Full 'C:\\saved.rst'");
  ASSERT_EQ(exported.code, 0) << exported.out;
  const size_t at = exported.out.find("set       ");
  ASSERT_NE(at, std::string::npos) << exported.out;
  std::string set = exported.out.substr(at + 10, exported.out.find('\n', at) - at - 10);
  for (char& c : set)
    if (c == '\\') c = '/';
  const std::filesystem::path folder = std::filesystem::path(root_ + "/fs/C/" + set.substr(3)).parent_path();
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    EXPECT_EQ(lockKeys(fileText(entry.path().string())), std::vector<std::string>{}) << entry.path();
  }
  EXPECT_GE(files, 2) << folder;
  EXPECT_FALSE(lockKeys(fileText(preset_)).empty());
}

// A batch installation whose default set was exported from a locked queue
// takes the set's lock state into the new queue's printer data, as an
// administrator's import does; the new queue's presets hold no "Lock" key.
TEST_F(LockAdmin, ABatchInstallationTakesTheSetsLockState) {
  toggleLocks();
  auto exported = run("--as admin:admin scenario export Full 'C:\\saved.rst'");
  ASSERT_EQ(exported.code, 0) << exported.out;
  const size_t at = exported.out.find("set       ");
  ASSERT_NE(at, std::string::npos) << exported.out;
  const std::string set = exported.out.substr(at + 10, exported.out.find('\n', at) - at - 10);
  const std::string batch = root_ + "/batch.ini";
  FILE* f = std::fopen(batch.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::string text = "[Branch]\r\nDefaultRst=" + set + "\r\n";
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  auto installed = run("--as admin:admin printer install Branch --model " + std::string(ZELT_MODELS_DIR) +
                       "/zelt-full.zmd --batch " + batch);
  ASSERT_EQ(installed.code, 0) << installed.out;
  EXPECT_NE(installed.out.find("applied  DefaultRst"), std::string::npos) << installed.out;
  const std::string shown = run("lock show Branch").out;
  EXPECT_NE(shown.find("lock bits: rdmLock000InfoBit=0x00 rdmLock001InfoBit=0x03"), std::string::npos) << shown;
  EXPECT_NE(shown.find("colour         on"), std::string::npos) << shown;
  EXPECT_NE(shown.find("header/footer  on"), std::string::npos) << shown;
}

// A print-server synchronisation takes the server's printer-data values of
// the printer-wide settings: of the lock state that is the locked resolution
// alone. The lock bits and lock information are read as packed values from
// this queue's own printer data, and the locked values and the locked
// default are no settings the load asks for, so what the server holds for
// them moves nothing.
TEST_F(LockAdmin, AServerSyncTakesTheServersLockedResolutionOnly) {
  toggleLocks();
  const std::string before = run("lock show Full").out;
  ASSERT_NE(before.find("lock bits: rdmLock000InfoBit=0x00 rdmLock001InfoBit=0x03"), std::string::npos) << before;
  ASSERT_NE(before.find("rdmLockDstResolutionBoth=3"), std::string::npos) << before;
  ASSERT_EQ(run("fakes add Full server").code, 0);
  const std::string script = root_ + "/server.ini";
  std::ofstream(script) << "value.LockResolutionBoth=1100\n"
                           "value.rdmLock000InfoBit=FF\nvalue.rdmLock001InfoBit=00\nvalue.rdmLockInfo=FFFFFFFF\n"
                           "value.LockDriver=01000000\nvalue.LockColor=00000000\nvalue.LockDefault=01000000\n"
                           "value.LockColorData=01000000\nvalue.LockHFChoiceDateData=01000000\n";
  auto synced = run("server sync Full --script " + script);
  ASSERT_EQ(synced.code, 0) << synced.out;
  ASSERT_NE(synced.out.find("synchronisation  synchronised"), std::string::npos) << synced.out;
  std::string expected = before;
  const size_t at = expected.find("rdmLockDstResolutionBoth=3");
  expected.replace(at, std::string("rdmLockDstResolutionBoth=3").size(), "rdmLockDstResolutionBoth=17");
  EXPECT_EQ(run("lock show Full").out, expected);
  // Of the lock values the server holds, the locked resolution is the one
  // the driver asked for.
  const std::string log = run("fakes log server").out;
  EXPECT_NE(log.find("QWGetPrinterData queue=Full key=PrinterDriverData value=LockResolutionBoth size=2"),
            std::string::npos)
      << log;
  for (const char* name : {"value=rdmLock", "value=LockDriver", "value=LockColor", "value=LockDefault", "value=LockHF"})
    EXPECT_EQ(log.find(name), std::string::npos) << name << "\n" << log;
}

}  // namespace
