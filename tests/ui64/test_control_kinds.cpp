// The control-kind table: its rows in order, the lookups of kinds and kind
// data, and the hot-spot step through a choice list.
#include <gtest/gtest.h>

#include <vector>

#include "control_kinds.h"
#include "model_context.h"
#include "settings/item.h"
#include "settings/item_states.h"
#include "settings/name_tables.h"

TEST(ControlKinds, ThirtyFourRowsInTableOrder) {
  int count = 0;
  const ControlKind* rows = CtlKindTable(&count);
  ASSERT_EQ(count, 34);
  const std::vector<int> order = {1,  2,  3,  4,  5,  6,  21, 24, 22, 41, 42, 43, 44, 45, 46, 47,  48,
                                  49, 50, 61, 62, 63, 23, 64, 65, 81, 82, 83, 84, 85, 101, 102, 104, 105};
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(rows[i].kind, order[i]) << i;
    // Kinds 21 and 24 have the button procedure, every other the common one.
    EXPECT_EQ(rows[i].windowProc, rows[i].kind == 21 || rows[i].kind == 24 ? CtlButtonProc : CtlSubclassProc);
    // The picture kinds step through their values on a hot-spot click; a
    // check box and a radio button take a click passed from a linked picture.
    const bool clickable = rows[i].kind == 2 || rows[i].kind == 3 || rows[i].kind == 22 || rows[i].kind == 41;
    EXPECT_EQ(rows[i].hotSpot != nullptr, clickable) << rows[i].kind;
  }
  EXPECT_STREQ(rows[0].name, "CTLKIND_STATIC");
  EXPECT_STREQ(rows[33].name, "CTLKIND_TREE");
}

TEST(ControlKinds, FindComparesSixteenBits) {
  EXPECT_EQ(CtlFindKind(48)->kind, 48);
  EXPECT_EQ(CtlFindKind(0x10000 + 84)->kind, 84);
  EXPECT_EQ(CtlFindKind(7), nullptr);
  EXPECT_EQ(CtlFindKind(0), nullptr);
}

TEST(ControlKinds, EveryControlOfThePageTableHasItsKind) {
  WORD n = 0;
  const PageDef* pages = PageSharedTable(&n);
  for (WORD i = 0; i < n; ++i)
    for (SHORT j = 0; j < pages[i].controlCount; ++j)
      EXPECT_NE(CtlFindKind(pages[i].controls[j].kind), nullptr)
          << pages[i].pageId << ":" << pages[i].controls[j].controlId;
}

TEST(ControlKinds, KindDataOnlyOfTheAskedType) {
  const KindDataBar bar = {3, 1, 10, 0};
  ControlDef c{};
  EXPECT_EQ(CtlGetKindData(&c, 3), nullptr);
  EXPECT_EQ(CtlGetKindData(nullptr, 3), nullptr);
  c.kindData = &bar;
  EXPECT_EQ(CtlGetKindData(&c, 3), &bar);
  EXPECT_EQ(CtlGetKindData(&c, 4), nullptr);
}

TEST(ControlKinds, StepChoiceWithoutANodeWritesNothing) {
  ControlDef c{};
  EXPECT_EQ(CtlStepChoice(nullptr, nullptr, &c, 0, 0, 0), 0);
  EXPECT_EQ(CtlStepChoice(nullptr, nullptr, nullptr, 0, 0, 0), 0);
}

namespace {

class StepChoice : public zelt::test::ModelContextTest {};

}  // namespace

// A click on the orientation's hot spot steps portrait -> landscape and
// wraps back to the first value.
TEST_F(StepChoice, StepsToTheNextValueAndWraps) {
  DrvContext* ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  const SymbolDef* orientation = TblFindSymbolByName("ZLD_dmOrientation");
  ASSERT_NE(orientation, nullptr);
  ControlDef c{};
  c.symbol = orientation->symbol;
  c.kind = 2;
  c.node = const_cast<OptionNode*>(ItemGetOptionNode(ctx, c.symbol));
  c.item = ItemFindByControl(ctx, c.symbol);
  ASSERT_NE(c.node, nullptr);
  ASSERT_NE(c.item, nullptr);
  ItemSetRaw(ctx, 7, 1);
  const uint64_t first = ItemGetMappedValue(ctx, c.item);
  EXPECT_EQ(CtlStepChoice(ctx, nullptr, &c, 0, 0, 0), 1);
  EXPECT_EQ(ItemGetRaw(ctx, 7, nullptr), 2u);
  EXPECT_EQ(CtlStepChoice(ctx, nullptr, &c, 0, 0, 0), 1);
  EXPECT_EQ(ItemGetMappedValue(ctx, c.item), first);
  // The hot-spot slot of the picture kinds is this step.
  EXPECT_EQ(CtlFindKind(2)->hotSpot, CtlStepChoice);
  EXPECT_EQ(CtlFindKind(3)->hotSpot, CtlStepChoice);
}
