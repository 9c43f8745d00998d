// Capability dispatch: the command ids, the gates before a handler, the
// error bookkeeping, the sizing bound on a caller's list buffer, the
// settings mutex, and every capability on the full sample answering with
// counts that equal its fills and leaving the settings as they were.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <chrono>
#include <cstring>
#include <tuple>
#include <thread>
#include <vector>

#include "api/api_caps.h"
#include "api/api_caps_internal.h"
#include "../../exclude/public/zeltdrv_caps_record.h"
#include "api_items_kit.h"
#include "api_kit.h"
#include "child_process.h"
#include "settings/devmode_layout.h"
#include "settings/sys_env.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"

namespace {

using zelt::test::ApiTest;

// Every capability id of the ranges and the extension ids.
std::vector<uint32_t> allCapabilityIds() {
  std::vector<uint32_t> ids;
  for (uint32_t id = 1; id <= 145; ++id) ids.push_back(id);
  for (uint32_t id = 257; id <= 282; ++id) ids.push_back(id);
  for (uint32_t id : {0x30000u, 0x40000u, 0x50000u}) ids.push_back(id);
  return ids;
}

// Bytes a call with `count` entries may write for `id` (0: no buffer use).
size_t bufferBytes(uint32_t id, int32_t count) {
  const ApiCapsShape* shape = ApiFindCapsShape(id);
  if (!shape) return 0;
  if (shape->layout == kCapsValues || shape->layout == kCapsCells || shape->layout == kCapsSizes)
    return count > 0 ? size_t(count) * shape->entryBytes : 0;
  return shape->entryBytes;
}

class CapsTest : public ApiTest {
 protected:
  void setPresetCount(int n) {
    setPrinterString(u"Count", std::u16string(1, char16_t(u'0' + n)).c_str());
    for (int i = 0; i < n; ++i) {
      const std::u16string key = u"PresetList" + std::u16string(1, char16_t(u'0' + i)) + u"Name";
      setPrinterString(key.c_str(), (u"Preset " + std::u16string(1, char16_t(u'A' + i))).c_str());
    }
  }
};

TEST_F(CapsTest, StatusBitmapLengthFollowsTheVersionAndKeepsTheLastError) {
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  ApiSetLastError(h, 7);
  init(h, 5);
  EXPECT_EQ(ApiGetCaps(h, 0, nullptr), 32);
  init(h, 6);
  EXPECT_EQ(ApiGetCaps(h, 0, nullptr), 64);
  init(h, 9);
  std::vector<BYTE> bitmap(64, 0xEE);
  EXPECT_EQ(ApiGetCaps(h, 0, bitmap.data()), 64);
  EXPECT_EQ(bitmap[0] & 0x80, 0x80);  // status 1
  EXPECT_EQ(ApiGetLastError(h), 7);
}

TEST_F(CapsTest, IdsAndHandlesThatAreNoCapability) {
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  BYTE buffer[16] = {};
  for (uint32_t id : {58u, 59u, 68u, 273u, 600u, 0x80000003u, 0xFFFFFFFFu, 146u, 283u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(ApiGetCaps(h, id, nullptr), 0);
    EXPECT_EQ(ApiGetCaps(h, id, buffer), 0);
  }
  const ApiHandle dead = openAt(20);
  disable(dead);
  for (ApiHandle bad : {ApiHandle(0), dead, ApiHandle(0x5A5A5A5A)}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ApiGetCaps(bad, 1, nullptr), -1);
    EXPECT_EQ(ApiGetCaps(bad, 0, nullptr), -1);
    EXPECT_EQ(ApiGetCaps(bad, 0x80000001u, nullptr), -1);
  }
  // The record commands.
  EXPECT_EQ(ApiGetCaps(0, 0x80000002u, nullptr), 1);
  EXPECT_EQ(ApiGetCaps(h, 0x80000002u, buffer), -1);
  // Ids past the limits of a lower version answer 0 though supported.
  init(h, 5);
  EXPECT_EQ(ApiGetCaps(h, 60, nullptr), 0);
  EXPECT_EQ(ApiGetCaps(h, 257, nullptr), 0);
  EXPECT_EQ(ApiGetCaps(h, 1, nullptr), 1);
}

// Every capability at versions 5, 14 and 20: a list's count equals what it
// writes into a buffer of exactly that size, a record answer writes only
// its own bytes, and the working buffer is byte-identical afterwards
// (capability 18 settles its two installed flags first).
TEST_F(CapsTest, EveryCapabilityCountsWhatItFillsAndChangesNoSetting) {
  for (int32_t version : {5, 14, 20}) {
    SCOPED_TRACE(version);
    const ApiHandle h = openAt(version);
    ASSERT_NE(h, 0u);
    DrvContext* ctx = ApiHandleFind(h);
    ApiGetCaps(h, 18, nullptr);
    const std::vector<BYTE> before(ctx->devmode->bytes, ctx->devmode->bytes + DmBufferSize());
    for (uint32_t id : allCapabilityIds()) {
      SCOPED_TRACE(id);
      const int32_t n = ApiGetCaps(h, id, nullptr);
      const size_t bytes = bufferBytes(id, n);
      if (!bytes) continue;
      // Exactly sized on the heap: a write past it is a sanitizer report.
      std::vector<BYTE> buffer(bytes, 0);
      const int32_t filled = ApiGetCaps(h, id, buffer.data());
      const ApiCapsShape* shape = ApiFindCapsShape(id);
      if (shape->layout == kCapsValues || shape->layout == kCapsCells || shape->layout == kCapsSizes) {
        EXPECT_EQ(filled, n);
        if (shape->layout == kCapsCells) {
          for (int32_t i = 0; i < filled; ++i) {
            EXPECT_NE(std::memchr(buffer.data() + size_t(i) * shape->entryBytes, 0, shape->entryBytes), nullptr)
                << "cell " << i << " has no NUL inside";
          }
        }
      }
    }
    const std::vector<BYTE> after(ctx->devmode->bytes, ctx->devmode->bytes + DmBufferSize());
    EXPECT_EQ(before, after);
    EXPECT_EQ(ctx->printer, nullptr);
    disable(h);
  }
}

// Single answers of the full sample at version 20, with the record a query
// writes: the pairs pack into the answer, a limit without a definition
// answers -1 and leaves the buffer alone.
TEST_F(CapsTest, SingleAnswersAndTheRecordsTheyWrite) {
  struct Case {
    uint32_t id;
    int32_t answer;
    std::vector<BYTE> written;  // the 8-byte buffer afterwards (0xCC before)
  };
  const std::vector<BYTE> untouched(8, 0xCC);
  auto bytes = [](std::initializer_list<int> b) {
    std::vector<BYTE> v(8, 0xCC);
    size_t i = 0;
    for (int x : b) v[i++] = BYTE(x);
    return v;
  };
  const Case cases[] = {
      {1, 1, untouched},
      {24, 1, untouched},
      {9, 1, untouched},      // the model's landscape angle is 90
      {17, 999, untouched},   // dmCopies' maximum
      {20, 400 | 400 << 16, bytes({0x90, 0x01, 0x90, 0x01})},
      {21, 25 | 25 << 16, bytes({25, 0, 25, 0})},
      {74, 1, untouched},
      {95, 1, untouched},
      {0x40000, 0, untouched},  // no "ZELTAPIFunc1" bits
      {131, -1, untouched},     // the adjustment table has no rows
      {144, -1, untouched},
      {135, -1, untouched},     // no cut-position definition
      {26, 508, untouched},     // 2400 dots, rounded up to 0.1 mm
      {27, -508, untouched},    // -2400 dots: the sign kept
      {258, 50, untouched},     // the sample's brightness maximum
      {259, 65486, untouched},  // its minimum -50, the low 16 bits
      {129, 0, untouched},      // no application command rows: 0 on every model
      {130, 0, untouched},
      {124, 1, bytes({})},      // overwritten below
  };
  const ApiHandle h = openAt(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<BYTE> buffer(8, 0xCC);
    EXPECT_EQ(ApiGetCaps(h, c.id, buffer.data()), c.answer);
    if (c.id != 124) {
      EXPECT_EQ(buffer, c.written);
    }
  }
  // 124 and 13 give the same extent, in i32 and packed i16.
  int32_t wide[2] = {};
  int16_t narrow[2] = {};
  EXPECT_EQ(ApiGetCaps(h, 124, wide), 1);
  const int32_t packed = ApiGetCaps(h, 13, narrow);
  EXPECT_EQ(wide[0], narrow[0]);
  EXPECT_EQ(wide[1], narrow[1]);
  EXPECT_EQ(packed, int32_t(uint16_t(narrow[0])) | int32_t(narrow[1]) << 16);
  EXPECT_GT(packed, 0);
}

// Answers that hang on the version in effect, the model ini's function
// bits ("ZELTAPIFunc1", read at each call) and the header-and-footer lock.
TEST_F(CapsTest, VersionGatesAndFunctionBits) {
  struct Case {
    int32_t version;
    const char16_t* bits;  // NULL: no key
    bool headerFooterLock;
    uint32_t id;
    int32_t answer;
  };
  const Case cases[] = {
      {17, u"2047", true, 0x50000, 0},  // the lock counts from version 18 only
      {18, nullptr, true, 0x50000, 1},
      {18, nullptr, false, 0x50000, 0},
      {16, u"1024", false, 0x40000, 0},
      {17, u"1024", false, 0x40000, 1},
      {17, u"1023", false, 0x40000, 0},
      {14, u"512", false, 118, 0},
      {15, u"512", false, 118, 1},
      {20, u"4", false, 57, 1},
      {20, u"3", false, 57, 0},
      {20, u"four", false, 57, 0},  // not a number: no bits
      {9, nullptr, false, 74, 0},
      {10, nullptr, false, 74, 1},
      {12, nullptr, false, 95, 0},
      {13, nullptr, false, 95, 1},
  };
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ApiHandleFind(h);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " at version " << c.version);
    WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIFunc1", c.bits, modelIni.c_str());
    ItemSetRaw(ctx, 10427, c.headerFooterLock ? 1 : 0);  // the header-and-footer lock bit
    init(h, c.version);
    EXPECT_EQ(ApiGetCaps(h, c.id, nullptr), c.answer);
  }
  // Watermark kind 128 needs version 3 and function bit 1.
  auto kinds = [&] {
    const int32_t n = ApiGetCaps(h, 30, nullptr);
    std::vector<uint32_t> out(size_t(n > 0 ? n : 0));
    if (n > 0) {
      EXPECT_EQ(ApiGetCaps(h, 30, out.data()), n);
    }
    return out;
  };
  auto lists128 = [](const std::vector<uint32_t>& v) { return std::find(v.begin(), v.end(), 128u) != v.end(); };
  WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIFunc1", u"1", modelIni.c_str());
  init(h, 3);
  EXPECT_TRUE(lists128(kinds()));
  init(h, 2);
  EXPECT_FALSE(lists128(kinds()));
  WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIFunc1", u"0", modelIni.c_str());
  init(h, 3);
  const std::vector<uint32_t> without = kinds();
  EXPECT_FALSE(without.empty());
  EXPECT_FALSE(lists128(without));
}

// The colour lists computed with rdmAdjustMode 1 set it to 0 for the query
// and back to 1 afterwards, also when the list fails (the sample describes
// no colour mode); the working buffer is as it was.
TEST_F(CapsTest, TheColourListsPutTheAdjustModeBack) {
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ApiHandleFind(h);
  constexpr WORD kAdjustMode = 128;
  ItemSetRaw(ctx, kAdjustMode, 1);
  const std::vector<BYTE> before(ctx->devmode->bytes, ctx->devmode->bytes + DmBufferSize());
  for (uint32_t id : {61u, 281u, 282u}) {
    SCOPED_TRACE(id);
    const int32_t n = ApiGetCaps(h, id, nullptr);
    EXPECT_GE(n, 0);
    std::vector<BYTE> buffer(bufferBytes(id, n) + 1, 0);
    EXPECT_EQ(ApiGetCaps(h, id, buffer.data()), n);
    EXPECT_EQ(ItemGetRaw(ctx, kAdjustMode, nullptr), 1u);
  }
  EXPECT_EQ(std::vector<BYTE>(ctx->devmode->bytes, ctx->devmode->bytes + DmBufferSize()), before);
}

// A model of driver type 1 offers no emulation list: -1 with error 3 and
// the buffer untouched, while the record still stands with the list's
// fields 0.
TEST_F(CapsTest, EmulationsOfADriverTypeOneModelAnswerError3) {
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ApiHandleFind(h);
  ASSERT_GT(ApiGetCaps(h, 45, nullptr), 0);
  ctx->model->m[kMdlDriverType - 1].n = 1;
  ApiSetLastError(h, 7);
  EXPECT_EQ(ApiGetCaps(h, 45, nullptr), -1);
  EXPECT_EQ(ApiGetLastError(h), 3);
  std::vector<uint32_t> kept(8, 0xAAAAAAAA);
  EXPECT_EQ(ApiGetCaps(h, 45, kept.data()), -1);
  EXPECT_EQ(kept, std::vector<uint32_t>(8, 0xAAAAAAAA));
  const int32_t answer = ApiGetCaps(h, 0x80000001u, nullptr);
  ASSERT_GT(answer, 0);
  auto* record = reinterpret_cast<ZELTDRV_ALL_CAPS*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
  EXPECT_EQ(record->cap45Count, 0u);
  EXPECT_EQ(record->cap45Entries, 0u);
  EXPECT_EQ(ApiGetCaps(h, 0x80000002u, record), 1);
}

TEST_F(CapsTest, AFillWritesNoMoreThanTheHandlesLastSizingCall) {
  setPresetCount(2);
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(ApiGetCaps(h, 85, nullptr), 2);
  std::vector<uint32_t> ids(2, 0xAAAAAAAA);
  EXPECT_EQ(ApiGetCaps(h, 85, ids.data()), 2);
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2}));
  std::vector<char> names(2 * 64, 'x');
  EXPECT_EQ(ApiGetCaps(h, 86, names.data()), 2);
  EXPECT_STREQ(names.data(), "Preset A");
  EXPECT_STREQ(names.data() + 64, "Preset B");

  // Another process adds a preset between the two calls: nothing written.
  setPresetCount(3);
  std::vector<uint32_t> kept(2, 0xAAAAAAAA);
  EXPECT_EQ(ApiGetCaps(h, 85, kept.data()), -1);
  EXPECT_EQ(ApiGetLastError(h), 100);
  EXPECT_EQ(kept, std::vector<uint32_t>(2, 0xAAAAAAAA));
  // The name list shares its value list's slot.
  std::vector<char> keptNames(2 * 64, 'x');
  EXPECT_EQ(ApiGetCaps(h, 86, keptNames.data()), -1);
  EXPECT_EQ(keptNames, std::vector<char>(2 * 64, 'x'));
  // A new sizing call takes the new count.
  EXPECT_EQ(ApiGetCaps(h, 86, nullptr), 3);
  std::vector<uint32_t> three(3, 0);
  EXPECT_EQ(ApiGetCaps(h, 85, three.data()), 3);
  // A handle that never sized the list is taken on trust.
  const ApiHandle fresh = openAt(20);
  std::vector<uint32_t> trusted(3, 0);
  EXPECT_EQ(ApiGetCaps(fresh, 85, trusted.data()), 3);
}

TEST_F(CapsTest, PresetNamesAreCutOnACharacterBoundaryInsideTheirCell) {
  setPrinterString(u"Count", u"2");
  setPrinterString(u"PresetList0Name", std::u16string(80, u'n').c_str());
  setPrinterString(u"PresetList1Name", std::u16string(1000, u'm').c_str());
  const ApiHandle h = openAt(20);
  ASSERT_EQ(ApiGetCaps(h, 86, nullptr), 2);
  std::vector<char> names(2 * 64, 'x');
  ASSERT_EQ(ApiGetCaps(h, 86, names.data()), 2);
  EXPECT_EQ(std::string(names.data()), std::string(63, 'n'));
  EXPECT_EQ(std::string(names.data() + 64), std::string(63, 'm'));
}

// Fixture rows: every capability row of the library with one replaced.
struct CapsFixtureRows {
  explicit CapsFixtureRows(uint32_t id, WORD lock, ApiCapsHandler* query) : CapsFixtureRows({id}, lock, query) {}
  CapsFixtureRows(std::initializer_list<uint32_t> ids, WORD lock, ApiCapsHandler* query) {
    const ApiItemTables* shared = ApiSharedItemTables();
    tables = *shared;
    low.assign(shared->capsLow, shared->capsLow + shared->capsLowCount);
    high.assign(shared->capsHigh, shared->capsHigh + shared->capsHighCount);
    for (uint32_t id : ids) {
      CapsItemDef& row = id >= 257 ? high[id - 257] : low[id - 1];
      row.lockSetting = lock;
      row.query = query;
    }
    tables.capsLow = low.data();
    tables.capsHigh = high.data();
    zelt::test::setApiItemTables(&tables);
  }
  ~CapsFixtureRows() { zelt::test::setApiItemTables(nullptr); }
  ApiItemTables tables;
  std::vector<CapsItemDef> low, high;
};

int g_calls = 0;
int32_t g_answer = 0;
HANDLE g_printerSeen = nullptr;
int g_printersOpen = 0;
int32_t countingHandler(DrvContext* ctx, uint32_t, void*) {
  ++g_calls;
  g_printerSeen = ctx->printer;
  g_printersOpen = zplat::spooler::openPrinterHandles();
  return g_answer;
}

TEST_F(CapsTest, TheLockGateAnswersZeroBeforeTheHandler) {
  // rdmExtOutputEMFSpool is offered on the sample; a setting the model does
  // not describe (wdmChapterMax has no node) closes the gate.
  const ApiHandle h = openAt(20);
  for (const auto& [lock, calls, answer] : {std::tuple<WORD, int, int32_t>{1014, 0, 0}, {0, 1, 5}}) {
    CapsFixtureRows rows(64, lock, countingHandler);
    g_calls = 0;
    g_answer = 5;
    EXPECT_EQ(ApiGetCaps(h, 64, nullptr), answer);
    EXPECT_EQ(g_calls, calls);
  }
}

TEST_F(CapsTest, AFailedHandlerLeavesError100AndSuccessKeepsIt) {
  const ApiHandle h = openAt(20);
  CapsFixtureRows rows(1, 0, countingHandler);
  const int printers = zplat::spooler::openPrinterHandles();
  g_answer = -1;
  EXPECT_EQ(ApiGetCaps(h, 1, nullptr), -1);
  EXPECT_EQ(ApiGetLastError(h), 100);
  g_answer = 1;
  ApiSetLastError(h, 7);
  EXPECT_EQ(ApiGetCaps(h, 1, nullptr), 1);
  EXPECT_EQ(ApiGetLastError(h), 7);
  // The handler saw the call's printer; the context holds none afterwards.
  EXPECT_NE(g_printerSeen, nullptr);
  EXPECT_EQ(g_printersOpen, printers + 1);
  EXPECT_EQ(zplat::spooler::openPrinterHandles(), printers);
  EXPECT_EQ(ApiHandleFind(h)->printer, nullptr);
}

TEST_F(CapsTest, TheBuildFlagGateClosesOnlyWithBitZero) {
  const ApiHandle h = openAt(20);
  DrvContext* ctx = ApiHandleFind(h);
  CapsFixtureRows rows(1, 0, countingHandler);
  g_answer = 1;
  CtxSetTSE(ctx, 1);
  EXPECT_EQ(ApiGetCaps(h, 1, nullptr), 1);
  ApiCapsSetBuildFlags(3);
  EXPECT_EQ(ApiGetCaps(h, 1, nullptr), 0);
  ApiCapsSetBuildFlags(2);
  CtxSetTSE(ctx, 0);
}

TEST_F(CapsTest, TerminalServerGateClosesTheJobStoreCapabilities) {
  const ApiHandle h = openAt(20);
  DrvContext* ctx = ApiHandleFind(h);
  CapsFixtureRows rows(51, 0, countingHandler);
  g_answer = 1;
  g_calls = 0;
  CtxSetTSE(ctx, 1);
  EXPECT_EQ(ApiGetCaps(h, 51, nullptr), 0);
  EXPECT_EQ(g_calls, 0);
  CtxSetTSE(ctx, 0);
  EXPECT_EQ(ApiGetCaps(h, 51, nullptr), 1);
}

TEST_F(CapsTest, NestedTakesOfTheSettingsMutexDoNotBlock) {
  const ApiHandle h = openAt(20);
  // The thread already holds the mutex, as a storage call around the query
  // would; capability 86 asks 85 through the dispatch inside.
  SysAcquireSettingsMutex(nullptr);
  EXPECT_GE(ApiGetCaps(h, 86, nullptr), 0);
  SysReleaseSettingsMutex(nullptr);
  // Another thread waits while this one holds it.
  SysAcquireSettingsMutex(nullptr);
  std::atomic<bool> done{false};
  std::thread other([&] {
    ApiGetCaps(h, 1, nullptr);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done);
  SysReleaseSettingsMutex(nullptr);
  other.join();
  EXPECT_TRUE(done);
}

// Another process holding the settings mutex: its role is in
// ZELT_CAPS_MUTEX_ROLE, and it works in the parent's root.
TEST(CapsMutexChild, Play) {
  const char* role = std::getenv("ZELT_CAPS_MUTEX_ROLE");
  if (!role || !*role) GTEST_SKIP() << "runs only as a child process";
  SysAcquireSettingsMutex(nullptr);
  std::ofstream(zplat::rootDir() + "/held").put('1');
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::ofstream(zplat::rootDir() + "/releasing").put('1');
  SysReleaseSettingsMutex(nullptr);
}

// The mutex is the machine's, not the process's: a query waits for another
// process that holds it, and answers once it lets go.
TEST_F(CapsTest, AQueryWaitsForAnotherProcessHoldingTheSettingsMutex) {
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  const pid_t child = zelt::test::spawnSelf("CapsMutexChild.Play", "ZELT_CAPS_MUTEX_ROLE", "hold");
  ASSERT_GT(child, 0);
  const auto exists = [](const char* name) { return std::ifstream(zplat::rootDir() + "/" + name).good(); };
  for (int i = 0; i < 1000 && !exists("held"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(exists("held"));
  EXPECT_GE(ApiGetCaps(h, 1, nullptr), 0);
  EXPECT_TRUE(exists("releasing")) << "the query ran while the other process held the mutex";
  EXPECT_EQ(zelt::test::waitChild(child), 0);
}

}  // namespace

namespace {

using zelt::test::ApiTest;

int32_t noEntries(DrvContext*, uint32_t, void*) { return 0; }

// These tests run with the names of the paper-out values (16) and the
// emulation list (45) listing nothing, so what they pin of the record does
// not move with the sample's lists.
class CapsRecordTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    rows = std::make_unique<CapsFixtureRows>(std::initializer_list<uint32_t>{16, 45}, 0, noEntries);
  }
  void TearDown() override {
    rows.reset();
    ApiTest::TearDown();
  }
  std::unique_ptr<CapsFixtureRows> rows;
  static const ZELTDRV_ALL_CAPS* recordAt(int32_t answer) {
    return reinterpret_cast<const ZELTDRV_ALL_CAPS*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
  }
};

TEST_F(CapsRecordTest, TheRecordLiesBelow2GBAndHoldsTheSingleAnswers) {
  const ApiHandle h = openAt(20);
  const int32_t answer = ApiGetCaps(h, 0x80000001u, nullptr);
  ASSERT_GT(answer, 0);
  const ZELTDRV_ALL_CAPS* r = recordAt(answer);
  EXPECT_EQ(ApiLiveRecordCount(), 1);
  EXPECT_NE(r->statusBitmap, 0u);
  EXPECT_EQ(r->cap1, ApiGetCaps(h, 1, nullptr));
  EXPECT_EQ(r->cap17, ApiGetCaps(h, 17, nullptr));
  const int32_t trays = ApiGetCaps(h, 2, nullptr);
  ASSERT_EQ(int32_t(r->cap2Count), trays);
  std::vector<uint32_t> single(size_t(trays > 0 ? trays : 1), 0);
  ApiGetCaps(h, 2, single.data());
  if (trays > 0) {
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(r->cap2Entries), single.data(), 4 * size_t(trays)), 0);
  }
  int16_t extent[2] = {};
  ApiGetCaps(h, 13, extent);
  EXPECT_EQ(r->cap13[0], extent[0]);
  EXPECT_EQ(r->cap13[1], extent[1]);
  EXPECT_EQ(r->reserved1236, 0u);
  // Freed once: a second free, an address inside it and a foreign one are
  // refused and free nothing.
  const BYTE* inside = reinterpret_cast<const BYTE*>(r) + 8;
  int foreign = 0;
  EXPECT_EQ(ApiGetCaps(h, 0x80000002u, const_cast<BYTE*>(inside)), -1);
  EXPECT_EQ(ApiGetCaps(h, 0x80000002u, &foreign), -1);
  EXPECT_EQ(ApiLiveRecordCount(), 1);
  EXPECT_EQ(ApiGetCaps(h, 0x80000002u, const_cast<ZELTDRV_ALL_CAPS*>(r)), 1);
  EXPECT_EQ(ApiLiveRecordCount(), 0);
  EXPECT_EQ(ApiGetCaps(h, 0x80000002u, const_cast<ZELTDRV_ALL_CAPS*>(r)), -1);
}

TEST_F(CapsRecordTest, FieldsPastTheVersionInEffectStayZero) {
  struct Case {
    int32_t version;
    size_t zeroFrom;  // every byte from here to 1,240 is 0
  };
  for (const Case& c : {Case{5, 468}, Case{18, 1144}}) {
    SCOPED_TRACE(c.version);
    const ApiHandle h = openAt(c.version);
    const int32_t answer = ApiGetCaps(h, 0x80000001u, nullptr);
    ASSERT_GT(answer, 0);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(recordAt(answer));
    EXPECT_EQ(std::vector<BYTE>(bytes + c.zeroFrom, bytes + sizeof(ZELTDRV_ALL_CAPS)),
              std::vector<BYTE>(sizeof(ZELTDRV_ALL_CAPS) - c.zeroFrom, 0));
    EXPECT_EQ(ApiGetCaps(h, 0x80000002u, const_cast<BYTE*>(bytes)), 1);
  }
}

TEST_F(CapsRecordTest, ARecordOutlivesItsHandle) {
  const ApiHandle h = openAt(20);
  const int32_t answer = ApiGetCaps(h, 0x80000001u, nullptr);
  ASSERT_GT(answer, 0);
  disable(h);
  EXPECT_EQ(ApiGetCaps(h, 0x80000002u, const_cast<ZELTDRV_ALL_CAPS*>(recordAt(answer))), 1);
  EXPECT_EQ(ApiLiveRecordCount(), 0);
}

// Every allocation of a record build failed in turn (a spread of them past
// the first 40): the answer is 0 with error 100 or none, no record stays
// live and every printer handle is closed again.
TEST_F(CapsRecordTest, AFailedAllocationGivesZeroAndLeavesNothing) {
  const ApiHandle h = openAt(20);
  const int printers = zplat::spooler::openPrinterHandles();
  zplat::faults::arm("alloc", 1 << 30);
  const int32_t whole = ApiGetCaps(h, 0x80000001u, nullptr);
  const int calls = zplat::faults::calls("alloc");
  zplat::faults::disarm("alloc");
  ASSERT_GT(whole, 0);
  ApiGetCaps(h, 0x80000002u, const_cast<ZELTDRV_ALL_CAPS*>(recordAt(whole)));
  const int stride = calls > 400 ? calls / 200 : 1;
  for (int k = 0; k < calls; k += k < 40 ? 1 : stride) {
    SCOPED_TRACE(k);
    zplat::faults::arm("alloc", k);
    const int32_t answer = ApiGetCaps(h, 0x80000001u, nullptr);
    zplat::faults::disarm("alloc");
    if (answer != 0) {
      EXPECT_GT(answer, 0);
      EXPECT_EQ(ApiGetCaps(h, 0x80000002u, const_cast<ZELTDRV_ALL_CAPS*>(recordAt(answer))), 1);
    }
    EXPECT_EQ(ApiLiveRecordCount(), 0);
    EXPECT_EQ(zplat::spooler::openPrinterHandles(), printers);
  }
}

}  // namespace

namespace {

using zelt::test::ApiTest;

// Output trays fetched into a scratch array: when it cannot be had the
// answer is -1, never the count with only the leading 0 written.
TEST_F(ApiTest, OutputTraysAnswerMinusOneWithoutTheirScratchArray) {
  setIniVersion(u"20");
  const ApiHandle h = enable();
  ASSERT_NE(h, 0u);
  init(h, 20);
  const int32_t count = ApiGetCaps(h, 6, nullptr);
  ASSERT_GT(count, 0);
  std::vector<uint32_t> good(size_t(count), 0);
  ASSERT_EQ(ApiGetCaps(h, 6, good.data()), count);
  zplat::faults::arm("alloc", 1 << 30);
  ApiGetCaps(h, 6, good.data());
  const int calls = zplat::faults::calls("alloc");
  zplat::faults::disarm("alloc");
  for (int k = 0; k < calls; ++k) {
    SCOPED_TRACE(k);
    std::vector<uint32_t> got(size_t(count), 0xEEEEEEEE);
    zplat::faults::arm("alloc", k);
    const int32_t answer = ApiGetCaps(h, 6, got.data());
    zplat::faults::disarm("alloc");
    if (answer != -1) {
      EXPECT_EQ(answer, count);
      EXPECT_EQ(got, good);
    }
  }
}

class CapsCells932 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  }
  void TearDown() override {
    ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 1252; }));
  }
};

// A double-byte character that would straddle a cell's last byte is left
// out whole; the cell always ends with a NUL inside it.
TEST_F(CapsCells932, CutsFallOnCharacterBoundaries) {
  struct Case {
    size_t ascii;     // leading one-byte characters
    size_t keptBytes; // bytes before the NUL
    int whole;        // the answer of ApiPutAnsiCell
  };
  for (const Case& c : {Case{61, 63, 1}, Case{62, 62, 0}, Case{63, 63, 0}, Case{10, 12, 1}}) {
    SCOPED_TRACE(c.ascii);
    std::u16string text(c.ascii, u'a');
    text += u'\u3042';  // 0x82 0xA0 in code page 932
    char cell[64];
    std::memset(cell, 'x', sizeof cell);
    EXPECT_EQ(ApiPutAnsiCell(cell, 64, reinterpret_cast<const WCHAR*>(text.c_str())), c.whole);
    EXPECT_EQ(std::strlen(cell), c.keptBytes);
  }
  // A stored 33-byte text cut inside a character, copied as stored.
  BYTE stored[33];
  std::memset(stored, 'b', sizeof stored);
  stored[32] = 0x82;  // a lead byte whose trail fell off
  char cell[64];
  ApiCopyAnsiCell(cell, 64, stored, sizeof stored);
  EXPECT_EQ(std::strlen(cell), 32u);
  ApiCopyAnsiCell(cell, 24, stored, sizeof stored);
  EXPECT_EQ(std::strlen(cell), 23u);
}

}  // namespace
