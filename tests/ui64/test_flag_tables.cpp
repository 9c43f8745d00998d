// The one-time completion of a context's tables: change classes and length
// marks of the settings, control flags, the preset list, shared symbols and
// shared storage.
#include <gtest/gtest.h>

#include <vector>

#include "control_kinds.h"
#include "dialogs/symbol_index.h"
#include "model_context.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/page_lookup.h"

namespace {

class FlagTables : public zelt::test::ModelContextTest {
 protected:
  ControlDef* control(WORD page, WORD id) {
    PageDef* p = CtxFindPage(ctx, page);
    return p ? CtxFindControlByDlgId(ctx, p, id) : nullptr;
  }
  uint64_t attributes(WORD id) { return ItemFind(ctx, id)->attributes; }
  DrvContext* ctx = nullptr;
};

}  // namespace

TEST_F(FlagTables, SettingsGetTheirChangeClassesAndLengthMarks) {
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  ItemFind(ctx, 11)->attributes = 0x10000;  // cleared first
  DlgInitFlagTables(ctx);
  EXPECT_EQ(attributes(8), 0x1030000u);     // dmPaperSize
  EXPECT_EQ(attributes(10160), 0x1030000u);  // a tray setting
  EXPECT_EQ(attributes(10062), 0x1130000u);
  EXPECT_EQ(attributes(10070), 0x1130000u);
  EXPECT_EQ(attributes(96), 0x80000000u);
  EXPECT_EQ(attributes(706), 0x80000000u);
  EXPECT_EQ(attributes(701), 0xC0000000u);
  EXPECT_EQ(attributes(708), 0xC0000000u);
  EXPECT_EQ(attributes(11), 0u);
  // Settings that share storage read the first one's bytes.
  for (auto [from, to] : {std::pair<WORD, WORD>{92, 974}, {94, 975}, {343, 1195}, {939, 1199}}) {
    EXPECT_EQ(ItemFind(ctx, to)->offset, ItemFind(ctx, from)->offset) << to;
    EXPECT_EQ(ItemFind(ctx, to)->descriptor, ItemFind(ctx, from)->descriptor) << to;
  }
  // The preset list: stored -1 to 15 as 118 to 134.
  const ItemValueEntry* list = ItemFind(ctx, 37)->valueInfo->valueList;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0].stored, -1);
  EXPECT_EQ(list[0].valueId, 118);
  EXPECT_EQ(list[16].stored, 15);
  EXPECT_EQ(list[16].valueId, 134);
  EXPECT_EQ(list[17].valueId, 0);
}

TEST_F(FlagTables, ControlsGetTheirFlagsAndSharedSymbols) {
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  DlgInitFlagTables(ctx);
  EXPECT_EQ(control(1001, 2032)->flags, 0x100000u);  // replaced
  EXPECT_EQ(control(1002, 2041)->flags, 0x100000u);
  EXPECT_EQ(control(1004, 2100)->flags, 0x10000u | 0x8000000u);
  EXPECT_TRUE(control(1002, 2038)->flags & kCtlPresetSave);
  EXPECT_EQ(control(1003, 2470)->flags, kCtlLengthInDisplayUnit | kCtlNoArrowStep);
  EXPECT_TRUE(control(1003, 2085)->flags & kCtlValuePictures);
  EXPECT_TRUE(control(1002, 2036)->flags & kCtlNoRuleReinit);
  EXPECT_TRUE(control(1025, 2361)->flags & kCtlHiddenFunctionTarget);  // a document context
  EXPECT_TRUE(control(1039, 2667)->flags & kCtlKeepBlanks);
  // Page 4031's locked controls show the lock icon.
  PageDef* lock = CtxFindPage(ctx, 4031);
  for (SHORT i = 0; i < lock->controlCount; ++i)
    EXPECT_EQ(lock->controls[i].marks, lock->controls[i].lockStringId ? 1u : 0u) << lock->controls[i].controlId;
  // The preset choices of every page show the basic page's.
  for (auto [p, id] : {std::pair<WORD, WORD>{1003, 2078}, {1004, 2095}, {4016, 2921}, {1042, 2713}})
    EXPECT_EQ(control(p, id)->symbol, control(1002, 2036)->symbol) << id;
  EXPECT_EQ(control(1009, 2385)->symbol, control(1009, 2380)->symbol);
  EXPECT_EQ(control(4004, 2384)->symbol, control(4004, 2290)->symbol);
  // A second run gives the same tables.
  const DWORD flags = control(1003, 2470)->flags;
  DlgInitFlagTables(ctx);
  EXPECT_EQ(control(1003, 2470)->flags, flags);
  EXPECT_EQ(control(1001, 2032)->flags, 0x100000u);
}

TEST_F(FlagTables, APrinterContextLeavesTheHiddenFunctionTargetsAlone) {
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  ItemSetRaw(ctx, 738, 1);  // rdmPropertyType: printer properties
  DlgInitFlagTables(ctx);
  EXPECT_FALSE(control(1025, 2361)->flags & kCtlHiddenFunctionTarget);
  DlgInitFlagTables(nullptr);  // nothing to complete
}

// The index the preparation binds through answers what ItemFindByControl
// answers, for every symbol the items and the symbol table carry (a symbol
// with several items or rows included) and for none.
TEST_F(FlagTables, TheSymbolIndexAnswersAsTheItemSearchDoes) {
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  ItemsBySymbol index(ctx);
  const auto* rows = TableRows<ContextItem>(ctx->items);
  const auto* symbols = TableRows<const SymbolDef>(ctx->symbols);
  int asked = 0, found = 0;
  auto same = [&](WORD symbol) {
    ContextItem* expected = ItemFindByControl(ctx, symbol);
    EXPECT_EQ(index.find(symbol), expected) << symbol;
    ++asked;
    if (expected) ++found;
  };
  for (WORD i = 0; i < ctx->items->count; ++i) same(static_cast<WORD>(rows[i].symbol));
  for (WORD i = 0; symbols && i < ctx->symbols->count; ++i) same(symbols[i].symbol);
  for (WORD symbol : {WORD{0}, WORD{0xFFFF}}) same(symbol);
  EXPECT_GT(found, 1000) << asked;
  EXPECT_EQ(ItemsBySymbol(nullptr).find(1), nullptr);
}

// The key map clears only its keys: a key of 0, keys past the expected
// count (the table wraps and probes), and a second value for a key each
// answer as a map keeping the first value would.
TEST(FirstByKeyMap, KeepsTheFirstValueOfEveryKeyIncludingZero) {
  int values[64] = {};
  FirstByKey<int> map(20);  // 64 slots for the 40 keys below: long probes, some past the end
  EXPECT_EQ(map.find(0), nullptr);
  EXPECT_FALSE(map.has(0));
  std::vector<WORD> keys{0, 1, 0xFFFF, 16, 32};
  for (WORD k = 100; k < 135; ++k) keys.push_back(static_cast<WORD>(k * 16));
  for (size_t i = 0; i < keys.size(); ++i) map.addFirst(keys[i], &values[i]);
  for (size_t i = 0; i < keys.size(); ++i) map.addFirst(keys[i], &values[63]);  // not kept
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_TRUE(map.has(keys[i])) << keys[i];
    EXPECT_EQ(map.find(keys[i]), &values[i]) << keys[i];
  }
  EXPECT_FALSE(map.has(2));
  EXPECT_EQ(map.find(2), nullptr);
}
