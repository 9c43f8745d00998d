// The one-time completion of a context's tables: change classes and length
// marks of the settings, control flags, the preset list, shared symbols and
// shared storage.
#include <gtest/gtest.h>

#include <cstring>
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

// The walk that sets the flags also finds every page preview and the
// controls the colour sample names: each preview reads the converted
// record, and the sample's entries are the settings of the first controls
// of its ids that have one (its empty entries the balance settings).
TEST_F(FlagTables, PreviewsAndTheColourSampleReadTheirConvertedRecords) {
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  // The sample's first control shows a setting here; on the sample model
  // neither of its controls does.
  control(1038, 2264)->symbol = static_cast<WORD>(ItemFind(ctx, 8)->symbol);  // dmPaperSize
  DlgInitFlagTables(ctx);
  const void* preview = ctx->work->pictures.previewKindData;
  auto* pages = TableRows<PageDef>(ctx->pages);
  int previews = 0;
  for (WORD p = 0; p < ctx->pages->count; ++p)
    for (SHORT j = 0; j < pages[p].controlCount; ++j)
      if (pages[p].controls[j].controlId == 2039) {
        EXPECT_EQ(pages[p].controls[j].kindData, preview) << pages[p].pageId;
        ++previews;
      }
  EXPECT_EQ(previews, 7);
  EXPECT_EQ(control(1001, 2001)->kindData, preview);
  EXPECT_EQ(control(1007, 2139)->kindData, preview);

  ASSERT_EQ(control(1038, 2249)->kindData, static_cast<const void*>(ctx->work->pictures.sampleKindData));
  KindDataSample sample;
  std::memcpy(&sample, ctx->work->pictures.sampleKindData, sizeof sample);
  const WORD named[6] = {2264, 2267, 0, 0, 0, 0};  // the sample's record in the page table
  for (int i = 0; i < 6; ++i) {
    WORD expected = static_cast<WORD>(138 + i);
    if (named[i]) {
      expected = 0;
      for (WORD p = 0; p < ctx->pages->count && !expected; ++p)
        for (SHORT j = 0; j < pages[p].controlCount && !expected; ++j) {
          const ControlDef& c = pages[p].controls[j];
          const ContextItem* item = c.item ? c.item : ItemFindByControl(ctx, c.symbol);
          if (c.controlId == named[i] && item) expected = static_cast<WORD>(item->id);
        }
    }
    EXPECT_EQ(sample.entries[i], expected) << i;
  }
  EXPECT_NE(sample.entries[0], 0);
  EXPECT_EQ(sample.entries[1], 0);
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
// with several items or rows included) and for none: made from the items,
// and made from the first carriers the first one gave (as a bind plan keeps
// them), which it looks in only when asked. Both tell the symbols no
// item answers whatever the items' identifiers.
TEST_F(FlagTables, TheSymbolIndexAnswersAsTheItemSearchDoes) {
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  std::vector<ItemsBySymbol::First> firsts = ItemsBySymbol(ctx).firsts();
  ASSERT_GT(firsts.size(), 1000u);
  for (size_t i = 1; i < firsts.size(); ++i) ASSERT_LT(firsts[i - 1].symbol, firsts[i].symbol);
  const auto* rows = TableRows<ContextItem>(ctx->items);
  const auto* symbols = TableRows<const SymbolDef>(ctx->symbols);
  for (bool fromFirsts : {false, true}) {
    SCOPED_TRACE(fromFirsts ? "from the first carriers" : "from the items");
    ItemsBySymbol index(ctx, fromFirsts ? firsts.data() : nullptr, fromFirsts ? firsts.size() : 0);
    EXPECT_FALSE(index.asksTheItems());
    int asked = 0, found = 0;
    // No item whatever the identifiers: no item carries the symbol and its
    // first row names none.
    auto none = [&](WORD symbol) {
      if (!symbol) return true;
      for (WORD i = 0; i < ctx->items->count; ++i)
        if (static_cast<WORD>(rows[i].symbol) == symbol) return false;
      for (WORD i = 0; symbols && i < ctx->symbols->count; ++i)
        if (symbols[i].symbol == symbol) return symbols[i].itemId == 0;
      return true;
    };
    auto same = [&](WORD symbol) {
      EXPECT_EQ(index.answersNoneByTheRows(symbol), none(symbol)) << symbol;
      ContextItem* expected = ItemFindByControl(ctx, symbol);
      // Asked twice: the second answer comes from what the first kept.
      EXPECT_EQ(index.find(symbol), expected) << symbol;
      EXPECT_EQ(index.find(symbol), expected) << symbol;
      ++asked;
      if (expected) ++found;
    };
    for (WORD i = 0; i < ctx->items->count; ++i) same(static_cast<WORD>(rows[i].symbol));
    for (WORD i = 0; symbols && i < ctx->symbols->count; ++i) same(symbols[i].symbol);
    for (WORD symbol : {WORD{0}, WORD{0xFFFF}}) same(symbol);
    EXPECT_GT(found, 1000) << asked;
  }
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
