// The shared state ini "TV00C171.ini" between two processes: Ann, who may
// not write printer data, queries the printer, so her results go to the
// ini; at the same time an administrator opens the queue, so his load
// merges the ini's results and hands them over to printer data. Neither
// may lose the other's state: results saved while the hand-over runs stay
// for the next one, and every merge takes one whole save (settings, flag
// and flag byte together).
//
// The processes meet at named pipes under the root (a byte written, a byte
// read); nothing waits for time. The platform's per-write shift for runs
// of two processes ("durable.write.jitter") varies how their writes
// interleave, so that a fault shows in most runs; a correct driver passes
// whatever the interleaving. A wait that never ends (a child gone) fails
// the test after a minute instead of hanging it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bidi_fixture.h"
#include "child_process.h"
#include "device/bidi_install_state.h"
#include "device/bidi_query.h"
#include "device/bidi_state.h"
#include "queue_side.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "setup/setup_files.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/identity_host.h"

namespace {

namespace id = zplat::identity;

constexpr const char* kRoleVar = "ZELT_BIDI_INI_ROLE";
constexpr int kGuardMs = 60000;  // a wait this long means the other side is gone
constexpr WORD kBidiSharedIniProcessesMemory = 10012;  // rdmPrinterMemory, in KB
constexpr int kRounds = 3;      // rounds of the query and the hand-over side by side
constexpr WORD kBidiSharedIniProcessesTrayField0 = 10111;

// The two printers the query may meet: the fake's own (trays 3, 4, 5, 1;
// 512 MiB) and a smaller one (tray code 6 only; 64 MiB).
constexpr uint64_t kOldMemory = 512 * 1024;
constexpr uint64_t kNewMemory = 64 * 1024;
const char* const kNewPrinter = "trays=6\npapers=23\nmedia=1\nattributes=0x4\nmemory=67108864\n";

std::string Role() {
  const char* r = std::getenv(kRoleVar);
  return r ? r : "";
}

// ---- Meeting points ---------------------------------------------------------------
// One named pipe per point. The side that waits keeps the pipe open for
// reading and writing from before the other side can write, so a write
// never blocks and a byte is never lost. Ann's query stops inside the bidi
// fake ("pause=query": the pipes query.at and query.go in its folder).
std::string PointPath(const char* name) {
  return std::string(name).rfind("query.", 0) == 0 ? (zelt::test::bidiHome() / name).string()
                                                    : zplat::rootDir() + "/point-" + name;
}

bool MakePoint(const char* name) {
  ::unlink(PointPath(name).c_str());  // a byte left by an earlier test of this process
  return ::mkfifo(PointPath(name).c_str(), 0600) == 0;
}

int OpenPoint(const char* name) { return ::open(PointPath(name).c_str(), O_RDWR | O_CLOEXEC); }

// Reads the one byte of a point opened with OpenPoint. False after the guard.
bool Await(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, kGuardMs) != 1) return false;
  char c = 0;
  return ::read(fd, &c, 1) == 1;
}

// Writes one byte into a point this side holds open (the other side may not
// have opened it yet: the byte waits for it).
bool Send(int fd) { return fd >= 0 && ::write(fd, "x", 1) == 1; }

bool Signal(const char* name) {
  const int fd = ::open(PointPath(name).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, "x", 1) == 1;
  ::close(fd);
  return ok;
}

// ---- The two roles ------------------------------------------------------------------

// The administrator's load stops inside its merge of the ini (the settings
// read, the transfer not yet over) until the test lets it go.
bool g_mergeSeen = false;
int g_mergeGo = -1;
int MergeEvent(DrvContext*, DWORD code, void* param, void*) {
  if (code != kFmEventSfileTransfer || g_mergeSeen) return 0;
  auto* e = static_cast<SfileTransferEvent*>(param);
  const std::u16string file = e && e->file ? e->file : u"";
  if ((e->flags & kSfileRead) && file.find(u"TV00C171.ini") != std::u16string::npos) {
    g_mergeSeen = true;
    if (g_mergeGo < 0) return 0;  // rounds: no stop
    if (!Signal("merging") || !Await(g_mergeGo)) std::_Exit(21);
    // The rest of the hand-over writes slowly (the platform's per-write
    // shift for runs of two processes), so that a save of hers that is not
    // kept out of it lands inside it. Whether her save waits must not
    // depend on this.
    zplat::faults::arm("durable.write.jitter", 0, -1);
  }
  return 0;
}
const FeatureModule kMergeModule[1] = {{0, nullptr, nullptr, nullptr, MergeEvent}};

// Ann's side: the queue opened as she may open it, bidirectional support on.
bool OpenAsAnn(zelt::test::QueueSide& side) {
  id::setProcessUser(id::User{u"ann", false, u""});
  if (!side.open(false)) return false;
  side.ctx->work->attributesKnown = 1;
  side.ctx->work->attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
  return true;
}

bool OpenAsAdmin(zelt::test::QueueSide& side, bool create = false) {
  id::setProcessUser(id::User{u"root", true, u""});
  return side.open(create, 0x0200, PRINTER_ALL_ACCESS);
}

// The settings of one whole query: the memory, the tray presence and the
// flag byte agree.
bool OneWholeState(DrvContext* ctx, DWORD oldFunc, DWORD newFunc) {
  const uint64_t memory = ItemGetRaw(ctx, kBidiSharedIniProcessesMemory, nullptr);
  const uint64_t tray0 = ItemGetRaw(ctx, kBidiSharedIniProcessesTrayField0, nullptr);
  const uint64_t tray3 = ItemGetRaw(ctx, kBidiSharedIniProcessesTrayField0 + 3, nullptr);
  const DWORD func = CtxGetBidiFunc(ctx);
  return (memory == kOldMemory && tray0 == 1 && tray3 == 0 && func == oldFunc) ||
         (memory == kNewMemory && tray0 == 0 && tray3 == 1 && func == newFunc);
}

std::string FuncPath() { return zplat::rootDir() + "/funcs.txt"; }

}  // namespace

// The child side: "query" runs Ann's query of the new printer, "merge"
// opens the queue as the administrator. Exit 0 on success.
TEST(BidiSharedIniChild, Play) {
  const std::string role = Role();
  if (role.empty()) GTEST_SKIP() << "runs only as a child process";
  zelt::test::QueueSide side;
  if (role == "query") {
    if (!OpenAsAnn(side)) std::_Exit(3);
    if (BidiQueryQuiet(side.ctx) != 1) std::_Exit(4);
  } else if (role == "merge") {
    g_mergeGo = OpenPoint("merge-go");
    if (g_mergeGo < 0) std::_Exit(5);
    zelt::test::setModuleTable(kMergeModule, 1);
    if (!OpenAsAdmin(side)) std::_Exit(6);
    if (!g_mergeSeen) std::_Exit(7);
    DWORD funcs[2] = {};
    std::ifstream(FuncPath()) >> funcs[0] >> funcs[1];
    if (!OneWholeState(side.ctx, funcs[0], funcs[1])) std::_Exit(8);
  }
  side.close();
  zelt::test::setModuleTable(nullptr, 0);
  std::_Exit(0);
}

// The rounds: each child waits for its go byte, runs once and answers with
// a done byte, kRounds times. "query-rounds" queries the printer as
// scripted for the round; "merge-rounds" opens the queue as the
// administrator and, when its load merged the ini, checks it took one whole
// save. Both write slowly (the platform's per-write shift), so that their
// writes interleave differently from round to round.
TEST(BidiSharedIniChild, Rounds) {
  const std::string role = Role();
  if (role != "query-rounds" && role != "merge-rounds") GTEST_SKIP() << "runs only as a child process";
  const bool query = role == "query-rounds";
  const int go = OpenPoint(query ? "round-query-go" : "round-merge-go");
  if (go < 0) std::_Exit(2);
  zelt::test::QueueSide side;
  if (!query) zelt::test::setModuleTable(kMergeModule, 1);
  if (!(query ? OpenAsAnn(side) : OpenAsAdmin(side))) std::_Exit(3);
  DWORD funcs[2] = {};
  std::ifstream(FuncPath()) >> funcs[0] >> funcs[1];
  zplat::faults::arm("durable.write.jitter", 0, -1);
  for (int round = 0; round < kRounds; ++round) {
    if (!Await(go)) std::_Exit(4);
    if (query) {
      if (BidiQueryQuiet(side.ctx) != 1) std::_Exit(5);
    } else {
      g_mergeSeen = false;
      DrvContext* ctx = side.build();
      if (!ctx) std::_Exit(6);
      const bool whole = !g_mergeSeen || OneWholeState(ctx, funcs[0], funcs[1]);
      CtxFree(ctx, 5);
      if (!whole) std::_Exit(7);
    }
    if (!Signal(query ? "round-query-done" : "round-merge-done")) std::_Exit(8);
  }
  side.close();
  zelt::test::setModuleTable(nullptr, 0);
  std::_Exit(0);
}

namespace {

class BidiSharedIniProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queue, the fake beside its driver and the shared data folder.
    zelt::test::QueueSide admin;
    ASSERT_TRUE(OpenAsAdmin(admin, true));
    ASSERT_TRUE(zelt::test::placeBidiFake(admin.ctx));
    ASSERT_EQ(SfileCreateSharedDataDirCtx(admin.ctx), 1);
    for (const char16_t* name : {u"BidiFlag", u"BidiExFlag"})
      ASSERT_TRUE(zplat::spooler::setData(u"Q1", u"PrinterDriverData", name, REG_BINARY, std::string(4, '\0')));
    std::filesystem::create_directories(zelt::test::bidiHome());
    for (const char* point : {"query.at", "query.go", "merging", "merge-go", "round-query-go", "round-merge-go",
                              "round-query-done", "round-merge-done"}) ASSERT_TRUE(MakePoint(point));
  }
  void TearDown() override {
    zelt::test::setModuleTable(nullptr, 0);
    id::setProcessUser(std::nullopt);
  }
  // The flag byte a session with the printer as scripted leaves (Ann's:
  // nothing of it reaches printer data).
  static DWORD FuncOf(zelt::test::QueueSide& ann, const std::string& script) {
    zelt::test::bidiScript(script);
    DrvContext* ctx = ann.build();
    if (!ctx) return 0xFFFF;
    ctx->work->attributesKnown = 1;
    ctx->work->attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
    DWORD func = 0xFFFF;
    if (BidiRunSession(0, kBidiQuiet, ctx) == 1) func = CtxGetBidiFunc(ctx);
    CtxFree(ctx, 5);
    return func;
  }
  static std::u16string IniValue(DrvContext* ctx, const char16_t* key) {
    WCHAR path[260] = {};
    SetupMakeSharedDataPath(path, 260, u"TV00C171.ini", ctx);
    WCHAR v[64] = {};
    ProfGetString(ctx->work->printerSection, key, u"(absent)", v, 64, path);
    return v;
  }
  // The flag bytes of the two printers, for the children too, and Ann's
  // query of the old printer waiting in the ini.
  void OldStateWaiting() {
    zelt::test::QueueSide ann;
    ASSERT_TRUE(OpenAsAnn(ann));
    oldFunc_ = FuncOf(ann, "");
    newFunc_ = FuncOf(ann, kNewPrinter);
    ASSERT_NE(oldFunc_, 0xFFFFu);
    ASSERT_NE(newFunc_, 0xFFFFu);
    ASSERT_NE(oldFunc_, newFunc_);
    std::ofstream(FuncPath()) << oldFunc_ << " " << newFunc_ << "\n";
    zelt::test::bidiScript("");
    ASSERT_EQ(BidiQueryQuiet(ann.ctx), 1);
    ASSERT_EQ(IniValue(ann.ctx, u"BidiFlag"), u"1");
    ASSERT_EQ(IniValue(ann.ctx, u"rdmPrinterMemory"), Decimal(kOldMemory));
  }
  static std::u16string Decimal(uint64_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }
  DWORD oldFunc_ = 0, newFunc_ = 0;
};

// The administrator's hand-over runs while Ann's query stores a newer
// printer: his merge has begun when her save starts. Her results must
// outlive his deletion of the section (they wait for the next hand-over),
// and his merge took one whole state.
TEST_F(BidiSharedIniProcesses, AQuerySavedDuringAHandOverIsNotLost) {
  ASSERT_NO_FATAL_FAILURE(OldStateWaiting());

  // Her next query meets the new printer; it stops at its close, right
  // before it stores.
  zelt::test::bidiScript(std::string(kNewPrinter) + "pause=query\n");
  const int queryRead = OpenPoint("query.at");
  const int merging = OpenPoint("merging");
  ASSERT_GE(queryRead, 0);
  ASSERT_GE(merging, 0);
  const pid_t query = zelt::test::spawnSelf("BidiSharedIniChild.Play", kRoleVar, "query");
  const bool queried = Await(queryRead);
  // The administrator opens the queue; inside his merge he waits while her
  // query goes on towards its save, then both go on.
  const pid_t merge = queried ? zelt::test::spawnSelf("BidiSharedIniChild.Play", kRoleVar, "merge") : -1;
  const bool merged = queried && Await(merging);
  const bool released = merged && Signal("query.go") && Signal("merge-go");
  if (!released) {
    if (query > 0) ::kill(query, SIGKILL);
    if (merge > 0) ::kill(merge, SIGKILL);
  }
  EXPECT_EQ(zelt::test::waitChild(query), 0);
  EXPECT_EQ(zelt::test::waitChild(merge), 0);
  ::close(queryRead);
  ::close(merging);
  ASSERT_TRUE(queried && merged && released);

  // Her newer results wait in the ini, whole; the next administrator's
  // open hands them over.
  zelt::test::QueueSide admin;
  {
    zelt::test::QueueSide ann;
    ASSERT_TRUE(OpenAsAnn(ann));
    EXPECT_EQ(IniValue(ann.ctx, u"BidiFlag"), u"1");
    EXPECT_EQ(IniValue(ann.ctx, u"rdmPrinterMemory"), Decimal(kNewMemory));
    EXPECT_EQ(IniValue(ann.ctx, u"BidiFunc"), Decimal(newFunc_));
  }
  ASSERT_TRUE(OpenAsAdmin(admin));
  EXPECT_EQ(ItemGetRaw(admin.ctx, kBidiSharedIniProcessesMemory, nullptr), kNewMemory);
  EXPECT_EQ(IniValue(admin.ctx, u"BidiFlag"), u"(absent)");
  BYTE func = 0;
  EXPECT_TRUE(BidiPrinterFuncGet(admin.printer, &func));
  EXPECT_EQ(func, newFunc_);
}

// Queries and hand-overs side by side, round after round, the printer
// changing every round: whatever the order of their writes, every merge
// takes one whole save, and after each round the state Ann's next sheet
// sees (printer data with the ini merged over it) is the round's printer.
TEST_F(BidiSharedIniProcesses, QueriesAndHandOversSideBySideLoseNothing) {
  ASSERT_NO_FATAL_FAILURE(OldStateWaiting());
  const int queryDone = OpenPoint("round-query-done");
  const int mergeDone = OpenPoint("round-merge-done");
  const int queryGo = OpenPoint("round-query-go");
  const int mergeGo = OpenPoint("round-merge-go");
  ASSERT_GE(queryDone, 0);
  ASSERT_GE(mergeDone, 0);
  ASSERT_GE(queryGo, 0);
  ASSERT_GE(mergeGo, 0);
  const pid_t query = zelt::test::spawnSelf("BidiSharedIniChild.Rounds", kRoleVar, "query-rounds");
  const pid_t merge = zelt::test::spawnSelf("BidiSharedIniChild.Rounds", kRoleVar, "merge-rounds");
  bool ran = true;
  for (int round = 0; round < kRounds && ran; ++round) {
    SCOPED_TRACE(round);
    const bool small = round % 2 == 0;
    zelt::test::bidiScript(small ? kNewPrinter : "");
    ran = Send(queryGo) && Send(mergeGo) && Await(queryDone) && Await(mergeDone);
    if (!ran) break;
    zelt::test::QueueSide ann;
    ASSERT_TRUE(OpenAsAnn(ann));
    EXPECT_EQ(ItemGetRaw(ann.ctx, kBidiSharedIniProcessesMemory, nullptr), small ? kNewMemory : kOldMemory);
    if (IniValue(ann.ctx, u"BidiFlag") == u"1") {
      EXPECT_EQ(IniValue(ann.ctx, u"rdmPrinterMemory"), Decimal(small ? kNewMemory : kOldMemory));
      EXPECT_EQ(IniValue(ann.ctx, u"BidiFunc"), Decimal(small ? newFunc_ : oldFunc_));
    } else {
      BYTE func = 0;
      EXPECT_TRUE(BidiPrinterFuncGet(ann.printer, &func));
      EXPECT_EQ(func, small ? newFunc_ : oldFunc_);
    }
  }
  if (!ran) {
    if (query > 0) ::kill(query, SIGKILL);
    if (merge > 0) ::kill(merge, SIGKILL);
  }
  EXPECT_EQ(zelt::test::waitChild(query), 0);
  EXPECT_EQ(zelt::test::waitChild(merge), 0);
  for (int fd : {queryDone, mergeDone, queryGo, mergeGo}) ::close(fd);
  EXPECT_TRUE(ran);
}

}  // namespace
