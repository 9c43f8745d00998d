// Context build, the two caches and release.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/model_image.h"
#include "model/model_queries.h"
#include "settings/devmode_fonts.h"
#include "settings/context.h"
#include "settings/ctx_internal.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/name_tables.h"
#include "settings/sys_env.h"
#include "setup/setup_services.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "zplat/wstr.h"
#include "zplat/zplat.h"


namespace {

namespace sp = zplat::spooler;

const std::u16string kFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

void addQueue(const std::u16string& name, const std::u16string& driver = u"ZELT Printer",
              const std::string& devmode = std::string()) {
  sp::DriverSpec d;
  d.name = driver;
  d.driverPath = kFolder + u"zeltgr.dll";
  d.dataFile = kFolder + u"ZELT1.ZMD";
  d.configFile = kFolder + u"zeltui.dll";
  d.helpFile = kFolder + u"ZELTus.chm";
  ASSERT_TRUE(sp::addDriver(d));
  sp::PrinterSpec p;
  p.name = name;
  p.driverName = driver;
  p.devmode = devmode;
  std::string why;
  ASSERT_TRUE(sp::addPrinter(p, &why)) << why;
}

HANDLE openQueue(const std::u16string& name) {
  HANDLE h = nullptr;
  std::u16string n = name;
  EXPECT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
  return h;
}

class CtxBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zplat::clock::setTick(100000));
    SysInitLocks();
    CtxCacheReset();
    addQueue(u"Q1");
    h1 = openQueue(u"Q1");
    h2 = openQueue(u"Q1");
  }
  void TearDown() override {
    CtxCacheFlush(1);
    ClosePrinter(h1);
    ClosePrinter(h2);
    SysDeleteLocks();
  }
  DrvContext* build(HANDLE h, WORD flags, DWORD kind = kKindGeneral, int32_t subkind = 0) {
    return CtxBuild(h, h, nullptr, flags, kind, subkind, nullptr, nullptr);
  }
  HANDLE h1 = nullptr, h2 = nullptr;
};

TEST_F(CtxBuildTest, ModeFourBuildsWithoutDevmodeOrImage) {
  DrvContext* c = build(h1, 0x0004);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->devmode, nullptr);
  EXPECT_EQ(c->image, nullptr);
  EXPECT_EQ(c->work->buildMode, 4);
  EXPECT_EQ(c->work->kind, kKindGeneral);
  EXPECT_EQ(c->work->useMutex, 1u);
  EXPECT_EQ(c->work->adminCheck, 1u);
  EXPECT_EQ(std::u16string(c->work->printerSection), u"Q1");
  EXPECT_EQ(std::u16string(c->work->driverName), u"ZELT Printer");
  EXPECT_EQ(c->work->modelFlags, 1u);  // the model list names this driver
  ASSERT_NE(c->items, nullptr);
  EXPECT_EQ(c->items->count, CtxGetTemplate()->items->count);
  EXPECT_NE(c->items, CtxGetTemplate()->items);
  EXPECT_NE(c->model, CtxGetTemplate()->model);
  EXPECT_EQ(std::memcmp(c->model, CtxGetTemplate()->model, sizeof(ModelRecord)), 0);
  // Each page has its own control array.
  ASSERT_NE(c->pages, nullptr);
  auto* pages = TableRows<PageDef>(c->pages);
  auto* tpages = TableRows<PageDef>(CtxGetTemplate()->pages);
  ASSERT_GT(c->pages->count, 0);
  EXPECT_NE(pages[0].controls, tpages[0].controls);
  EXPECT_EQ(pages[0].controls[1].controlId, tpages[0].controls[1].controlId);
  ASSERT_NE(c->work->modules, nullptr);
  EXPECT_EQ(c->work->modules->count, 10);
  CtxFree(c, 5);
}

TEST_F(CtxBuildTest, FlagsSetTheWorkRecord) {
  DrvContext* c = build(h1, 0x0304, 0x10000);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->work->useMutex, 0u);
  EXPECT_EQ(c->work->adminCheck, 0u);
  EXPECT_EQ(c->work->kind, kKindReplaced);  // a requested 0x10000 is recorded as 0x20000000
  CtxFree(c, 5);
}

TEST_F(CtxBuildTest, ModesZeroToThreeHaveDevmodeImageAndEvalStack) {
  for (WORD mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    DrvContext* c = build(h1, mode);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->devmode, nullptr);
    EXPECT_NE(c->image, nullptr);
    EXPECT_NE(c->work->evalStack, nullptr);
    EXPECT_NE(c->work->baseline, nullptr);
    EXPECT_NE(c->work->lockDefault, nullptr);
    CtxFree(c, 5);
  }
}

// What the by-symbol and by-key lookups must answer: the first item (node)
// in table (list) order, walked.
ContextItem* walkBySymbol(DrvContext* c, WORD symbol) {
  auto* rows = TableRows<ContextItem>(c->items);
  for (WORD i = 0; i < c->items->count; ++i)
    if (static_cast<WORD>(rows[i].symbol) == symbol) return &rows[i];
  const auto* symbols = TableRows<const SymbolDef>(c->symbols);
  for (WORD i = 0; symbols && i < c->symbols->count; ++i)
    if (symbols[i].symbol == symbol) return symbols[i].itemId ? ItemFind(c, symbols[i].itemId) : nullptr;
  return nullptr;
}

void expectLookupsAsWalks(DrvContext* c) {
  std::set<WORD> symbols{1, 0xFFFF};
  const auto* rows = TableRows<const ContextItem>(c->items);
  for (WORD i = 0; i < c->items->count; ++i) symbols.insert(static_cast<WORD>(rows[i].symbol));
  const auto* named = TableRows<const SymbolDef>(c->symbols);
  for (WORD i = 0; named && i < c->symbols->count; ++i) symbols.insert(named[i].symbol);
  symbols.erase(0);
  for (WORD s : symbols) ASSERT_EQ(ItemFindByControl(c, s), walkBySymbol(c, s)) << s;
  std::set<WORD> keys{0, 0xFFFF};
  for (const OptionNode* n = MdlFirstNode(c); n; n = MdlNodeNext(n)) keys.insert(MdlNodeFeatureKey(n));
  for (WORD k : keys) {
    const OptionNode* first = nullptr;
    for (const OptionNode* n = MdlFirstNode(c); n && !first; n = MdlNodeNext(n))
      if (MdlNodeFeatureKey(n) == k) first = n;
    ASSERT_EQ(MdlFindNodeByKey(k, c), first) << k;
  }
  // Options without a slot in the header: the first node of the id.
  std::set<WORD> ids{0xFFFF, 5000};
  for (const OptionNode* n = MdlFirstNode(c); n; n = MdlNodeNext(n)) ids.insert(MdlNodeOptionId(n));
  for (WORD id : ids) {
    if (id == 0 || id <= 1585 || (id >= 10001 && id <= 10434)) continue;
    const OptionNode* first = nullptr;
    for (const OptionNode* n = MdlFirstNode(c); n && !first; n = MdlNodeNext(n))
      if (MdlNodeOptionId(n) == id) first = n;
    ASSERT_EQ(MdlFindOptionSlot(id, c), first) << id;
  }
}

// Items by symbol, and nodes by feature key and by an option id without a
// header slot, come from indexes made once per table and image: they answer as the walks do, for a context whose rows
// were given other symbols before its first lookup too, and one context's
// rows never change another's answers.
TEST_F(CtxBuildTest, SymbolAndKeyLookupsAnswerAsTheWalks) {
  DrvContext* a = build(h1, 0x0300);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->image, nullptr);
  ASSERT_NO_FATAL_FAILURE(expectLookupsAsWalks(a));
  DrvContext* b = build(h2, 0x0300);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, b);
  auto* rows = TableRows<ContextItem>(b->items);
  WORD carrier = 1;
  while (carrier < b->items->count && !rows[carrier].symbol) ++carrier;
  ASSERT_LT(carrier, b->items->count);
  const WORD moved = static_cast<WORD>(rows[carrier].symbol);
  rows[0].symbol = moved;  // an earlier row takes a carried symbol
  EXPECT_EQ(ItemFindByControl(b, moved), &rows[0]);
  ASSERT_NO_FATAL_FAILURE(expectLookupsAsWalks(b));
  EXPECT_EQ(ItemFindByControl(a, moved), &TableRows<ContextItem>(a->items)[carrier]);
  CtxFree(b, 5);
  CtxFree(a, 5);
  DrvContext* c = build(h1, 0x0300);
  ASSERT_NE(c, nullptr);
  ASSERT_NO_FATAL_FAILURE(expectLookupsAsWalks(c));
  CtxFree(c, 5);
}

TEST_F(CtxBuildTest, MissingModelImageFailsTheBuildWithoutLeaks) {
  MdlFreeAllImages();  // an earlier test of this process may have listed the image
  MdlSetMissingModelText(nullptr, 0);  // the queue's data file does not exist
  long before = CtxDestroyedCount();
  EXPECT_EQ(build(h1, 0), nullptr);
  EXPECT_EQ(CtxDestroyedCount(), before + 1);  // the half-built context went
  MdlSetMissingModelText("", 0);
}

TEST_F(CtxBuildTest, ModeTwoDoesNotReadTheDriverName) {
  // A printer information without a driver name: only the driver-name read
  // of modes 0, 1 and 3 falls back to the model record's default.
  PRINTER_INFO_2W info{};
  std::u16string name = u"Q1";
  info.pPrinterName = name.data();
  DrvContext* c2 = CtxBuild(h1, h1, nullptr, 0x0002, kKindGeneral, 0, &info, nullptr);
  ASSERT_NE(c2, nullptr);
  EXPECT_EQ(std::u16string(c2->work->driverName), u"");
  DrvContext* c1 = CtxBuild(h1, h1, nullptr, 0x0001, kKindGeneral, 0, &info, nullptr);
  ASSERT_NE(c1, nullptr);
  EXPECT_NE(std::u16string(c1->work->driverName), u"");
  CtxFree(c1, 5);
  CtxFree(c2, 5);
}

// One table of take and miss cases: a context built and released with mode
// 0 (or 4), then a second request.
TEST_F(CtxBuildTest, CacheHitAndMissTable) {
  struct Case {
    const char* what;
    WORD firstFlags;
    DWORD firstKind;
    int32_t firstSheetMode;
    int secondHandle;  // 1 or 2
    WORD secondFlags;
    DWORD secondKind;
    int32_t secondSubkind;
    DWORD advanceMs;
    bool hit;
  } cases[] = {
      {"same printer, kind, flags 0", 0, kKindGeneral, 0, 1, 0, kKindGeneral, 0, 0, true},
      {"mode 4 without 0x800 never takes", 0x04, kKindGeneral, 0, 1, 0x04, kKindGeneral, 0, 0, false},
      {"mode-4 build, flags-0 request", 0x0004, kKindGeneral, 0, 1, 0, kKindGeneral, 0, 0, false},
      {"within 500 ms", 0x0804, kKindGeneral, 0, 1, 0x0804, kKindGeneral, 0, 500, true},
      {"after 501 ms", 0x0804, kKindGeneral, 0, 1, 0x0804, kKindGeneral, 0, 501, false},
      {"0x300 never reused", 0x0300, kKindGeneral, 0, 1, 0x0300, kKindGeneral, 0, 0, false},
      {"0x300-built never serves flags 0", 0x0300, kKindGeneral, 0, 1, 0, kKindGeneral, 0, 0, false},
      {"other handle misses", 0x0804, kKindGeneral, 0, 2, 0x0804, kKindGeneral, 0, 0, false},
      {"0x1000 takes another handle", 0x1804, kKindGeneral, 0, 2, 0x1804, kKindGeneral, 0, 0, true},
      {"other kind misses", 0x0804, kKindGeneral, 0, 1, 0x0804, kKindDocument, 0, 0, false},
      {"subkind 2 needs sheet mode 2", 0x0804, kKindDocument, 1, 1, 0x0804, kKindDocument, 2, 0, false},
      {"subkind 2 with sheet mode 2", 0x0804, kKindDocument, 2, 1, 0x0804, kKindDocument, 2, 0, true},
      {"capability cache", 0x0804, kKindCaps, 0, 1, 0x0804, kKindCaps, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CtxCacheFlush(1);
    DrvContext* first = build(h1, c.firstFlags, c.firstKind);
    ASSERT_NE(first, nullptr);
    first->work->sheetMode = static_cast<DWORD>(c.firstSheetMode);
    CtxFree(first, c.firstKind == kKindCaps ? 4 : 0);
    zplat::clock::advance(c.advanceMs);
    HANDLE h = c.secondHandle == 1 ? h1 : h2;
    long destroyed = CtxDestroyedCount();
    DrvContext* second = build(h, c.secondFlags, c.secondKind, c.secondSubkind);
    ASSERT_NE(second, nullptr);
    // A destroyed context's block may come back for the new one: a hit is
    // the same context with nothing destroyed in between.
    EXPECT_EQ(second == first && CtxDestroyedCount() == destroyed, c.hit);
    if (c.hit) {
      EXPECT_EQ(second->printer, h);  // a taken context gets the request's handles
    }
    CtxFree(second, 5);
  }
}

TEST_F(CtxBuildTest, InstallFlagKeepsOrdinaryRequestsAway) {
  DrvContext* a = build(h1, 0x0804);
  CtxFree(a, 0);
  SetupInstallInProgress = 1;
  DrvContext* b = build(h1, 0x0804);
  SetupInstallInProgress = 0;
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(b->work->kind, kKindGeneral | kKindInstallBit);
  CtxFree(b, 5);
}

TEST_F(CtxBuildTest, InstallFlagIsTheCallingThreads) {
  SetupInstallInProgress = 1;
  DWORD otherKind = 0;
  std::thread other([&] {
    // Another thread's context built during the installation is ordinary.
    DrvContext* c = build(h1, 0x0304);
    if (c) otherKind = c->work->kind;
    CtxFree(c, 5);
  });
  other.join();
  DrvContext* mine = build(h1, 0x0304);
  SetupInstallInProgress = 0;
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(otherKind, kKindGeneral);
  EXPECT_EQ(mine->work->kind, kKindGeneral | kKindInstallBit);
  CtxFree(mine, 5);
}

TEST_F(CtxBuildTest, EvictionTakesTheOldestAndDestroysItOnce) {
  DrvContext* a = build(h1, 0x0804);
  DrvContext* b = build(h1, 0x0804);
  DrvContext* c = build(h1, 0x0804);
  CtxFree(a, 0);
  zplat::clock::advance(10);
  CtxFree(b, 0);
  zplat::clock::advance(10);
  long before = CtxDestroyedCount();
  CtxFree(c, 0);  // both slots full: a, the oldest, goes
  EXPECT_EQ(CtxDestroyedCount(), before + 1);
  DrvContext* t1 = build(h1, 0x0804);
  DrvContext* t2 = build(h1, 0x0804);
  EXPECT_EQ(std::set<DrvContext*>({t1, t2}), std::set<DrvContext*>({b, c}));
  CtxFree(t1, 5);
  CtxFree(t2, 5);
}

TEST_F(CtxBuildTest, EqualTicksEvictTheFirstSlot) {
  DrvContext* a = build(h1, 0x0804);
  DrvContext* b = build(h1, 0x0804);
  DrvContext* c = build(h1, 0x0804);
  CtxFree(a, 0);
  CtxFree(b, 0);
  CtxFree(c, 0);
  DrvContext* t1 = build(h1, 0x0804);
  DrvContext* t2 = build(h1, 0x0804);
  EXPECT_EQ(std::set<DrvContext*>({t1, t2}), std::set<DrvContext*>({b, c}));
  CtxFree(t1, 5);
  CtxFree(t2, 5);
}

TEST_F(CtxBuildTest, AgeRuleHoldsAcrossTheTickWrap) {
  ASSERT_TRUE(zplat::clock::setTick(0xFFFFFF00u));
  DrvContext* a = build(h1, 0x0804);
  CtxFree(a, 0);
  zplat::clock::advance(0x200);  // the tick wrapped; 512 ms passed
  long before = CtxDestroyedCount();
  DrvContext* b = build(h1, 0x0804);
  // The aged context is destroyed, not taken; its block may come back for
  // the new one, so the address alone tells nothing.
  EXPECT_EQ(CtxDestroyedCount(), before + 1);
  EXPECT_FALSE(b == a && CtxDestroyedCount() == before);
  CtxFree(b, 0);
  zplat::clock::advance(100);  // young, across no wrap
  DrvContext* c = build(h1, 0x0804);
  EXPECT_EQ(b, c);
  CtxFree(c, 5);
  EXPECT_FALSE(CtxCacheStale(5, 0xFFFFFFF0u));  // 21 ms across the wrap
  EXPECT_TRUE(CtxCacheStale(600, 0xFFFFFFF0u));
}

TEST_F(CtxBuildTest, JobBinderKeepsAContextOutOfTheCache) {
  DrvContext* a = build(h1, 0x0800);
  ASSERT_NE(a, nullptr);
  ItemSetRaw(a, 724, 1);
  ASSERT_EQ(ItemGetRaw(a, 724, nullptr) & 1, 1u);
  long before = CtxDestroyedCount();
  CtxFree(a, 0);
  EXPECT_EQ(CtxDestroyedCount(), before + 1);
}

TEST_F(CtxBuildTest, ReleaseModeOneLeavesTheFontTablesModeFiveFreesThem) {
  DrvContext* a = build(h1, 0x0300);
  ASSERT_NE(a, nullptr);
  void* table = SysAllocZero(68);
  ASSERT_EQ(CtxSetVarTable(a, kItemDeviceFont, table, 1), 1);
  CtxFree(a, 1);
  SysFreeBlock(table);  // its new owner frees it; ASan reports a double free otherwise
  DrvContext* b = build(h1, 0x0300);
  ASSERT_EQ(CtxSetVarTable(b, kItemDeviceFont, SysAllocZero(68), 1), 1);
  ASSERT_EQ(CtxSetVarTable(b, kItemInstOptionFont, SysAllocZero(68), 1), 1);
  CtxFree(b, 5);  // LeakSanitizer reports a table if mode 5 kept it
}

TEST_F(CtxBuildTest, BaselineHasItsOwnTableCopies) {
  DrvContext* c = build(h1, 0x0300);
  ASSERT_NE(c, nullptr);
  auto setCount = [&](size_t at, int16_t n) { std::memcpy(c->devmode->bytes + at, &n, 2); };
  auto* fonts = static_cast<BYTE*>(SysAllocZero(2 * 68));
  fonts[0] = 'A';
  CtxSetVarTable(c, kItemDeviceFont, fonts, 2);
  setCount(1256, 2);
  CtxSetVarTable(c, kItemOptionFont, SysAllocZero(68), 1);
  setCount(1264, -3);  // a negative count is no table
  CtxSetVarTable(c, kItemFontTable, SysAllocZero(128), -1);
  setCount(1248, 50);  // more rows than the block holds: only what exists
  CtxSetVarTable(c, kItemInstOptionFont, SysAllocZero(68), 1);
  ASSERT_EQ(CtxSaveBaseline(c), 1);
  DevmodeBuffer* base = c->work->baseline;
  auto* copy = static_cast<BYTE*>(DmGetVarTable(base, kItemDeviceFont));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, fonts);
  fonts[0] = 'B';  // editing the working table leaves the baseline alone
  EXPECT_EQ(copy[0], 'A');
  EXPECT_EQ(DmGetVarTable(base, kItemOptionFont), nullptr);
  auto* ft = DmGetVarTable(base, kItemFontTable);
  ASSERT_NE(ft, nullptr);
  EXPECT_EQ(GlobalSize(ft), 128u);
  EXPECT_EQ(DmGetVarTable(base, kItemInstOptionFont), nullptr);
  // The copies are the baseline's own: the item store reads them there.
  EXPECT_EQ(ItemGetSavedRaw(c, kItemDeviceFont, nullptr), reinterpret_cast<uintptr_t>(copy));
  EXPECT_EQ(ItemGetRaw(c, kItemDeviceFont, nullptr), reinterpret_cast<uintptr_t>(fonts));
  // Saving again releases the first copies (LeakSanitizer).
  ASSERT_EQ(CtxSaveBaseline(c), 1);
  CtxFree(c, 5);
}

TEST_F(CtxBuildTest, EveryAllocationFailureGivesNullOrAWholeContext) {
  // Fail the k-th allocation of a build for every k until one succeeds; each
  // failed build must leave nothing behind (LeakSanitizer) and never crash.
  for (WORD flags : {WORD(0x0300), WORD(0x0304)}) {
    bool built = false;
    for (int k = 0; k < 400 && !built; ++k) {
      CtxCacheFlush(1);
      zplat::faults::arm("alloc", k, 1);
      DrvContext* c = build(h1, flags);
      zplat::faults::disarm("alloc");
      if (!c) continue;
      built = true;
      EXPECT_NE(c->items, nullptr);
      EXPECT_NE(c->pages, nullptr);
      EXPECT_NE(c->model, nullptr);
      ASSERT_NE(c->work, nullptr);
      EXPECT_NE(c->work->baseline, nullptr);
      EXPECT_NE(c->work->modules, nullptr);
      if ((flags & 0xFF) == 0) {
        EXPECT_NE(c->devmode, nullptr);
      }
      CtxFree(c, 5);
    }
    EXPECT_TRUE(built);
  }
}

TEST_F(CtxBuildTest, PrinterInformationCopiesSurviveMissingMembers) {
  DEVMODEW shortDm{};
  shortDm.dmSize = 156;  // a caller's DEVMODE shorter than the driver's
  shortDm.dmDriverExtra = 0;
  shortDm.dmOrientation = 2;
  std::u16string name = u"Q1", driver = u"ZELT Printer";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pDriverName = driver.data();
  info.pDevMode = &shortDm;
  DRIVER_INFO_3W dinfo{};
  std::u16string path = kFolder + u"zeltgr.dll";
  dinfo.pDriverPath = path.data();
  DrvContext* c = CtxBuild(h1, h1, nullptr, 0x0304, kKindGeneral, 0, &info, &dinfo);
  ASSERT_NE(c, nullptr);
  PRINTER_INFO_2W* copy = c->work->printerInfo;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->pServerName, nullptr);
  EXPECT_EQ(copy->pShareName, nullptr);
  EXPECT_EQ(std::u16string(copy->pPrinterName), u"Q1");
  ASSERT_NE(copy->pDevMode, nullptr);
  EXPECT_EQ(copy->pDevMode->dmOrientation, 2);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(copy->pDevMode);
  for (size_t i = 156; i < kDmDevmodeSize; ++i) ASSERT_EQ(bytes[i], 0) << i;
  ASSERT_NE(c->work->driverInfo, nullptr);
  EXPECT_EQ(std::u16string(c->work->driverInfo->pDriverPath), path);
  EXPECT_EQ(c->work->driverInfo->pHelpFile, nullptr);
  CtxFree(c, 5);

  info.pDevMode = nullptr;
  c = CtxBuild(h1, h1, nullptr, 0x0304, kKindGeneral, 0, &info, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->work->printerInfo->pDevMode, nullptr);
  CtxFree(c, 5);
}

TEST_F(CtxBuildTest, PrinterNameQueries) {
  WCHAR buf[261];
  EXPECT_EQ(std::u16string(SysGetPrinterName(h1, buf, 261)), u"Q1");
  buf[0] = u'x';
  EXPECT_EQ(std::u16string(SysGetPrinterName(h1, buf, 2)), u"");  // does not fit: emptied
  buf[0] = u'x';
  EXPECT_EQ(std::u16string(SysGetPrinterName(nullptr, buf, 261)), u"");  // the query fails
  WCHAR* name = SysGetPrinterNameAlloc(h1);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"Q1");
  SysFreeBlock(name);
  zplat::spooler::scriptInfoCalls({zplat::spooler::Scripted::NeedsZero});
  EXPECT_EQ(SysGetPrinterNameAlloc(h1), nullptr);
  zplat::spooler::scriptInfoCalls({zplat::spooler::Scripted::Succeeds});
  EXPECT_EQ(SysGetPrinterNameAlloc(h1), nullptr);
}

TEST_F(CtxBuildTest, OverlongNamesGiveNoCacheKeyAndNoModelFlags) {
  // The spooler refuses such names; a caller's printer information can
  // still carry them.
  std::u16string longName(300, u'P');
  std::u16string longDriver = u"ZELT Printer With A Much Longer Name 40c";
  ASSERT_EQ(longDriver.size(), 40u);
  PRINTER_INFO_2W info{};
  info.pPrinterName = longName.data();
  info.pDriverName = longDriver.data();
  DrvContext* a = CtxBuild(h1, h1, nullptr, 0x0804, kKindGeneral, 0, &info, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->work->printerSection[0], 0);
  EXPECT_EQ(a->work->modelFlags, 0u);
  CtxFree(a, 0);
  DrvContext* b = CtxBuild(h1, h1, nullptr, 0x0804, kKindGeneral, 0, &info, nullptr);
  EXPECT_NE(a, b);  // no key, no hit
  CtxFree(b, 5);
}

TEST_F(CtxBuildTest, ModelListQueries) {
  DrvContext* c = build(h1, 0x0304);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(CtxModelEntryCount(c), 1);
  EXPECT_NE(CtxModelEntryAt(c, 0), nullptr);
  EXPECT_EQ(CtxModelEntryAt(c, 1), nullptr);
  EXPECT_EQ(CtxModelEntryAt(c, -1), nullptr);
  EXPECT_NE(CtxFindModelEntry(c, u"ZELT Printer"), nullptr);
  EXPECT_EQ(CtxFindModelEntry(c, u"zelt printer"), nullptr);  // exact
  CtxFree(c, 5);
}

TEST_F(CtxBuildTest, ThreadsNeverShareAContext) {
  std::atomic<bool> clash{false};
  std::mutex mu;
  std::set<DrvContext*> inUse;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        DrvContext* c = build(h1, 0x0804);
        if (!c) continue;
        {
          std::lock_guard<std::mutex> lk(mu);
          if (!inUse.insert(c).second) clash = true;
        }
        {
          std::lock_guard<std::mutex> lk(mu);
          inUse.erase(c);
        }
        CtxFree(c, 0);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(clash);
}

}  // namespace

namespace {

TEST_F(CtxBuildTest, DetachAtProcessExitLeavesCachedContextsAlone) {
  DrvContext* a = build(h1, 0x0804);
  CtxFree(a, 0);
  long before = CtxDestroyedCount();
  CtxCacheDetach(1);  // process exit: no destruction under the loader lock
  EXPECT_EQ(CtxDestroyedCount(), before);
  EXPECT_EQ(CtxCacheFlush(1), 0);  // the cache no longer holds it
  CtxFree(a, 5);                   // (here the test frees it, as process exit would)
  DrvContext* b = build(h1, 0x0804);
  CtxFree(b, 0);
  before = CtxDestroyedCount();
  CtxCacheDetach(0);  // a dynamic unload destroys what the caches hold
  EXPECT_EQ(CtxDestroyedCount(), before + 1);
}

}  // namespace
