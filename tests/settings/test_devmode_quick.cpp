// The quick-settings block an application writes into the private part and
// the quick-caps block the driver returns: modes, every code of every byte,
// the change mask and its transacts, and the caps bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/pjl_table.h"
#include "model/what_if.h"
#include "bidi_fixture.h"
#include "public_fixture.h"
#include "test_library.h"
#include "settings/command_claims.h"
#include "settings/devmode_layout.h"
#include "settings/name_tables.h"
#include "settings/quick_settings.h"
#include "storage/data_folders.h"
#include "zplat/host.h"

namespace {

using zelt::test::PublicTest;

class QuickTest : public PublicTest {
 protected:
  void SetUp() override {
    PublicTest::SetUp();
    ctx->work->mergeFlags = 0;
  }
  // A PJL table a test installs is the process's: the next test starts without it.
  void TearDown() override {
    zelt::test::setPjlTable(nullptr);
    PublicTest::TearDown();
  }
  // A single-choice feature of `item` in the model to come that lists these
  // stored values, the `excluded` ones excluded by the rules now.
  void offer(WORD item, std::initializer_list<int32_t> stored, std::initializer_list<int32_t> excluded = {}) {
    const std::string f = featureName(item);
    ASSERT_FALSE(f.empty()) << item;
    offered += "*OpenUI *" + f + ": PickOne\n";
    for (int32_t v : stored) {
      const std::string name = valueName(item, v);
      ASSERT_FALSE(name.empty()) << "no value name for item " << item << " value " << v;
      offered += "*" + f + " " + name + ": \"\"\n";
    }
    offered += "*CloseUI: *" + f + "\n";
    if (!excluded.size()) return;
    const std::string group = std::to_string(++groups);
    offered += "*Item " + group + "=Off" + group + ": {";
    for (int32_t v : excluded) offered += " { " + valueName(item, v) + " Always NULL NULL }";
    offered += " }\n*Exclusive: { { " + f + " NULL NULL Off" + group + " NULL NULL NULL NULL } }\n";
  }
  // Rebuilds the context on the offered features.
  void commitOffers(const std::string& more = std::string()) {
    useModel("*FileVersion: 9.00\n*Judge 1=Always: ZLD_dmCopies >= 0\n" + offered + more);
    ctx->work->mergeFlags = 0;
  }
  std::string offered;
  int groups = 0;
  BYTE* block() { return scratch.data() + 285; }
  int apply() { return DmApplyQuickSettings(ctx, S()); }
  // The value of an item as the record holds it (read through a copy of the
  // context that carries the record).
  int64_t inRecord(WORD id) {
    std::vector<BYTE> keep(bytes(ctx), bytes(ctx) + kDmDevmodeSize);
    std::memcpy(bytes(ctx), scratch.data(), kDmDevmodeSize);
    ContextItem* item = nullptr;
    uint64_t v = ItemGetRaw(ctx, id, &item);
    std::memcpy(bytes(ctx), keep.data(), kDmDevmodeSize);
    unsigned size = item ? ItemSize(item) : 4;
    if (size == 1) return static_cast<int8_t>(v);
    if (size == 2) return static_cast<int16_t>(v);
    return static_cast<int32_t>(v);
  }
};

TEST_F(QuickTest, WithoutItsMarkNothingHappens) {
  block()[0] = 1;
  block()[1] = 0;
  block()[7] = 2;
  std::vector<BYTE> before = scratch;
  EXPECT_EQ(apply(), 1);
  EXPECT_EQ(scratch, before);
  EXPECT_EQ(ctx->work->mergeFlags, 0u);
}

// The resolution code runs the transacts of the job binder and then of the
// resolution: the second holds only after the first has run.
TEST_F(QuickTest, ResolutionAloneRunsTwoTransacts) {
  commitOffers(
      "*OpenUI *ZLD_rdmJobBinder: Boolean\n*CloseUI: *ZLD_rdmJobBinder\n"
      "*OpenUI *ZLD_rdmDstResolutionW: PickOne\n*ZLD_rdmDstResolutionW RDMDSTRESOLUTIONW_600: \"\"\n"
      "*CloseUI: *ZLD_rdmDstResolutionW\n"
      "*Judge 2=BinderRan: ZLD_rdmFuncSelectTonerSave == 1\n"
      "*Action 1=MarkBinder: { { ZLD_rdmFuncSelectTonerSave 1 } }\n"
      "*Action 2=MarkResolution: { { ZLD_rdmSmoothing 2 } }\n"
      "*Transact 1=OnBinder: { { Always MarkBinder } }\n"
      "*Transact 2=OnResolution: { { BinderRan MarkResolution } }\n"
      "*Exclusive: { { ZLD_rdmJobBinder NULL NULL NULL NULL OnBinder NULL NULL }"
      " { ZLD_rdmDstResolutionW NULL NULL NULL NULL OnResolution NULL NULL } }\n");
  for (BYTE mode : {0, 1, 5}) {
    resetScratch();
    std::vector<BYTE> ctxBefore(bytes(ctx), bytes(ctx) + kDmDevmodeSize);
    block()[0] = mode;
    block()[1] = 1;
    block()[7] = 2;
    ASSERT_EQ(apply(), 1);
    EXPECT_EQ(inRecord(38), 600);
    EXPECT_EQ(inRecord(39), 600);
    EXPECT_EQ(S()->dmPrintQuality, 600);
    EXPECT_EQ(S()->dmYResolution, 600);
    EXPECT_EQ(inRecord(68), 1) << "the binder's transact";
    EXPECT_EQ(inRecord(182), 2) << "the resolution's transact, after it";
    EXPECT_TRUE(ctx->work->mergeFlags & 0x40000000u);
    // The context's record is back as it was.
    EXPECT_EQ(std::memcmp(ctxBefore.data(), bytes(ctx), kDmDevmodeSize), 0);
  }
}

// Every code of every byte and the item writes it causes. A code outside
// the tables writes -1, which this model (it describes none of the items)
// could never correct: those items take their model default, 0, instead.
TEST_F(QuickTest, CodeByCode) {
  struct Write {
    WORD item;
    int64_t value;
  };
  struct Row {
    int byte;
    int code;
    std::vector<Write> writes;
  };
  std::vector<Row> rows = {
      {2, 1, {{58, 0}}}, {2, 2, {{58, 1}, {94, 1}}}, {2, 3, {{58, 1}, {94, 2}}}, {2, 4, {{58, 1}, {94, 3}}},
      {2, 9, {{58, 1}, {94, 0}}},
      {3, 1, {{61, 0}, {19, 0}}}, {3, 2, {{61, 1}, {119, 1}, {19, 1}}}, {3, 3, {{61, 1}, {119, 4}}},
      {3, 4, {{61, 1}, {119, 6}}}, {3, 7, {{61, 1}, {119, 0}}},
      {4, 1, {{62, 0}}}, {4, 2, {{62, 1}, {120, 1}}}, {4, 3, {{120, 2}}}, {4, 4, {{120, 3}}}, {4, 5, {{120, 0}}},
      {5, 1, {{63, 0}}}, {5, 2, {{63, 1}, {121, 34}}}, {5, 3, {{121, 33}}}, {5, 4, {{121, 50}}}, {5, 5, {{121, 49}}},
      {5, 6, {{121, 50}}}, {5, 7, {{121, 49}}}, {5, 8, {{121, 65}}}, {5, 9, {{121, 67}}}, {5, 10, {{121, 66}}},
      {5, 11, {{121, 50}}}, {5, 12, {{121, 49}}}, {5, 13, {{121, 0}}},
      {6, 1, {{53, 0}}}, {6, 2, {{53, 2}}}, {6, 3, {{53, 13}}}, {6, 4, {{53, 4}}}, {6, 5, {{53, 15}}},
      {6, 13, {{53, 23}}}, {6, 14, {{53, 0}}}, {6, 15, {{53, 0}}}, {6, 16, {{53, 14}}}, {6, 17, {{53, 1}}},
      {6, 18, {{53, 0}}},
      {7, 1, {{38, 400}, {39, 400}}}, {7, 3, {{38, 1200}}}, {7, 4, {{38, 0}}},
      {8, 1, {{173, 0}}}, {8, 2, {{173, 1}}}, {8, 3, {{173, 0}}},
      {12, 1, {{56, 0}}}, {12, 2, {{56, 1}, {91, 1}, {92, 1}}}, {12, 3, {{91, 1}, {92, 2}}},
      {12, 4, {{91, 2}, {92, 33}}}, {12, 5, {{92, 34}}}, {12, 6, {{92, 37}}}, {12, 7, {{92, 38}}},
      {12, 8, {{91, 0}, {92, 0}}},
  };
  const int papers[] = {0, 8, 9, 11, 70, 12, 13, 88, 1, 5, 43, 6, 3, 267, 268, 66, 0, 0, 269, 0};
  for (int c = 1; c <= 19; ++c) rows.push_back({13, c, {{46, papers[c]}}});
  for (const Row& r : rows) {
    resetScratch();
    S()->dmOrientation = 1;
    block()[0] = 1;
    block()[1] = 1;
    block()[r.byte] = static_cast<BYTE>(r.code);
    ASSERT_EQ(apply(), 1);
    for (const Write& w : r.writes) EXPECT_EQ(inRecord(w.item), w.value) << "byte " << r.byte << " code " << r.code << " item " << w.item;
  }
  // Scale: the seven fixed codes and a plain percentage.
  struct Scale {
    WORD code;
    int64_t percent;
  } scales[] = {{0x4001, 67}, {0x4002, 70}, {0x4003, 75}, {0x4004, 80}, {0x4005, 88}, {0x4006, 100}, {0x4007, 115}, {150, 150}};
  for (const Scale& s : scales) {
    resetScratch();
    block()[0] = 1;
    block()[1] = 1;
    put16(block() + 10, s.code);
    ASSERT_EQ(apply(), 1);
    EXPECT_EQ(inRecord(55), 1);
    EXPECT_EQ(inRecord(87), 1);
    EXPECT_EQ(inRecord(89), s.percent) << s.code;
  }
}

// Sort code 0 still rewrites dmCollate from the incoming sort switch.
TEST_F(QuickTest, CollateFollowsSortingWhateverTheCode) {
  for (int sort : {0, 1}) {
    resetScratch();
    S()->dmCollate = static_cast<short>(1 - sort);
    std::memcpy(bytes(ctx), scratch.data(), kDmDevmodeSize);
    ItemSetRaw(ctx, 61, sort);
    resetScratch();
    block()[1] = 1;
    ASSERT_EQ(apply(), 1);
    EXPECT_EQ(S()->dmCollate, sort);
  }
}

TEST_F(QuickTest, CapsFollowTheOfferedLists) {
  // Sort, punch, staple and output paper are what their commands offer;
  // the output trays are the model's list.
  static const PjlChainNode kNever = {nullptr, kPjlLinkOr, 10018, 99};  // rdmSourceOptionTypeLCT1 = 99
  static const auto value = [](int64_t v, const PjlChainNode* condition = nullptr) {
    return PjlValueDef{0, v, "VALUE", nullptr, nullptr, condition, nullptr};
  };
  static const PjlValueDef kSorts[] = {value(1), value(6)};
  static const PjlValueDef kPunches[] = {value(2), value(3, &kNever)};
  static const PjlValueDef kStaples[] = {value(34), value(1), value(67), value(49)};
  static const PjlValueDef kOutPapers[] = {value(8), value(1), value(5), value(269)};
  static const PjlValueList kLists[] = {{2, kSorts}, {2, kPunches}, {4, kStaples}, {4, kOutPapers}};
  static const auto command = [](uint64_t id, const PjlValueList* list) {
    return PjlCommandDef{id, 0, kPjlRowList, kPjlKindJob, kPjlTypeList, "FIXTURE", nullptr, list, nullptr};
  };
  static const PjlCommandDef kDevmodeQuickRows[] = {command(119, &kLists[0]), command(120, &kLists[1]), command(121, &kLists[2]),
                                        command(46, &kLists[3])};
  static const PjlTableHeader kTable = {4, kDevmodeQuickRows};
  zelt::test::setPjlTable(&kTable);
  offer(53, {0, 2});
  offer(38, {600, 1200, 300});  // rdmDstResolutionW: 600 and 1200 have bits
  commitOffers();
  ItemSetRaw(ctx, 10014, 1);  // rdmSourceOptionTypeDuplex: a duplex unit
  bytes(ctx)[290] = 9;
  ASSERT_EQ(DmWriteQuickCaps(ctx), 1);
  BYTE expected[32] = {};
  expected[1] = 7;
  expected[2] = 0x05;
  expected[3] = 3;
  expected[4] = 0x02;
  expected[5] = 0x01 | 0x20 | 0x80;
  expected[6] = 0x04;
  expected[7] = 0x01 | 0x02;
  expected[10] = 0x06;
  expected[11] = 1;
  expected[12] = 63;
  expected[13] = 0x01 | 0x80;
  expected[14] = 0x01;
  expected[15] = 0x02;
  expected[17] = 1;
  for (int i = 0; i < 32; ++i) EXPECT_EQ(bytes(ctx)[317 + i], expected[i]) << "caps byte " << i;
  for (int i = 285; i < 317; ++i) EXPECT_EQ(bytes(ctx)[i], 0) << i;
}

TEST_F(QuickTest, CapsOfAModelWithoutLists) {
  ASSERT_EQ(DmWriteQuickCaps(ctx), 1);
  EXPECT_EQ(bytes(ctx)[317], 0);
  EXPECT_EQ(bytes(ctx)[320], 3);
  EXPECT_EQ(bytes(ctx)[324], 0x02);  // the standard tray
  EXPECT_EQ(bytes(ctx)[328], 1);
  EXPECT_EQ(bytes(ctx)[329], 63);
  EXPECT_EQ(bytes(ctx)[334], 1);
}

TEST_F(QuickTest, KeptCapsFollowWhatTheyWereWorkedOutFrom) {
  // The caps are kept with the context: a second call with nothing changed
  // gives the kept answer, and a change of anything they are worked out
  // from gives the answer a call without the kept one gives.
  static const PjlValueDef kSorts[] = {{0, 1, "VALUE", nullptr, nullptr, nullptr, nullptr},
                                       {0, 6, "VALUE", nullptr, nullptr, nullptr, nullptr}};
  static const PjlValueList kList = {2, kSorts};
  static const PjlCommandDef kRow = {119, 0, kPjlRowList, kPjlKindJob, kPjlTypeList, "FIXTURE", nullptr, &kList, nullptr};
  static const PjlTableHeader kTable = {1, &kRow};
  // A trial that sets a custom paper reads the per-printer ini: without the
  // file nothing is kept.
  ASSERT_TRUE(SfileCreateSharedDataDirCtx(ctx));
  const WCHAR* path = SfileGetPrinterIniPath(ctx);
  ASSERT_TRUE(path && path[0]);
  const std::u16string ini = path;
  ASSERT_TRUE(WritePrivateProfileStringW(u"QuickTest", u"Mark", u"1", ini.c_str()));
  struct Case {
    const char* what;
    std::function<void()> change;
    bool kept;     // the kept answer serves
    bool changes;  // the answer differs from the one before the change
  };
  const Case cases[] = {
      {"nothing", [] {}, true, false},
      {"the quick blocks alone", [&] { std::memset(bytes(ctx) + 285, 0x5A, 64); }, true, false},
      {"a setting the answer reads", [&] { ItemSetRaw(ctx, 10014, ItemGetRaw(ctx, 10014, nullptr) ? 0 : 1); }, false, true},
      {"the model record", [&] { ctx->model->m[kMdlDefaultResolution - 1].n = 400; }, false, true},
      {"the custom sizes", [&] { ctx->work->customSizeCache[0] ^= 1; }, false, false},
      {"the per-printer ini rewritten", [&] { WritePrivateProfileStringW(u"QuickTest", u"Mark", u"2", ini.c_str()); }, false, false},
      {"the command table", [&] { zelt::test::setPjlTable(&kTable); }, false, true},
  };
  auto caps = [&] { return std::vector<BYTE>(bytes(ctx) + 285, bytes(ctx) + 349); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(DmWriteQuickCaps(ctx), 1);
    const std::vector<BYTE> before = caps();
    c.change();
    const long hits = DmQuickCapsKeptHits();
    ASSERT_EQ(DmWriteQuickCaps(ctx), 1);
    EXPECT_EQ(DmQuickCapsKeptHits() - hits, c.kept ? 1 : 0);
    const std::vector<BYTE> got = caps();
    EXPECT_EQ(got != before, c.changes);
    RuleForgetWhatIfKept(ctx);
    ASSERT_EQ(DmWriteQuickCaps(ctx), 1);
    EXPECT_EQ(caps(), got);
  }
}

// A trial that reaches a module acting on its command (a rule action
// sending custom-size command 203, or a chapter media copy 303-307) moves
// what the key does not hold: such an answer is worked out each time, and
// equals a fresh one; the same rules sending a code no module takes keep
// their answer.
TEST_F(QuickTest, KeptCapsAreWorkedOutAgainWhereTheRulesSendAModuleCommand) {
  static const PjlValueDef kSorts[] = {{0, 1, "VALUE", nullptr, nullptr, nullptr, nullptr},
                                       {0, 6, "VALUE", nullptr, nullptr, nullptr, nullptr}};
  static const PjlValueList kList = {2, kSorts};
  // Checked by trial: each value is set and the rules resolved once.
  static const PjlCommandDef kRow = {119,         0,       kPjlRowList | kPjlRowTrial, kPjlKindJob, kPjlTypeList,
                                     "FIXTURE",   nullptr, &kList,                     nullptr};
  static const PjlTableHeader kTable = {1, &kRow};
  auto caps = [&] { return std::vector<BYTE>(bytes(ctx) + 285, bytes(ctx) + 349); };
  for (int code : {203, 303, 304, 305, 306, 307, 999}) {
    SCOPED_TRACE(code);
    const bool acts = code != 999;
    zelt::test::setPjlTable(&kTable);
    offered.clear();
    offer(53, {0, 2});
    commitOffers("*Action 1=Send: { { ZLD_wdmBuiltInFunc " + std::to_string(code) +
                 " } }\n*Transact 1=Always: { { NULL Send } }\n"
                 "*Exclusive: { { ZLD_rdmOutputTrayID NULL NULL NULL NULL Always NULL NULL } }\n");
    ASSERT_TRUE(SfileCreateSharedDataDirCtx(ctx));
    ASSERT_TRUE(WritePrivateProfileStringW(u"QuickTest", u"Mark", u"1", SfileGetPrinterIniPath(ctx)));
    const long claimed = CtxCommandsClaimed();
    ASSERT_EQ(DmWriteQuickCaps(ctx), 1);
    const bool reached = CtxCommandsClaimed() != claimed;
    EXPECT_EQ(reached, acts);
    const std::vector<BYTE> first = caps();
    const long hits = DmQuickCapsKeptHits();
    ASSERT_EQ(DmWriteQuickCaps(ctx), 1);
    EXPECT_EQ(DmQuickCapsKeptHits() - hits, acts ? 0 : 1);
    EXPECT_EQ(caps(), first);
    RuleForgetWhatIfKept(ctx);
    ASSERT_EQ(DmWriteQuickCaps(ctx), 1);
    EXPECT_EQ(caps(), first);
  }
}

int g_resolutionAsks = 0;
int CountResolutionAsks(DrvContext*, DWORD code, void*, void*) {
  if (code == 30) ++g_resolutionAsks;
  return 0;
}

// A module taking the resolution list's event is asked at every call: its
// answer may differ each time, so no kept answer stands in for it.
TEST_F(QuickTest, NoCapsAreKeptWhileAModuleTakesTheResolutionEvent) {
  FeatureModule row{0, nullptr, nullptr, nullptr, CountResolutionAsks};
  zelt::test::setModuleTable(&row, 1);
  ctx = build();
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(SfileCreateSharedDataDirCtx(ctx));
  ASSERT_TRUE(WritePrivateProfileStringW(u"QuickTest", u"Mark", u"1", SfileGetPrinterIniPath(ctx)));
  g_resolutionAsks = 0;
  const long hits = DmQuickCapsKeptHits();
  ASSERT_EQ(DmWriteQuickCaps(ctx), 1);
  const int first = g_resolutionAsks;
  ASSERT_EQ(DmWriteQuickCaps(ctx), 1);
  zelt::test::setModuleTable(nullptr, 0);
  EXPECT_GT(first, 0);
  EXPECT_EQ(g_resolutionAsks, 2 * first);
  EXPECT_EQ(DmQuickCapsKeptHits(), hits);
}

TEST_F(QuickTest, OfferedValuesHonourCapacityAndGaps) {
  offer(119, {1, 4, 6}, {4});
  // A value named for another item has no name in this item's list.
  offered += "*OpenUI *" + featureName(121) + ": PickOne\n*" + featureName(121) + " DMORIENTATION_2: \"\"\n*CloseUI: *" +
             featureName(121) + "\n";
  commitOffers();
  WORD out[4] = {};
  EXPECT_EQ(ItemListOfferedValues(ctx, nullptr, 0, 119), 2);
  EXPECT_EQ(ItemListOfferedValues(ctx, out, 1, 119), 2);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(ItemListOfferedValues(ctx, out, 4, 120), -1);  // no list
  EXPECT_EQ(ItemListOfferedValues(ctx, out, 4, 121), -1);  // a value without a name
  EXPECT_EQ(QuickSetItem(ctx, 5, 1), 0u);
  EXPECT_EQ(QuickSetItem(ctx, 173, 1), 1u << 18);
}

// A reset keeps this call's flag bytes and reloads the queue's locks.
TEST_F(QuickTest, ResetModesKeepTheCall) {
  // The queue's locks: print type locked, colour locked, resolution 3.
  BYTE lockInfo[4] = {0x05, 0, 0, 0x80};
  BYTE bits000 = 0x40, bits001 = 0x01;
  BYTE both[2] = {3, 0};
  namespace sp = zplat::spooler;
  auto put = [](const char16_t* name, const void* data, size_t n) {
    ASSERT_TRUE(sp::setData(u"Q1", u"PrinterDriverData", name, REG_BINARY, std::string(static_cast<const char*>(data), n)));
  };
  put(u"rdmLockInfo", lockInfo, 4);
  put(u"rdmLock000InfoBit", &bits000, 1);
  put(u"rdmLock001InfoBit", &bits001, 1);
  put(u"LockResolutionBoth", both, 2);
  CtxSetNoPermission(ctx, 1);
  CtxSetPropertyType(ctx, 1);
  ItemSetRaw(ctx, 11, 55);  // dmScale, reset to 100
  block()[0] = 2;
  block()[1] = 1;
  ASSERT_EQ(apply(), 1);
  EXPECT_EQ(std::memcmp(scratch.data(), bytes(ctx), kDmDevmodeSize), 0);
  EXPECT_EQ(S()->dmScale, 100);
  EXPECT_EQ(scratch[1224], 1);
  EXPECT_EQ(scratch[1231], 1);
  EXPECT_EQ(raw(10386), 0x80000005);
  EXPECT_EQ(raw(10424), 1);  // rdmLock000InfoBitPrintType
  EXPECT_EQ(raw(10425), 0);
  EXPECT_EQ(raw(10426), 1);  // rdmLock001InfoBitColor
  EXPECT_EQ(raw(10434), 3);

  // Mode 3 with a failing device query (the printer does not open)
  // changes nothing.
  ASSERT_TRUE(zelt::test::placeBidiFake(ctx));
  zelt::test::bidiScript("fail.open=5\n");
  resetScratch();
  block()[0] = 3;
  block()[1] = 1;
  S()->dmScale = 77;
  std::vector<BYTE> before = scratch;
  EXPECT_EQ(apply(), 0);
  EXPECT_NE(zelt::test::bidiLog().find("open printer=Q1 result=0 error=5"), std::string::npos)
      << zelt::test::bidiLog();
  EXPECT_EQ(scratch, before);
  // Mode 4 failing leaves the defaults in the record.
  block()[0] = 4;
  EXPECT_EQ(apply(), 0);
  EXPECT_EQ(S()->dmScale, 100);
  EXPECT_EQ(scratch[1231], 1);
  // The printer answers: the quiet query (no dialog) runs and succeeds.
  zelt::test::bidiScript("");
  zelt::test::clearBidiLog();
  block()[0] = 3;
  block()[1] = 1;
  EXPECT_EQ(apply(), 1);
  EXPECT_NE(zelt::test::bidiLog().find("model capacity=33 result=1"), std::string::npos)
      << zelt::test::bidiLog();
  EXPECT_EQ(CtxGetBiDirect(ctx), 1u);
}

TEST_F(QuickTest, AllocationFailureChangesNothing) {
  block()[0] = 1;
  block()[1] = 1;
  block()[7] = 3;
  std::vector<BYTE> before = scratch;
  std::vector<BYTE> ctxBefore(bytes(ctx), bytes(ctx) + kDmDevmodeSize);
  zplat::faults::arm("alloc", 0, 1);
  EXPECT_EQ(apply(), 0);
  zplat::faults::disarm("alloc");
  EXPECT_EQ(std::memcmp(scratch.data() + 300, before.data() + 300, kDmDevmodeSize - 300), 0);
  EXPECT_EQ(std::memcmp(ctxBefore.data(), bytes(ctx), kDmDevmodeSize), 0);
  // The caps writer fails whole as well. Short lists gather on the stack:
  // a sort list longer than that room needs a block.
  offer(119, {1, 6});
  commitOffers();
  std::vector<PjlValueDef> sorts;
  for (int32_t v = 0; v < 70; ++v) sorts.push_back(PjlValueDef{0, v, "VALUE", nullptr, nullptr, nullptr, nullptr});
  const PjlValueList list{static_cast<uint32_t>(sorts.size()), sorts.data()};
  const PjlCommandDef row{119, 0, kPjlRowList, kPjlKindJob, kPjlTypeList, "FIXTURE", nullptr, &list, nullptr};
  const PjlTableHeader table{1, &row};
  zelt::test::setPjlTable(&table);
  std::memset(bytes(ctx) + 317, 0xAA, 32);
  zplat::faults::arm("alloc", 0, 1);
  EXPECT_EQ(DmWriteQuickCaps(ctx), 0);
  zplat::faults::disarm("alloc");
  EXPECT_EQ(bytes(ctx)[317], 0xAA);
  EXPECT_EQ(bytes(ctx)[319], 0xAA);
  // With memory the long list is read whole: sorts 1, 4 and 6 are there.
  EXPECT_EQ(DmWriteQuickCaps(ctx), 1);
  EXPECT_EQ(bytes(ctx)[319], 0x07);
  zelt::test::setPjlTable(nullptr);
}

}  // namespace
