// Device report code tables: their integrity, the lookups of reported
// codes, and the recording of a reported finisher with its punch unit.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "device/report_codes.h"
#include "item_context_kit.h"
#include "settings/item.h"

namespace {

using zelt::test::ItemContext;

size_t rowsOf(const DeviceCodeRow* rows) {
  size_t n = 0;
  while (rows[n].driverValue != 0) ++n;
  return n;
}

// A device code that appears twice in one table would never be reached the
// second time; no table has one.
bool codesUnique(const DeviceCodeRow* rows) {
  std::set<DWORD> seen;
  for (size_t i = 0; rows[i].driverValue != 0; ++i)
    if (!seen.insert(rows[i].deviceCode).second) return false;
  return true;
}

TEST(ReportCodes, TablesEndAndHoldTheirRows) {
  struct {
    const char* name;
    const DeviceCodeRow* rows;
    size_t expected;
  } cases[] = {
      {"options", TblBidiOptionItems(0), 16},     {"tray field", TblTrayFieldCodes(), 15},
      {"tray orient", TblTrayOrientCodes(), 15},  {"tray paper", TblTrayPaperCodes(), 15},
      {"tray media", TblTrayMediaCodes(), 15},    {"tray lock", TblTrayLockCodes(), 15},
      {"tray number", TblTrayNumberCodes(), 15},  {"model field", TblTrayFieldCodesModel(), 7},
      {"model orient", TblTrayOrientCodesModel(), 7}, {"model paper", TblTrayPaperCodesModel(), 7},
      {"model media", TblTrayMediaCodesModel(), 7},   {"model lock", TblTrayLockCodesModel(), 7},
      {"model number", TblTrayNumberCodesModel(), 7}, {"paper", TblPaperCodes(), 62},
      {"paper extra", TblPaperCodesExtra(), 37},  {"media", TblMediaCodes(), 63},
  };
  for (auto& k : cases) {
    EXPECT_EQ(rowsOf(k.rows), k.expected) << k.name;
    EXPECT_EQ(k.rows[k.expected].deviceCode, 0u) << k.name;
    EXPECT_TRUE(codesUnique(k.rows)) << k.name;
  }
  size_t punch = 0;
  for (DWORD code = 0; code < 1000; ++code) punch += TblIsPunchUnitCode(code);
  EXPECT_EQ(punch, 8u);
}

TEST(ReportCodes, LookupCases) {
  struct {
    const char* what;
    const DeviceCodeRow* table;
    DWORD code;
    WORD value;
  } cases[] = {
      {"option 999", TblBidiOptionItems(0), 999, 0},
      {"option 145", TblBidiOptionItems(0), 145, 10072},
      {"option 1", TblBidiOptionItems(0), 1, 10014},
      {"option 0", TblBidiOptionItems(0), 0, 0},
      {"model field 13", TblTrayFieldCodesModel(), 13, 10111 + 2},
      {"model number 13", TblTrayNumberCodesModel(), 13, 2},
      {"model field 12", TblTrayFieldCodesModel(), 12, 0},
      {"model number 12", TblTrayNumberCodesModel(), 12, 0},
      {"field 12", TblTrayFieldCodes(), 12, 10111 + 1},
      {"number 12", TblTrayNumberCodes(), 12, 5},
      {"orient 102", TblTrayOrientCodes(), 102, 10143 + 31},
      {"paper 70", TblTrayPaperCodes(), 70, 10175 + 13},
      {"media 11", TblTrayMediaCodes(), 11, 10207 + 25},
      {"lock 1", TblTrayLockCodes(), 1, 10239 + 27},
      {"model lock 1", TblTrayLockCodesModel(), 1, 10239 + 27},
      {"number 103", TblTrayNumberCodes(), 103, 300},
      {"number 3", TblTrayNumberCodes(), 3, 1},
      {"null table", nullptr, 3, 0},
  };
  for (auto& k : cases) EXPECT_EQ(TblFindDeviceCode(k.table, k.code), k.value) << k.what;

  EXPECT_EQ(TblIsPunchUnitCode(145), 1);
  EXPECT_EQ(TblIsPunchUnitCode(12), 1);
  EXPECT_EQ(TblIsPunchUnitCode(0), 0);
  EXPECT_EQ(TblIsPunchUnitCode(135), 0);
}

TEST(ReportCodes, PaperAndMediaValues) {
  struct {
    DWORD code;
    WORD value;
    int fromExtra;
  } papers[] = {{23, 1, 0}, {22, 1, 1}, {0, 0, 0}, {1, 0, 0}, {2, 449, 0}, {284, 562, 0},
                {119, 543, 1}, {116, 541, 1}, {103, 541, 0}, {999, 0, 0}};
  for (auto& k : papers) {
    int fromExtra = -1;
    EXPECT_EQ(TblPaperForDeviceCode(k.code, &fromExtra), k.value) << k.code;
    EXPECT_EQ(fromExtra, k.fromExtra) << k.code;
  }
  EXPECT_EQ(TblPaperForDeviceCode(22, nullptr), 1);

  struct {
    DWORD code;
    WORD value;
  } media[] = {{6, 257}, {100, 1025}, {115, 1040}, {0, 0}, {47, 387}, {22, 264}, {116, 0}, {35, 0}};
  for (auto& k : media) EXPECT_EQ(TblMediaForDeviceCode(k.code), k.value) << k.code;
}

// ---- Finisher and punch unit ------------------------------------------------------------------
// rdmLanguageID and the finisher items, one byte each.
std::vector<ItemDef> finisherRows() {
  std::vector<ItemDef> rows;
  ItemDef lang{};
  lang.id = 169;
  lang.descriptor = ItemDescriptor(1, 4, 3);
  lang.offset = 169;
  rows.push_back(lang);
  for (WORD id = 10083; id <= 10102; ++id) {
    ItemDef d{};
    d.id = id;
    d.descriptor = ItemDescriptor(1, 4, 2);
    d.offset = id - 10001;
    rows.push_back(d);
  }
  return rows;
}

enum : WORD {
  kFin50 = 10083,
  kFIN1NA = 10086, kFIN1EU, kFIN1NE, kFIN1NoPunch,
  kFIN2NA, kFIN2EU, kFIN2NE, kFIN2NoPunch,
  kFIN3NA, kFIN3EU, kFIN3NE, kFIN3NoPunch,
  kFIN4NA2, kFIN4EU, kFIN4NE, kFIN4NoPunch,
  kFin1Dom,
};
static_assert(kFin1Dom == 10102 && kFIN4NoPunch == 10101);

TEST(FinisherPunch, Matrix) {
  const WORD fins[] = {kFIN1NA, kFIN1EU, kFIN1NE, kFIN1NoPunch, kFIN2NA, kFIN2EU, kFIN2NE, kFIN2NoPunch,
                       kFIN3NA, kFIN3EU, kFIN3NE, kFIN3NoPunch, kFIN4NA2, kFIN4EU, kFIN4NE, kFIN4NoPunch};
  enum Reported { kOnlyFin50, kOnlyDom, kBoth };
  struct Case {
    int language;
    DWORD punch;
    Reported reported;
    std::vector<WORD> set;      // FIN items at 1 afterwards
    std::vector<WORD> cleared;  // FIN items at 0 afterwards; the rest keep their start value
  };
  const std::vector<Case> cases = {
      {1, 0, kOnlyFin50, {kFIN2NoPunch}, {kFIN1NoPunch, kFIN3NoPunch}},
      {1, 132, kOnlyFin50, {kFIN2NA}, {kFIN1NA, kFIN3NA, kFIN2NoPunch}},
      {1, 133, kOnlyFin50, {kFIN2EU}, {kFIN1EU, kFIN3EU, kFIN2NoPunch}},
      {1, 134, kOnlyFin50, {kFIN2NE}, {kFIN1NE, kFIN3NE, kFIN2NoPunch}},
      {1, 142, kOnlyFin50, {}, {}},
      {1, 0, kOnlyDom, {kFIN4NoPunch}, {kFIN2NoPunch, kFIN3NoPunch}},
      {1, 132, kOnlyDom, {kFIN4NA2}, {kFIN2NA, kFIN3NA, kFIN4NoPunch}},
      {1, 133, kOnlyDom, {kFIN4EU}, {kFIN2EU, kFIN3EU, kFIN4NoPunch}},
      {1, 134, kOnlyDom, {kFIN4NE}, {kFIN2NE, kFIN3NE, kFIN4NoPunch}},
      {1, 142, kOnlyDom, {}, {}},
      {1, 0, kBoth, {kFIN4NoPunch}, {kFIN1NoPunch, kFIN2NoPunch, kFIN3NoPunch}},
      {1, 132, kBoth, {kFIN4NA2}, {kFIN1NA, kFIN2NA, kFIN3NA, kFIN2NoPunch, kFIN4NoPunch}},
      {5, 133, kBoth, {kFIN4EU}, {kFIN1EU, kFIN2EU, kFIN3EU, kFIN2NoPunch, kFIN4NoPunch}},
      {1, 134, kBoth, {kFIN4NE}, {kFIN1NE, kFIN2NE, kFIN3NE, kFIN2NoPunch, kFIN4NoPunch}},
      {1, 142, kBoth, {}, {}},
      {0, 133, kOnlyFin50, {}, {}},
      {0, 0, kOnlyDom, {}, {}},
      {0, 134, kBoth, {}, {}},
  };
  // Each case runs from all FIN items at 0 (the sets show) and at 1 (the
  // clears show).
  for (const Case& k : cases) {
    for (uint64_t start : {0u, 1u}) {
      std::vector<ItemDef> rows = finisherRows();
      ItemContext c(rows.data(), static_cast<WORD>(rows.size()));
      DrvContext* ctx = c.get();
      ItemSetRaw(ctx, 169, k.language);
      for (WORD fin : fins) ItemSetRaw(ctx, fin, start);
      bool fin50 = k.reported != kOnlyDom, dom = k.reported != kOnlyFin50;
      ItemSetRaw(ctx, kFin50, fin50);
      ItemSetRaw(ctx, kFin1Dom, dom);
      ItemApplyFinisherPunch(k.punch, ctx);
      std::set<WORD> set(k.set.begin(), k.set.end()), cleared(k.cleared.begin(), k.cleared.end());
      for (WORD fin : fins) {
        uint64_t expected = set.count(fin) ? 1 : cleared.count(fin) ? 0 : start;
        EXPECT_EQ(ItemGetRaw(ctx, fin, nullptr), expected) << "language " << k.language << " punch " << k.punch
                                                           << " reported " << k.reported << " start " << start
                                                           << " item " << fin;
      }
      // Japanese installations keep the reported flags; others clear them.
      bool keep = k.language == 0;
      EXPECT_EQ(ItemGetRaw(ctx, kFin50, nullptr), keep && fin50 ? 1u : 0u) << k.language << "/" << k.punch;
      EXPECT_EQ(ItemGetRaw(ctx, kFin1Dom, nullptr), keep && dom ? 1u : 0u) << k.language << "/" << k.punch;
    }
  }
}

TEST(FinisherPunch, StepTwoUndoesStepOne) {
  std::vector<ItemDef> rows = finisherRows();
  ItemContext c(rows.data(), static_cast<WORD>(rows.size()));
  DrvContext* ctx = c.get();
  ItemSetRaw(ctx, 169, 1);
  // Items the steps clear start at 1 to show the clearing.
  for (WORD id : {kFIN1EU, kFIN3EU, kFIN2NoPunch, kFIN4NoPunch}) ItemSetRaw(ctx, id, 1);
  ItemSetRaw(ctx, kFin50, 1);
  ItemSetRaw(ctx, kFin1Dom, 1);
  ItemApplyFinisherPunch(133, ctx);
  EXPECT_EQ(ItemGetRaw(ctx, kFIN2EU, nullptr), 0u);
  EXPECT_EQ(ItemGetRaw(ctx, kFIN4EU, nullptr), 1u);
  for (WORD id : {kFIN1EU, kFIN3EU, kFIN2NoPunch, kFIN4NoPunch, kFin50, kFin1Dom})
    EXPECT_EQ(ItemGetRaw(ctx, id, nullptr), 0u) << id;

  // Untouched items keep their values; the hook and a NULL context are harmless.
  ItemSetRaw(ctx, kFIN1NA, 1);
  ItemApplyFinisherPunch(0, ctx);
  EXPECT_EQ(ItemGetRaw(ctx, kFIN1NA, nullptr), 1u);
  ItemApplyFinisherPunch(133, nullptr);
  ItemNoteBidiCode(10072, 145, 1, ctx);
}

}  // namespace
