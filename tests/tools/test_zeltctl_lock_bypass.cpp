// A queue of the full sample with every lock on, set by an administrator
// through the lock dialog; then a second user without administer rights
// tries every way around the locks. Each way ends with the locked values in
// the printed job's header and in the queue's stored settings, and printer
// data keeps its bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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
    auto added = run("printer add Full --replace --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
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

  std::string root_, job_, dm_, locks_, printerData_, stored_;
};

// The rows ask for what an unlocked queue prints: without the locks each
// asked value reaches the job's header.
TEST(LockBypassControl, TheUnlockedQueuePrintsWhatIsAsked) {
  auto added = run("printer add Full --replace --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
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

}  // namespace
