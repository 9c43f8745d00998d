// What a failed set leaves: a fixture handler writes a public, a private
// and a work setting, a chapter entry, the work settings to the ini,
// "rdmAction" and a printer value; the set then fails at each step in turn
// and at each allocation. The three regions come back byte for byte, the
// bitmap zero, the ini as the next set's reload would need it, and every
// printer handle the set opened is closed.
#include "status_kit.h"

#include <map>

#include "settings/devmode_layout.h"
#include "storage/data_folders.h"
#include "storage/user_lists.h"
#include "zplat/identity_host.h"
#include "zplat/spooler_host.h"

namespace {

using zelt::test::CommonRecord;
using zelt::test::FixtureRows;
using zelt::test::StatusRegions;
using zelt::test::StatusTest;
using zelt::test::captureRegions;
using zelt::test::statusScript;

constexpr WORD kStatusRollbackDmCopies = 12;
constexpr WORD kStatusRollbackFuncSelectDuplex = 58;
constexpr WORD kStatusRollbackDuplexType = 94;
constexpr WORD kStatusRollbackPerfectBindPos = 698;
constexpr WORD kStatusRollbackPrnMethod = 209;
constexpr WORD kChapterMax = 1014;
constexpr WORD kStatusRollbackChapterNum = 1016;
constexpr WORD kChapterUseTray1 = 1017;
constexpr const char16_t* kProbeValue = u"ZeltStatusProbe";

// The handler's writes. `stamp` makes each call's values its own.
int g_stamp = 0;
void writeEverything(DrvContext* c) {
  ++g_stamp;
  ItemSetRaw(c, kStatusRollbackDmCopies, uint64_t(2 + g_stamp % 50));
  ItemSetRaw(c, kStatusRollbackFuncSelectDuplex, ItemGetRaw(c, kStatusRollbackFuncSelectDuplex, nullptr) ? 0 : 1);
  ItemSetRaw(c, kChapterUseTray1, uint64_t(100 + g_stamp % 100));
  ItemSetRaw(c, kStatusRollbackPrnMethod, ItemGetRaw(c, kStatusRollbackPrnMethod, nullptr) == 3 ? 4 : 3);
  // One more chapter start after the last, or the last one's tray changed
  // when the table is full.
  ChapterEntry* table = FmChapTable(c);
  const int32_t used = FmChapUsedCount(c);
  if (used < FmChapLimit(c)) {
    ChapterEntry& e = table[used];
    e.page = static_cast<int16_t>(used ? table[used - 1].page + 1 : 1);
    e.kind = 1;
    e.tray = 3;
    ItemSetRaw(c, kStatusRollbackChapterNum, uint64_t(used + 1));
  } else if (used > 0) {
    table[used - 1].tray = static_cast<int16_t>(g_stamp % 7);
  }
  ExcSaveWorkItems(c);
  const std::u16string action = u"7" + std::u16string(1, char16_t(u'0' + g_stamp % 10));
  WritePrivateProfileStringW(UlistGetSection(c), u"rdmAction", action.c_str(), SfileGetPrinterIniPath(c));
  const DWORD probe = DWORD(g_stamp);
  SetPrinterDataW(c->printer, const_cast<WCHAR*>(kProbeValue), REG_DWORD,
                  reinterpret_cast<BYTE*>(const_cast<DWORD*>(&probe)), 4);
}

class StatusRollback : public StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    // An administrator, so the set opens the printer for all access and the
    // handler's printer value lands.
    zplat::identity::User admin = zplat::identity::current();
    admin.admin = true;
    zplat::identity::setThreadUser(admin);
    g_stamp = 0;
    setPrinterString(u"ChapterMax", u"20");
    setPrinterString(u"PrnMethod", u"1");
  }
  void TearDown() override {
    zplat::faults::clear();
    zplat::identity::setThreadUser(std::nullopt);
    StatusTest::TearDown();
  }

  // What the next set's reload reads back of the keys a rollback stores:
  // the chapter settings and table, and "PrnMethod".
  std::map<std::u16string, std::u16string> readBack() {
    std::map<std::u16string, std::u16string> keys;
    for (const char16_t* key : {u"ChapterMax", u"wdmChapterNum", u"wdmChapterUseTray1", u"PrnMethod"})
      keys[key] = printerString(key);
    int count = 0;
    for (char16_t ch : keys[u"wdmChapterNum"]) {
      if (ch < u'0' || ch > u'9' || count > 512) break;
      count = count * 10 + (ch - u'0');
    }
    for (int i = 0; i < count && i < 512; ++i) {
      for (int field = kChapFieldPage; field <= kChapFieldRange; ++field) {
        WCHAR name[32];
        FmChapKeyName(name, i, field);
        keys[name] = printerString(name);
      }
    }
    return keys;
  }
  std::u16string action() { return printerString(u"rdmAction"); }
  DWORD probe() {
    DWORD type = 0, v = 0, needed = 0;
    if (GetPrinterDataW(printer, const_cast<WCHAR*>(kProbeValue), &type, reinterpret_cast<BYTE*>(&v), 4, &needed) !=
        ERROR_SUCCESS)
      return 0;
    return v;
  }

  // One failing set and everything its failure must leave. `handlerCalled`
  // decides what the ini may show.
  void expectRolledBack(ApiHandle h, uint32_t id, uint32_t code, bool handlerCalled, int allocSkip = -1) {
    DrvContext* ctx = ctxOf(h);
    // Another process's chapter setting: a set refused before its handler
    // must not put this handle's older copy over it.
    const std::u16string theirs = printerString(u"wdmChapterUseTray1");
    if (!handlerCalled) setPrinterString(u"wdmChapterUseTray1", u"777");
    const StatusRegions before = captureRegions(ctx);
    const std::string iniBefore = printerIniBytes();
    const auto keysBefore = readBack();
    const int stampBefore = g_stamp;
    const int callsBefore = statusScript().setCalls;
    BYTE bitmap[64];
    std::memset(bitmap, 0xA5, sizeof bitmap);
    CommonRecord rec;
    const int openBefore = zplat::spooler::openPrinterHandles();
    if (allocSkip >= 0) zplat::faults::arm("alloc", allocSkip, 1);
    EXPECT_EQ(ApiSetStatus(h, id, &rec, bitmap, 0), -1);
    zplat::faults::clear();
    EXPECT_EQ(zplat::spooler::openPrinterHandles(), openBefore);
    EXPECT_EQ(ApiGetLastError(h), int32_t(code));
    EXPECT_EQ(statusScript().setCalls - callsBefore, handlerCalled ? 1 : 0);
    const StatusRegions after = captureRegions(ctx);
    EXPECT_TRUE(after.devmode == before.devmode) << "DEVMODE";
    EXPECT_TRUE(after.work == before.work) << "work settings";
    EXPECT_TRUE(after.chapters == before.chapters) << "chapter table";
    EXPECT_EQ(std::count(bitmap, bitmap + 64, 0), 64);
    EXPECT_EQ(ctx->printer, nullptr);
    if (!handlerCalled) {
      EXPECT_TRUE(printerIniBytes() == iniBefore) << "the ini before the handler";
      setPrinterString(u"wdmChapterUseTray1", theirs.c_str());
      return;
    }
    EXPECT_TRUE(readBack() == keysBefore);
    if (g_stamp != stampBefore) {
      // What the handler stored elsewhere stays.
      EXPECT_EQ(action(), u"7" + std::u16string(1, char16_t(u'0' + g_stamp % 10)));
      EXPECT_EQ(probe(), DWORD(g_stamp));
    }
  }
};

// Each step of the set failing in turn.
TEST_F(StatusRollback, EachStepFailsWholly) {
  FixtureRows rows;
  rows.handled(1, kStatusRollbackDmCopies);
  rows.handled(5, kStatusRollbackPerfectBindPos);
  rows.handled(9, kStatusRollbackDmCopies);
  rows.handled(15, kStatusRollbackDuplexType);
  rows.handled(30, kStatusRollbackDmCopies);
  rows.handled(40, kStatusRollbackDmCopies);
  rows.handled(70, kStatusRollbackDmCopies);
  rows.caps(270).query = [](DrvContext*, uint32_t, void*) -> int32_t { return 1; };
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  ASSERT_EQ(ItemGetRaw(ctx, kChapterMax, nullptr), 20u);
  // Two chapters to start with, in the ini as in memory.
  statusScript().set = [](DrvContext* c, uint32_t, void*) -> int32_t {
    writeEverything(c);
    return 1;
  };
  CommonRecord rec;
  ASSERT_EQ(ApiSetStatus(h, 9, &rec, nullptr, 0), 0);
  ASSERT_EQ(ApiSetStatus(h, 9, &rec, nullptr, 0), 0);
  ASSERT_EQ(FmChapUsedCount(ctx), 2);

  enum Handler { Writes, FailsFirst, FailsAfterWrites, BreaksThePass };
  struct Case {
    const char* name;
    uint32_t id;
    std::function<void()> arrange;
    Handler handler;
    bool verifyFails;
    uint32_t code;
    bool handlerCalled;
    int allocSkip = -1;  // the allocation of the set that fails
  } cases[] = {
      {"devmode copy", 9, [] {}, Writes, false, 100, false, 0},
      {"work copy", 9, [] {}, Writes, false, 100, false, 1},
      {"chapter copy", 9, [] {}, Writes, false, 100, false, 2},
      {"offered gate", 5, [] {}, Writes, false, 2, false},
      {"build-flag gate", 1, [&] { ApiSetStatusBuildFlags(3); CtxSetTSE(ctx, 1); }, Writes, false, 1002, false},
      {"terminal-server gate", 30, [&] { ApiSetStatusBuildFlags(0xFFFFFFFFu); }, Writes, false, 1002, false},
      {"colour-macro gate", 40, [&] { CtxSetTSE(ctx, 0); }, Writes, false, 1000, false},
      {"version gate", 70, [&] { init(h, 14); }, Writes, false, 2, false},
      {"rules gate", 15, [&] { init(h, 20); ItemSetRaw(ctx, kStatusRollbackFuncSelectDuplex, 1); }, Writes, false, 7, false},
      {"handler before its writes", 9, [] {}, FailsFirst, false, 7, true},
      {"handler after its writes", 9, [] {}, FailsAfterWrites, false, 7, true},
      {"consequence pass", 9, [] {}, BreaksThePass, false, 100, true},
      {"verify", 9, [] {}, Writes, true, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    switch (c.handler) {
      case Writes:
        statusScript().set = [](DrvContext* x, uint32_t, void*) -> int32_t {
          writeEverything(x);
          return 1;
        };
        break;
      case FailsFirst:
        statusScript().set = [](DrvContext*, uint32_t, void*) -> int32_t { return -1; };
        break;
      case FailsAfterWrites:
        statusScript().set = [](DrvContext* x, uint32_t, void*) -> int32_t {
          writeEverything(x);
          return 0;
        };
        break;
      case BreaksThePass:
        // The pass's copy of the chapter table is the next allocation.
        statusScript().set = [](DrvContext* x, uint32_t, void*) -> int32_t {
          writeEverything(x);
          zplat::faults::arm("alloc", 0, 1);
          return 1;
        };
        break;
    }
    statusScript().verify = [&c](DrvContext*, uint32_t, void*) -> int32_t { return c.verifyFails ? 0 : 1; };
    expectRolledBack(h, c.id, c.code, c.handlerCalled, c.allocSkip);
    zplat::faults::clear();
  }
  // The next set's reload finds what the failed sets left: the table and
  // job type of the last success.
  statusScript().set = nullptr;
  statusScript().verify = nullptr;
  ASSERT_EQ(ApiSetStatus(h, 9, &rec, nullptr, 0), 0);
  EXPECT_EQ(FmChapUsedCount(ctx), 2);
  EXPECT_EQ(ItemGetRaw(ctx, kStatusRollbackPrnMethod, nullptr), 4u);
}

// Every allocation of a set failing in turn, until one runs through: each
// set either succeeds or leaves everything as it found it.
TEST_F(StatusRollback, EachAllocationFailsWholly) {
  FixtureRows rows;
  rows.handled(9, kStatusRollbackDmCopies);
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  statusScript().set = [](DrvContext* c, uint32_t, void*) -> int32_t {
    writeEverything(c);
    return 1;
  };
  int failures = 0, successes = 0;
  for (int k = 1; k < 5000; ++k) {
    SCOPED_TRACE(k);
    const StatusRegions before = captureRegions(ctx);
    const auto keysBefore = readBack();
    const int calls = statusScript().setCalls;
    BYTE bitmap[64];
    std::memset(bitmap, 0xA5, sizeof bitmap);
    CommonRecord rec;
    const int openBefore = zplat::spooler::openPrinterHandles();
    zplat::faults::arm("alloc", k - 1, 1);
    const int32_t result = ApiSetStatus(h, 9, &rec, bitmap, 0);
    const bool hit = zplat::faults::calls("alloc") >= k;
    zplat::faults::clear();
    EXPECT_EQ(zplat::spooler::openPrinterHandles(), openBefore);
    EXPECT_EQ(ctx->printer, nullptr);
    if (result == 0) {
      ++successes;
      if (!hit) break;
      continue;
    }
    ++failures;
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ApiGetLastError(h), 100);
    EXPECT_TRUE(captureRegions(ctx) == before);
    EXPECT_EQ(std::count(bitmap, bitmap + 64, 0), 64);
    if (statusScript().setCalls != calls) {
      EXPECT_TRUE(readBack() == keysBefore);
    }
  }
  // The three copies and the pass's copy fail the set; the rest may not.
  EXPECT_GE(failures, 4);
  EXPECT_GE(successes, 1);
}

// A verify failure after the pass stored rdmPrnMethod: the stored value is
// the one before the set, so the next set's reload does not revive it.
TEST_F(StatusRollback, AFailedChangeOfTheJobTypeIsNotRevived) {
  FixtureRows rows;
  rows.handled(9, kStatusRollbackDmCopies);
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  ASSERT_EQ(ItemGetRaw(ctx, kStatusRollbackPrnMethod, nullptr), 1u);
  statusScript().set = [](DrvContext* c, uint32_t, void*) -> int32_t {
    ItemSetRaw(c, kStatusRollbackPrnMethod, 3);
    return 1;
  };
  statusScript().verify = [](DrvContext*, uint32_t, void*) -> int32_t { return 0; };
  CommonRecord rec;
  EXPECT_EQ(ApiSetStatus(h, 9, &rec, nullptr, 0), -1);
  EXPECT_EQ(printerString(u"PrnMethod"), u"1");
  EXPECT_EQ(ItemGetRaw(ctx, kStatusRollbackPrnMethod, nullptr), 1u);
  statusScript().set = nullptr;
  statusScript().verify = nullptr;
  EXPECT_EQ(ApiSetStatus(h, 9, &rec, nullptr, 0), 0);
  EXPECT_EQ(ItemGetRaw(ctx, kStatusRollbackPrnMethod, nullptr), 1u);
}

// "ChapterMax" raised past the table after enable: the next sets' reload
// takes it, and neither a set nor a failed one walks past the 512 entries.
TEST_F(StatusRollback, ChapterMaxPastTheTableStaysInBounds) {
  FixtureRows rows;
  rows.handled(9, kStatusRollbackDmCopies);
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  // Every entry used, as a stored table could claim.
  auto* table = static_cast<ChapterEntry*>(ctx->work->chapterTable);
  for (int i = 0; i < 512; ++i) table[i] = {int16_t(i + 1), 1, 1, 0, {}};
  struct Case {
    const char16_t* stored;
    uint64_t limit;  // what the set's reload leaves in the one-byte setting
  } cases[] = {{u"600", 255}, {u"511", 255}, {u"70000", 255}, {u"-3", 0}, {u"40", 40}};
  for (const Case& c : cases) {
    const char16_t* max = c.stored;
    SCOPED_TRACE(std::string(max, max + std::char_traits<char16_t>::length(max)));
    setPrinterString(u"ChapterMax", max);
    setPrinterString(u"wdmChapterNum", u"5000");
    statusScript().set = [](DrvContext* c, uint32_t, void*) -> int32_t {
      ItemSetRaw(c, kStatusRollbackChapterNum, 30000);
      return 1;
    };
    statusScript().verify = nullptr;
    BYTE bitmap[64] = {};
    CommonRecord rec;
    EXPECT_EQ(ApiSetStatus(h, 9, &rec, bitmap, 0), 0);
    EXPECT_EQ(ItemGetRaw(ctx, kChapterMax, nullptr), c.limit);
    statusScript().verify = [](DrvContext*, uint32_t, void*) -> int32_t { return 0; };
    const StatusRegions before = captureRegions(ctx);
    EXPECT_EQ(ApiSetStatus(h, 9, &rec, bitmap, 0), -1);
    EXPECT_TRUE(captureRegions(ctx) == before);
    EXPECT_EQ(ctx->work->chapterCapacity, 512u);
  }
}

}  // namespace
