// What-if command values on the full sample: condition chains, the locked
// and N-up rules, the answer protocol, and the trial path on fixture rows
// (no row of the shared table asks for a trial).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "model/pjl_table.h"
#include "model/what_if.h"
#include "model_context.h"
#include "settings/devmode_buffer.h"
#include "settings/item.h"
#include "test_library.h"
#include "zplat/fs_calls.h"
#include "zplat/host.h"
#include "zplat/readpass.h"

namespace {

using zelt::test::ModelContextTest;
using zelt::test::setPjlTable;

enum : WORD {
  kWhatIfPaperSize = 8,
  kCopies = 12,
  kWhatIfDefaultSource = 13,
  kWhatIfOutPaperSize = 46,
  kWhatIfMediaType = 54,
  kWhatIfNupType = 92,
  kSortType = 119,
  kStapleType = 121,
  kPunchType = 120,
  kMemory = 10012,
  kLct1 = 10018,
  kLct2 = 10019,
  kBank = 10020,
  kManual = 10021,
  kFinisher15 = 10061,
  kHdd = 10070,
  kPunchUnit = 10072,
  kPunchUnit2 = 10073,
  kFin50 = 10083,
  kWhatIfTray1Paper = 10175,
  kTrayLockBit = 10419,
  kWhatIfMediaLockBit = 10420,
  kNupKindLockBit = 10421,
  kNupKindAllLockBit = 10422,
  kLockedTray = 1233,
  kLockedNupKind = 1235,
};

// A chain of {setting, value, link} nodes, linked in order. Kept in a vector
// that is never resized after linking.
struct Chain {
  std::vector<PjlChainNode> nodes;
  Chain(std::initializer_list<PjlChainNode> list) : nodes(list) {
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
    if (!nodes.empty()) nodes.back().next = nullptr;
  }
  const PjlChainNode* head() const { return nodes.empty() ? nullptr : &nodes[0]; }
};
PjlChainNode node(WORD setting, int32_t value, uint32_t link = kPjlLinkOr) { return {nullptr, link, setting, value}; }

PjlValueDef entry(int64_t value, const char* text, const PjlChainNode* condition = nullptr,
                  const PjlChainNode* extra = nullptr, uint64_t flags = 0) {
  return {flags, value, text, nullptr, extra, condition, nullptr};
}
PjlCommandDef row(uint64_t position, const char* name, const PjlValueList* values, uint64_t kind = kPjlKindJob,
                  uint64_t flags = kPjlRowList, const PjlChainNode* extra = nullptr) {
  return {position, 0, flags, kind, kPjlTypeList, name, extra, values, nullptr};
}

class WhatIfTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
  }
  void TearDown() override {
    setPjlTable(nullptr);
    ModelContextTest::TearDown();
  }
  void set(WORD id, int64_t value) { ItemSetRaw(ctx, id, static_cast<uint64_t>(value)); }
  std::vector<int32_t> list(WORD command, int* result = nullptr) {
    int32_t count = -7;
    std::vector<int32_t> values(64, -99);
    const int r = RuleListCommandValues(ctx, command, 64, values.data(), &count);
    if (result) *result = r;
    values.resize(r == 0 && count > 0 ? static_cast<size_t>(count) : 0);
    return values;
  }
  // Every byte a what-if must leave as it was.
  struct State {
    std::string devmode;
    std::vector<uint64_t> states;
    int32_t dirty;
    DWORD changeFlags;
    bool operator==(const State& o) const {
      return devmode == o.devmode && states == o.states && dirty == o.dirty && changeFlags == o.changeFlags;
    }
  };
  State state() const {
    State s;
    s.devmode.assign(reinterpret_cast<const char*>(ctx->devmode->bytes), kDmBufferSize);
    const ContextItem* rows = TableRows<ContextItem>(ctx->items);
    for (WORD i = 0; i < ctx->items->count; ++i) s.states.push_back(rows[i].state);
    s.dirty = ctx->work->dirty;
    s.changeFlags = ctx->work->changeFlags;
    return s;
  }
  // The real table's entries of command `command`.
  const PjlValueDef* entriesOf(WORD command) {
    const PjlCommandDef* r = RuleFindJobCommand(ctx, command, kPjlKindJob);
    return r && r->values ? r->values->entries : nullptr;
  }

  DrvContext* ctx = nullptr;
};

// ---- Conditions ----------------------------------------------------------------------------

// A resolution pass looks up strings, the language library's place and the
// driver's records once per transact (the large sample's transacts load
// strings, and no language library is installed, so each looks again); their
// freshness is the operation's to check, so the pass itself asks the disk
// nothing inside an open operation, and on its own only its one check as it
// begins. Both samples, the large one as the generator writes it.
TEST_F(WhatIfTest, ResolutionPassMakesNoFileSystemCalls) {
  std::ifstream in(ZELT_LARGE_MODEL, std::ios::binary);
  std::stringstream large;
  large << in.rdbuf();
  ASSERT_FALSE(large.str().empty());
  for (const std::string& text : {zelt::test::sampleText("zelt-full.zmd"), large.str()}) {
    ctx = buildOn(text);
    ASSERT_NE(ctx, nullptr);
    ContextItem* copies = ItemFind(ctx, kCopies);
    ASSERT_NE(copies, nullptr);
    RuleResolveOnce(ctx);  // the first look arms what later ones keep by
    for (const uint64_t value : {5u, 1u, 3u}) {
      ItemWriteValue(ctx, copies, value);
      zplat_BeginReadPass();
      const ULONGLONG before = zplat_FsCallCount();
      RuleResolveOnce(ctx);
      RuleResolveOnce(ctx);
      EXPECT_EQ(zplat_FsCallCount() - before, 0u) << "inside an operation, copies " << value;
      zplat_EndReadPass();
      const ULONGLONG alone = zplat_FsCallCount();
      RuleResolveOnce(ctx);
      EXPECT_LE(zplat_FsCallCount() - alone, 1u) << "on its own, copies " << value;
    }
  }
}

TEST_F(WhatIfTest, ConditionLinksFollowTheirTruthTable) {
  constexpr uint32_t kOr = kPjlLinkOr, kAnd = kPjlLinkAnd, kWithin = kPjlLinkAndWithin;
  struct Case {
    const char* name;
    std::vector<uint32_t> links;  // of A, B, C in that order
    bool (*holds)(bool a, bool b, bool c);
  };
  const Case cases[] = {
      {"A(1) B(0)", {kAnd, kOr}, [](bool a, bool b, bool) { return a && b; }},
      {"A(0) B(0)", {kOr, kOr}, [](bool a, bool b, bool) { return a || b; }},
      {"A(2) B(0) C(0)", {kWithin, kOr, kOr}, [](bool a, bool b, bool c) { return (a && b) || c; }},
      {"A(0) B(1) C(0)", {kOr, kAnd, kOr}, [](bool a, bool b, bool c) { return (a || b) && c; }},
  };
  const WORD ids[3] = {kLct1, kLct2, kBank};
  for (const Case& c : cases) {
    std::vector<PjlChainNode> nodes;
    for (size_t i = 0; i < c.links.size(); ++i) nodes.push_back(node(ids[i], 1, c.links[i]));
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
    for (int bits = 0; bits < 8; ++bits) {
      const bool a = bits & 1, b = bits & 2, cc = bits & 4;
      set(kLct1, a), set(kLct2, b), set(kBank, cc);
      EXPECT_EQ(RuleCheckConditionList(ctx, nodes.data()), c.holds(a, b, cc) ? 1 : 0) << c.name << " bits " << bits;
    }
  }
  // An empty chain holds; a chain of nothing but false nodes does not.
  EXPECT_EQ(RuleCheckConditionList(ctx, nullptr), 1);
  set(kLct1, 0), set(kLct2, 0);
  Chain allFalse{node(kLct1, 1), node(kLct2, 1), node(kLct1, 5)};
  EXPECT_EQ(RuleCheckConditionList(ctx, allFalse.head()), 0);
  EXPECT_EQ(RuleCheckConditionList(nullptr, allFalse.head()), 0);
}

TEST_F(WhatIfTest, InstalledOptionIdsMapIntoTheirSupportItems) {
  struct Case {
    WORD option;
    int mapped;
    WORD item;
  };
  const Case cases[] = {{10014, 1, 244}, {10045, 1, 275}, {10046, 1, 276}, {10077, 1, 307}, {10078, 1, 308},
                        {10109, 1, 339}, {10290, 1, 412}, {10321, 1, 443}, {10322, 1, 479}, {10353, 1, 510},
                        {10013, 0, 0},   {10110, 0, 0},   {10289, 0, 0},   {10354, 0, 0},   {0, 0, 0}};
  for (const Case& c : cases) {
    WORD item = 0;
    EXPECT_EQ(RuleMapInstalledOption(c.option, &item), c.mapped) << c.option;
    if (c.mapped) {
      EXPECT_EQ(item, c.item) << c.option;
    }
  }
  // A mapped node reads the support item; an unmapped one is skipped, so a
  // chain of it alone holds and it cannot spoil an "and".
  Chain mapped{node(10018, 1)};
  set(248, 0);
  EXPECT_EQ(RuleCheckInstalledOptions(ctx, mapped.head()), 0);
  set(248, 1);
  EXPECT_EQ(RuleCheckInstalledOptions(ctx, mapped.head()), 1);
  Chain unmapped{node(kCopies, 77, kPjlLinkAnd), node(10018, 1)};
  EXPECT_EQ(RuleCheckInstalledOptions(ctx, unmapped.head()), 1);
  set(248, 0);
  EXPECT_EQ(RuleCheckInstalledOptions(ctx, unmapped.head()), 0);
}

// C2 (memory or a hard disk, and a finisher), C10 and C11 (a finisher and
// a punch unit) as the shared table gives them, on the staple and punch
// entries.
TEST_F(WhatIfTest, RealFinisherConditionsFollowTheInstalledOptions) {
  const PjlValueDef* staple = entriesOf(kStapleType);
  const PjlValueDef* punch = entriesOf(kPunchType);
  ASSERT_NE(staple, nullptr);
  ASSERT_NE(punch, nullptr);
  const PjlChainNode* c2 = staple[0].condition;
  const PjlChainNode* c10 = punch[0].condition;
  const PjlChainNode* c11 = punch[3].condition;
  struct Case {
    int memory, hdd, fin50, fin15, punch1, punch2;
    int c2, c10, c11;
  };
  const Case cases[] = {
      {128, 0, 0, 0, 0, 0, 0, 0, 0}, {384, 0, 0, 0, 0, 0, 0, 0, 0}, {384, 0, 1, 0, 0, 0, 1, 0, 0},
      {512, 0, 0, 1, 0, 0, 1, 0, 0}, {128, 1, 1, 0, 0, 0, 1, 0, 0}, {128, 0, 1, 0, 0, 0, 0, 0, 0},
      {128, 0, 1, 0, 0, 1, 0, 1, 0}, {128, 0, 1, 0, 1, 0, 0, 0, 1}, {128, 0, 0, 0, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    set(kMemory, c.memory), set(kHdd, c.hdd), set(kFin50, c.fin50), set(kFinisher15, c.fin15);
    set(kPunchUnit, c.punch1), set(kPunchUnit2, c.punch2);
    const std::string at = "memory " + std::to_string(c.memory) + " hdd " + std::to_string(c.hdd) + " fin50 " +
                           std::to_string(c.fin50) + " fin15 " + std::to_string(c.fin15) + " punch " +
                           std::to_string(c.punch1) + std::to_string(c.punch2);
    EXPECT_EQ(RuleCheckConditionList(ctx, c2), c.c2) << at;
    EXPECT_EQ(RuleCheckConditionList(ctx, c10), c.c10) << at;
    EXPECT_EQ(RuleCheckConditionList(ctx, c11), c.c11) << at;
  }
}

// ---- What-if -------------------------------------------------------------------------------

TEST_F(WhatIfTest, TrayValuesFollowTheInstalledTrays) {
  struct Case {
    int lct1, lct2, bank, manual;
    std::vector<int32_t> values;
  };
  const Case cases[] = {
      {0, 0, 0, 0, {7, 1, 3}},
      {0, 1, 0, 0, {7, 1, 3, 2}},
      {0, 0, 1, 0, {7, 1, 3, 2, 256}},
      {0, 1, 1, 0, {7, 1, 3, 2, 2, 256}},  // "TRAY3" is listed under either option
      {1, 0, 0, 0, {7, 1, 3, 11}},
      {0, 0, 0, 1, {7, 1, 3, 4}},
      {1, 1, 1, 1, {7, 1, 3, 2, 2, 256, 11, 4}},
  };
  for (const Case& c : cases) {
    set(kLct1, c.lct1), set(kLct2, c.lct2), set(kBank, c.bank), set(kManual, c.manual);
    EXPECT_EQ(list(kWhatIfDefaultSource), c.values) << c.lct1 << c.lct2 << c.bank << c.manual;
  }
}

TEST_F(WhatIfTest, LockedTrayIsTheOnlyValueWhenListed) {
  set(kLct1, 0), set(kLct2, 0), set(kBank, 0), set(kManual, 0);
  set(kTrayLockBit, 1);
  set(kLockedTray, 3);
  EXPECT_EQ(list(kWhatIfDefaultSource), std::vector<int32_t>{3});
  // Locked to a tray the command does not list: the usual checks run.
  set(kLockedTray, 99);
  EXPECT_EQ(list(kWhatIfDefaultSource), (std::vector<int32_t>{7, 1, 3}));
  // The lock counts even for a tray whose option is missing: it is listed.
  set(kLockedTray, 11);
  EXPECT_EQ(list(kWhatIfDefaultSource), std::vector<int32_t>{11});
  // Without the lock bit the locked value is ignored.
  set(kTrayLockBit, 0);
  EXPECT_EQ(list(kWhatIfDefaultSource), (std::vector<int32_t>{7, 1, 3}));
}

TEST_F(WhatIfTest, NupLockRefusesByKind) {
  Chain kind4{node(91, 4)};
  const PjlValueDef values[] = {entry(0, "OFF", nullptr, nullptr, kPjlValueOff), entry(3, "2IN1", nullptr, kind4.head()),
                                entry(5, "4IN1")};
  const PjlValueList valueList{3, values};
  const PjlCommandDef rows[] = {row(kWhatIfNupType, "NUP", &valueList)};
  const PjlTableHeader table{1, rows};
  setPjlTable(&table);
  struct Case {
    int kindLock, kindAllLock, lockedKind;
    std::vector<int32_t> offered;
  };
  const Case cases[] = {
      {0, 0, 4, {0, 3, 5}},  // no lock: every value
      {1, 0, 4, {3, 5}},     // kind locked: not 0; the first extra must be the locked kind
      {1, 0, 2, {5}},        //   another locked kind: only the value without extras
      {1, 1, 2, {3, 5}},     // kind-all locked as well: every value but 0
      {0, 1, 2, {0, 3, 5}},  // kind-all alone does not lock the kind
  };
  for (const Case& c : cases) {
    set(kNupKindLockBit, c.kindLock), set(kNupKindAllLockBit, c.kindAllLock), set(kLockedNupKind, c.lockedKind);
    EXPECT_EQ(list(kWhatIfNupType), c.offered) << c.kindLock << c.kindAllLock << c.lockedKind;
  }
  // Another command with the same values is not the N-up command.
  set(kNupKindLockBit, 1), set(kNupKindAllLockBit, 0), set(kLockedNupKind, 2);
  const PjlCommandDef other = row(kCopies, "OTHER", &valueList);
  EXPECT_EQ(RuleCheckNupLock(ctx, &other, &values[0]), 1);
  EXPECT_EQ(RuleCheckNupLock(ctx, &rows[0], &values[0]), 0);
  EXPECT_EQ(RuleCheckNupLock(ctx, &rows[0], &values[2]), 1);
}

TEST_F(WhatIfTest, AnswerProtocol) {
  set(kLct1, 0);
  Chain never{node(kLct1, 1)};
  const PjlValueDef three[] = {entry(0, "OFF", nullptr, nullptr, kPjlValueOff), entry(1, "ON"), entry(4, "MORE")};
  const PjlValueDef refused[] = {entry(1, "A", never.head()), entry(2, "B", never.head())};
  const PjlValueList threeList{3, three}, refusedList{2, refused};
  const PjlNumericRecord numeric{{0, nullptr}, never.head()};
  const PjlCommandDef rows[] = {
      row(kSortType, "SORT", &threeList),
      row(kWhatIfMediaType, "REFUSED", &refusedList),
      row(kWhatIfTray1Paper, "TRAYPAPER1", &threeList, kPjlKindPrinterValue),
      row(kCopies, "COPIES", nullptr, kPjlKindJob, kPjlRowNode),
      row(89, "PAPERSCALEW", &numeric.list, kPjlKindJob, kPjlRowNode),
      row(0, "FORCEFEED", &threeList),
  };
  const PjlTableHeader table{6, rows};
  setPjlTable(&table);
  const State before = state();

  int32_t count = -1;
  int32_t values[4] = {-9, -9, -9, -9};
  EXPECT_EQ(RuleListCommandValues(ctx, kSortType, 4, nullptr, &count), 1);  // no array
  EXPECT_EQ(count, 3);
  count = -1;
  EXPECT_EQ(RuleListCommandValues(ctx, kSortType, 2, values, &count), 1);  // too short
  EXPECT_EQ(count, 3);
  EXPECT_EQ(values[0], -9);
  EXPECT_EQ(RuleListCommandValues(ctx, kSortType, 3, values, &count), 0);  // fits
  EXPECT_EQ(count, 3);
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(values[1], 1);
  EXPECT_EQ(values[2], 4);
  EXPECT_EQ(values[3], -9);
  // Nothing to offer: 0 with count 0 and the array untouched.
  for (WORD id : {WORD(kWhatIfMediaType), WORD(kWhatIfTray1Paper), WORD(kCopies), WORD(89), WORD(0), WORD(4321)}) {
    values[0] = -9;
    count = -1;
    EXPECT_EQ(RuleListCommandValues(ctx, id, 4, values, &count), 0) << id;
    EXPECT_EQ(count, 0) << id;
    EXPECT_EQ(values[0], -9) << id;
    EXPECT_EQ(RuleCommandHasChoices(ctx, id), 0) << id;
  }
  EXPECT_EQ(RuleListCommandValues(ctx, kSortType, 4, values, nullptr), 0);
  EXPECT_EQ(RuleListCommandValues(nullptr, kSortType, 4, values, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(RuleFindJobCommand(ctx, kWhatIfTray1Paper, kPjlKindJob), nullptr);
  EXPECT_EQ(RuleFindCommandRow(ctx, kWhatIfTray1Paper, kPjlKindPrinterValue), &rows[2]);
  EXPECT_EQ(RuleFindJobCommand(ctx, 0, kPjlKindJob), nullptr);
  EXPECT_TRUE(state() == before);
}

// A list's values gather in room of a fixed size up to a length and in a
// block past it: either way every offered value comes back, in order, and
// a refused one is left out.
TEST_F(WhatIfTest, ListsOfEveryLengthComeBackWhole) {
  set(kLct1, 0);
  Chain never{node(kLct1, 1)};
  for (uint32_t length : {1u, 63u, 64u, 65u, 100u}) {
    SCOPED_TRACE(length);
    std::vector<PjlValueDef> entries;
    std::vector<int32_t> expected;
    for (uint32_t i = 0; i < length; ++i) {
      const bool refused = i % 7 == 3;
      entries.push_back(entry(1000 + i, "VALUE", refused ? never.head() : nullptr));
      if (!refused) expected.push_back(static_cast<int32_t>(1000 + i));
    }
    const PjlValueList values{length, entries.data()};
    const PjlCommandDef rows[] = {row(kSortType, "SORT", &values)};
    const PjlTableHeader table{1, rows};
    setPjlTable(&table);
    int32_t count = -1;
    EXPECT_EQ(RuleListCommandValues(ctx, kSortType, 0, nullptr, &count), 1);
    EXPECT_EQ(count, static_cast<int32_t>(expected.size()));
    std::vector<int32_t> got(expected.size() + 1, -9);
    EXPECT_EQ(RuleListCommandValues(ctx, kSortType, static_cast<int32_t>(got.size()), got.data(), &count), 0);
    ASSERT_EQ(count, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(got.back(), -9);
    got.pop_back();
    EXPECT_EQ(got, expected);
    // A list past the room needs its block: without memory it fails whole.
    zplat::faults::arm("alloc", 0, 1);
    count = -1;
    const int r = RuleListCommandValues(ctx, kSortType, 0, nullptr, &count);
    zplat::faults::disarm("alloc");
    EXPECT_EQ(r, length > 64 ? -1 : 1);
    EXPECT_EQ(count, length > 64 ? 0 : static_cast<int32_t>(expected.size()));
    setPjlTable(nullptr);
  }
}

TEST_F(WhatIfTest, HasChoicesNeedsMoreThanTheOffEntry) {
  // No finisher: staple offers only its off entry.
  set(kFin50, 0), set(kFinisher15, 0);
  for (WORD id = 10086; id <= 10101; ++id) set(id, 0);  // the other finishers
  set(kMemory, 128), set(kHdd, 0);
  EXPECT_EQ(list(kStapleType), std::vector<int32_t>{0});
  EXPECT_EQ(RuleCommandHasChoices(ctx, kStapleType), 0);
  set(kMemory, 512), set(kFin50, 1);
  EXPECT_EQ(list(kStapleType).size(), 8u);
  EXPECT_EQ(RuleCommandHasChoices(ctx, kStapleType), 1);
}

// The real table never sets anything, but every what-if must leave the
// settings as they were.
TEST_F(WhatIfTest, EveryJobCommandLeavesTheSettingsAsTheyWere) {
  const PjlTableHeader* table = TblValueListTable(ctx);
  ASSERT_NE(table, nullptr);
  const State before = state();
  int offered = 0;
  for (uint32_t i = 0; i < TblValueListCount(ctx); ++i) {
    const WORD id = static_cast<WORD>(table->rows[i].position);
    offered += static_cast<int>(list(id).size());
    RuleCommandHasChoices(ctx, id);
  }
  EXPECT_GT(offered, 40);
  EXPECT_TRUE(state() == before);
}

// ---- Trial ---------------------------------------------------------------------------------

// Tray 1 holding A3 while A4 is printed: the full sample's FixFeed transact
// turns tray 1 into automatic selection (7), so a trial refuses tray 1.
class WhatIfTrialTest : public WhatIfTest {
 protected:
  void SetUp() override {
    WhatIfTest::SetUp();
    set(7, 1);
    set(kWhatIfPaperSize, 9);
    set(kWhatIfOutPaperSize, 9);
    set(kWhatIfDefaultSource, 7);
    set(kWhatIfTray1Paper, 8);
    table = {2, rows};
    setPjlTable(&table);
  }
  const PjlValueDef values[2] = {entry(1, "TRAY1"), entry(7, "ALL")};
  const PjlValueList valueList{2, values};
  PjlCommandDef rows[2] = {row(kWhatIfDefaultSource, "TRAY", &valueList, kPjlKindJob, kPjlRowList | kPjlRowTrial),
                           row(kSortType, "SORT", &valueList, kPjlKindJob, kPjlRowList | kPjlRowTrial)};
  PjlTableHeader table{};
};

TEST_F(WhatIfTrialTest, FlippedValueIsRefusedAndTheSettingsComeBack) {
  ctx->work->dirty = 0;
  ctx->work->changeFlags = 0x00420007;
  const State before = state();
  EXPECT_EQ(list(kWhatIfDefaultSource), std::vector<int32_t>{7});
  EXPECT_TRUE(state() == before);
  EXPECT_EQ(RuleCheckCommandValue(ctx, &rows[0], &values[0]), 0);
  EXPECT_EQ(RuleCommandValueHolds(ctx, &rows[0], &values[1]), 1);
  EXPECT_TRUE(state() == before);
  // Tray 1 holding A4: both survive.
  set(kWhatIfTray1Paper, 9);
  EXPECT_EQ(list(kWhatIfDefaultSource), (std::vector<int32_t>{1, 7}));
  // The save area is kept with the context for the next trial.
  EXPECT_NE(ctx->work->whatIfSave, nullptr);
}

TEST_F(WhatIfTrialTest, EveryRecordedPairIsChecked) {
  // The command's own value is recorded first and checked last, after 24
  // extra settings: a record of 20 pairs would never see it flip.
  std::vector<PjlChainNode> extras;
  for (int i = 0; i < 24; ++i) extras.push_back(node(kLct1, 1));
  for (size_t i = 0; i + 1 < extras.size(); ++i) extras[i].next = &extras[i + 1];
  const PjlValueDef longValues[] = {entry(1, "TRAY1", nullptr, extras.data()), entry(7, "ALL", nullptr, extras.data())};
  const PjlValueList longList{2, longValues};
  rows[0].values = &longList;
  const State before = state();
  EXPECT_EQ(list(kWhatIfDefaultSource), std::vector<int32_t>{7});
  EXPECT_TRUE(state() == before);
  // The same pairs with the flip last recorded: refused on the first check.
  extras.back() = node(kWhatIfDefaultSource, 1);
  const PjlValueDef flipLast[] = {entry(7, "ALL", nullptr, extras.data())};
  EXPECT_EQ(RuleCheckCommandValue(ctx, &rows[1], &flipLast[0]), 0);
  EXPECT_TRUE(state() == before);
}

TEST_F(WhatIfTrialTest, OffEntrySetsOnlyItsExtras) {
  // An off entry does not set the command itself: tray 1 stays out of it,
  // so only the extra settings are checked.
  Chain copies{node(kCopies, 3)};
  const PjlValueDef off[] = {entry(1, "TRAY1", nullptr, copies.head(), kPjlValueOff)};
  EXPECT_EQ(RuleCheckCommandValue(ctx, &rows[0], &off[0]), 1);
  const PjlValueDef on[] = {entry(1, "TRAY1", nullptr, copies.head())};
  EXPECT_EQ(RuleCheckCommandValue(ctx, &rows[0], &on[0]), 0);
}

TEST_F(WhatIfTrialTest, NoMemoryRefusesAndChangesNothing) {
  const State before = state();
  int k = 0;
  for (;; ++k) {
    ASSERT_LT(k, 10);
    zplat::faults::arm("alloc", k, 1);
    int32_t count = -1;
    int32_t values[4] = {-9, -9, -9, -9};
    const int r = RuleListCommandValues(ctx, kWhatIfDefaultSource, 4, values, &count);
    zplat::faults::disarm("alloc");
    EXPECT_TRUE(state() == before) << k;
    if (r == 0) break;
    EXPECT_EQ(r, -1) << k;
    EXPECT_EQ(count, 0) << k;
    EXPECT_EQ(values[0], -9) << k;
  }
  EXPECT_EQ(k, 1);  // the save area (a short list's values gather on the stack)
  // Without a save area a single value is refused and nothing is set.
  RuleFreeWhatIfSave(ctx);
  zplat::faults::arm("alloc", 0, 1);
  EXPECT_EQ(RuleCheckCommandValue(ctx, &rows[0], &values[1]), 0);
  zplat::faults::arm("alloc", 0, 1);  // the save area cannot be had
  EXPECT_EQ(RuleCommandHasChoices(ctx, kWhatIfDefaultSource), 0);
  zplat::faults::disarm("alloc");
  EXPECT_TRUE(state() == before);
  EXPECT_EQ(RuleCommandHasChoices(ctx, kWhatIfDefaultSource), 1);
}

}  // namespace
