// Hidden and disabled states of controls from the rules, the choice walk of
// an option node, the change test of judge programs, the computed hook
// items and the sort-choice question.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "features/feature_module.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "model_context.h"
#include "pjl_fixture.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_hooks.h"
#include "settings/item_predicates.h"
#include "settings/item_states.h"
#include "settings/name_tables.h"
#include "zplat/host.h"

namespace {

using zelt::test::ModelContextTest;

constexpr WORD kItemStatesOrientation = 7, kCopies = 12, kScale = 11, kCollate = 19;
constexpr WORD kDuplexOn = 58, kStapleOn = 63, kSeparationCycle = 411;

WORD symbolOf(const char* name) {
  const SymbolDef* row = TblFindSymbolByName(name);
  return row ? row->symbol : 0;
}
WORD valueIdOf(const char* name) {
  const ValueNameDef* row = TblFindValueNameByName(name);
  return row ? static_cast<WORD>(row->valueId) : 0;
}

// Orientation: the feature judges A (Scale7), B (ManyCopies) and C (Scale7);
// value judges on portrait (A Scale7, B Collated) and a lock judge on
// landscape (ManyCopies). Colour: value rules only. Copies: judges reading
// only literals.
const char kModel[] = R"(*FileVersion: 9.00
*OpenUI *ZLD_dmOrientation: PickOne
*DefaultZLD_dmOrientation: DMORIENTATION_1
*ZLD_dmOrientation DMORIENTATION_1: "P"
*ZLD_dmOrientation DMORIENTATION_2: "L"
*CloseUI: *ZLD_dmOrientation
*OpenUI *ZLD_dmColor: PickOne
*DefaultZLD_dmColor: DMCOLOR_1
*ZLD_dmColor DMCOLOR_1: "G"
*ZLD_dmColor DMCOLOR_2: "C"
*CloseUI: *ZLD_dmColor
*OpenUI *ZLD_dmCopies: Numeric
*NumericValue: "0 1 1 999"
*CloseUI: *ZLD_dmCopies
*Judge 1=ManyCopies: ZLD_dmCopies > 1
*Judge 2=Scale7: ZLD_dmScale == 7
*Judge 3=Collated: ZLD_dmCollate == DMCOLLATE_1
*Judge 4=Never: 1 == 2
*Item 1=OrientValues: { { DMORIENTATION_1 Scale7 Collated NULL } { DMORIENTATION_2 NULL NULL ManyCopies } }
*Item 2=ColorValues: { { DMCOLOR_2 ManyCopies ManyCopies NULL } }
*Exclusive: {
 { ZLD_dmOrientation Scale7 ManyCopies OrientValues NULL NULL NULL Scale7 }
 { ZLD_dmColor NULL NULL ColorValues NULL NULL NULL NULL }
 { ZLD_dmCopies Never Never NULL NULL NULL NULL NULL }
}
)";

class ItemStatesTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOn(kModel);
    ASSERT_NE(ctx, nullptr);
    ASSERT_NE(ctx->image, nullptr);
  }
  ControlDef control(const char* feature, WORD controlId, WORD state = 0) {
    ControlDef c{};
    c.symbol = symbolOf(feature);
    c.controlId = controlId;
    c.node = const_cast<OptionNode*>(ItemGetOptionNode(ctx, c.symbol));
    c.state = state;
    return c;
  }
  void clearChangeStates() {
    auto* rows = static_cast<ContextItem*>(ctx->items->rows);
    for (WORD i = 0; i < ctx->items->count; ++i) rows[i].state &= ~kItemStateChangeMask;
  }
  DrvContext* ctx = nullptr;
};

TEST_F(ItemStatesTest, ChoicesWalkTheListAndSignalPerValueRules) {
  const OptionNode* node = ItemGetOptionNode(ctx, symbolOf("ZLD_dmOrientation"));
  ASSERT_NE(node, nullptr);
  std::vector<WORD> ids;
  const RuleItem* rule = nullptr;
  for (const BYTE* v = MdlNodeValues(node); v; v = ItemNextChoice(node, v)) {
    ids.push_back(ItemChoiceValue(node, v, &rule));
    EXPECT_NE(rule, nullptr);  // the feature has value rules
  }
  EXPECT_EQ(ids, (std::vector<WORD>{valueIdOf("DMORIENTATION_1"), valueIdOf("DMORIENTATION_2")}));

  // A number node has no choices; no node, no value.
  const OptionNode* copies = ItemGetOptionNode(ctx, symbolOf("ZLD_dmCopies"));
  ASSERT_NE(copies, nullptr);
  EXPECT_EQ(ItemNextChoice(copies, MdlNodeValues(node)), nullptr);
  EXPECT_EQ(ItemChoiceValue(copies, MdlNodeValues(node), &rule), 0);
  EXPECT_EQ(rule, nullptr);
  EXPECT_EQ(ItemChoiceValue(nullptr, MdlNodeValues(node), nullptr), 0);
  EXPECT_EQ(ItemGetOptionNode(ctx, symbolOf("ZLD_rdmMediaType")), nullptr);
}

TEST_F(ItemStatesTest, HiddenStatesFollowTheExclusionJudges) {
  const WORD orient = symbolOf("ZLD_dmOrientation");
  const OptionNode* node = ItemGetOptionNode(ctx, orient);
  const OptionNode* color = ItemGetOptionNode(ctx, symbolOf("ZLD_dmColor"));
  const WORD portrait = valueIdOf("DMORIENTATION_1"), landscape = valueIdOf("DMORIENTATION_2");
  const WORD colour = valueIdOf("DMCOLOR_2");
  EXPECT_EQ(ItemIsHidden(ctx, 0), 0);
  EXPECT_EQ(ItemIsHidden(ctx, symbolOf("ZLD_rdmMediaType")), 0);  // no node
  EXPECT_EQ(ItemIsChoiceHidden(ctx, nullptr, kValueAlwaysHidden), 0);

  ItemSetRaw(ctx, kScale, 100);
  ItemSetRaw(ctx, kCopies, 1);
  EXPECT_EQ(ItemIsHidden(ctx, orient), 0);
  EXPECT_EQ(ItemIsChoiceHidden(ctx, node, landscape), 0);
  EXPECT_EQ(ItemIsChoiceHidden(ctx, node, kValueAlwaysHidden), 1);  // whatever the rules say
  EXPECT_EQ(ItemIsChoiceHidden(ctx, color, colour), 0);

  ItemSetRaw(ctx, kCopies, 3);  // the colour value's own judge
  EXPECT_EQ(ItemIsChoiceHidden(ctx, color, colour), 1);

  ItemSetRaw(ctx, kScale, 7);  // the orientation feature's judge hides every value
  EXPECT_EQ(ItemIsHidden(ctx, orient), 1);
  EXPECT_EQ(ItemIsChoiceHidden(ctx, node, landscape), 1);
  EXPECT_EQ(ItemIsChoiceHidden(ctx, node, portrait), 1);
}

// Row 0's event hook: answers event 3 for control 4242 with code 2.
int AnswerControlState(DrvContext*, DWORD code, void* param, void*) {
  if (code != kFmEventControlState) return 0;
  auto* query = static_cast<ControlStateQuery*>(param);
  if (query->control->controlId != 4242) return 0;
  query->control->state = static_cast<WORD>((query->control->state & ~0xC) | (2 << 2));
  query->handled = 1;
  return 1;
}

TEST_F(ItemStatesTest, DisabledStateFromAModuleOrTheStateJudges) {
  ASSERT_NE(ctx->work->modules, nullptr);
  ctx->work->modules->modules[0].event = &AnswerControlState;

  // A module's answer is returned; the stored bits stay.
  ControlDef answered = control("ZLD_dmOrientation", 4242, 0x1 | (1 << 2));
  EXPECT_EQ(ItemComputeDisabled(ctx, nullptr, &answered), 2);
  EXPECT_EQ(answered.state, 0x1 | (1 << 2));

  // Without a node: the stored code.
  ControlDef bare = control("ZLD_rdmMediaType", 10, 3 << 2);
  EXPECT_EQ(ItemComputeDisabled(ctx, nullptr, &bare), 3);

  // The feature's state judge, then the value's.
  ControlDef portrait = control("ZLD_dmOrientation", valueIdOf("DMORIENTATION_1"));
  ItemSetRaw(ctx, kCopies, 5);
  EXPECT_EQ(ItemComputeDisabled(ctx, nullptr, &portrait), 1);
  ItemSetRaw(ctx, kCopies, 1);
  ItemSetRaw(ctx, kCollate, 0);
  EXPECT_EQ(ItemComputeDisabled(ctx, nullptr, &portrait), 0);
  ItemSetRaw(ctx, kCollate, 1);
  EXPECT_EQ(ItemComputeDisabled(ctx, nullptr, &portrait), 1);
  EXPECT_EQ(portrait.state, 0);
  EXPECT_EQ(ItemComputeDisabled(ctx, nullptr, nullptr), 0);
}

TEST_F(ItemStatesTest, ProgramChangedSeesOnlyChangedInputs) {
  const RuleCell literals[] = {{kCellLiteral, 1}, {kCellLiteral, 2}, {kCellOperator, 1}, {kCellOperator, kOpEnd}};
  const RuleCell reads[] = {{kCellItem, kCopies}, {kCellLiteral, 1}, {kCellOperator, 6}, {kCellOperator, kOpEnd}};
  clearChangeStates();
  EXPECT_EQ(ItemProgramChanged(ctx, nullptr), 0);
  EXPECT_EQ(ItemProgramChanged(ctx, reads), 0);
  ItemSetRaw(ctx, kScale, 9);  // an input the programs do not read
  EXPECT_EQ(ItemProgramChanged(ctx, reads), 0);
  ItemSetRaw(ctx, kCopies, 2);
  EXPECT_EQ(ItemProgramChanged(ctx, reads), 1);
  EXPECT_EQ(ItemProgramChanged(ctx, literals), 0);
  // A program in the image: the copies feature's judges read literals only.
  const RuleNode* rules = MdlNodeRules(ItemGetOptionNode(ctx, symbolOf("ZLD_dmCopies")));
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(ItemProgramChanged(ctx, reinterpret_cast<const RuleCell*>(ImgPtr(rules, 16))), 0);
}

TEST_F(ItemStatesTest, RefreshNeededWhenTheStateDiffersOrAJudgeInputChanged) {
  ItemSetRaw(ctx, kCopies, 1);
  ItemSetRaw(ctx, kCollate, 0);
  ItemSetRaw(ctx, kScale, 100);
  clearChangeStates();
  ControlDef portrait = control("ZLD_dmOrientation", valueIdOf("DMORIENTATION_1"));
  EXPECT_EQ(ItemDisabledChanged(ctx, nullptr, &portrait), 0);
  EXPECT_EQ(ItemHiddenChanged(ctx, &portrait), 0);

  portrait.state = 1 << 2;  // the stored code differs from the judges'
  EXPECT_EQ(ItemDisabledChanged(ctx, nullptr, &portrait), 1);
  portrait.state = 1;
  EXPECT_EQ(ItemHiddenChanged(ctx, &portrait), 1);
  portrait.state = 0;

  // A value's state judge reads dmCollate; written with the same value, the
  // state is the same but the input changed.
  ItemSetRaw(ctx, kCollate, 0);
  EXPECT_EQ(ItemDisabledChanged(ctx, nullptr, &portrait), 1);
  EXPECT_EQ(ItemHiddenChanged(ctx, &portrait), 0);  // no exclusion judge reads it
  clearChangeStates();
  ItemSetRaw(ctx, kScale, 100);  // the feature's exclusion judge reads dmScale
  EXPECT_EQ(ItemHiddenChanged(ctx, &portrait), 1);

  ControlDef bare = control("ZLD_rdmMediaType", 10);
  EXPECT_EQ(ItemDisabledChanged(ctx, nullptr, &bare), 0);
  EXPECT_EQ(ItemHiddenChanged(ctx, &bare), 0);
  EXPECT_EQ(ItemHiddenChanged(ctx, nullptr), 0);
}

TEST_F(ItemStatesTest, HookItemsAnswerFromTheirModules) {
  ItemSetRaw(ctx, kCopies, 2);
  ItemSetRaw(ctx, kSeparationCycle, 3);
  EXPECT_EQ(ItemComputeHookValue(ctx, 1446), 1u);  // copies below the cycle
  ItemSetRaw(ctx, kCopies, 3);
  EXPECT_EQ(ItemComputeHookValue(ctx, 1446), 0u);
  // No colour profile is selected: no user profile is at risk (1334); the
  // list has room (1335) and no profile file is chosen (1336).
  EXPECT_EQ(ItemComputeHookValue(ctx, 1334), 1u);
  for (WORD id : {WORD(1302), WORD(1335), WORD(1336), WORD(1349), WORD(1400), WORD(1447), WORD(1461)})
    EXPECT_EQ(ItemComputeHookValue(ctx, id), 0u) << id;
}

TEST_F(ItemStatesTest, SortChoiceUnlessOnlyZeroIsOffered) {
  struct Case {
    std::vector<int32_t> values;
    int expected;
  };
  const Case cases[] = {{{}, 0}, {{0}, 0}, {{1}, 1}, {{0, 1}, 1}, {{2, 0}, 1}};
  for (const Case& c : cases) {
    zelt::test::offerCommandValues(119, c.values.data(), static_cast<int32_t>(c.values.size()));
    EXPECT_EQ(ItemHasSortChoice(ctx), c.expected) << c.values.size();
  }
  zelt::test::offerCommandValues(118, cases[3].values.data(), 2);  // another command
  EXPECT_EQ(ItemHasSortChoice(ctx), 0);
  zelt::test::offerCommandValues(119, cases[3].values.data(), 2);
  zplat::faults::arm("alloc", 0, 1);
  EXPECT_EQ(ItemHasSortChoice(ctx), 0);  // no memory for the values
  zplat::faults::disarm("alloc");
  zelt::test::offerCommandValues(0, nullptr, 0);
}

TEST_F(ItemStatesTest, LockMarkByValueJudgeFeatureJudgeOrLockBit) {
  constexpr WORD kLockBitDefault = 10418;
  const WORD portrait = valueIdOf("DMORIENTATION_1"), landscape = valueIdOf("DMORIENTATION_2");
  struct Case {
    const char* feature;
    WORD controlId, lockString, lockItem;
    int copies, scale, lockBit;
    int expected;
  };
  const Case cases[] = {
      {"ZLD_dmOrientation", landscape, 0, 0, 3, 7, 1, 0},                // no lock string: never
      {"ZLD_dmOrientation", landscape, 77, 0, 3, 100, 0, 1},             // the value's lock judge
      {"ZLD_dmOrientation", landscape, 77, 0, 1, 7, 0, 0},               //   not the feature's
      {"ZLD_dmOrientation", portrait, 77, 0, 1, 7, 0, 1},                // no value judge: the feature's
      {"ZLD_dmOrientation", portrait, 77, kLockBitDefault, 1, 100, 1, 0},  // a judge answers, not the bit
      {"ZLD_dmColor", valueIdOf("DMCOLOR_2"), 77, kLockBitDefault, 1, 7, 1, 1},  // no lock judge: the bit
      {"ZLD_dmColor", valueIdOf("DMCOLOR_2"), 77, kLockBitDefault, 1, 7, 0, 0},
      {"ZLD_rdmMediaType", 10, 77, kLockBitDefault, 1, 7, 1, 1},         // no node: the bit
      {"ZLD_rdmMediaType", 10, 77, 0, 1, 7, 1, 0},                       // no bit named
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.feature << " " << c.controlId << " copies " << c.copies << " scale "
                                    << c.scale << " bit " << c.lockBit);
    ItemSetRaw(ctx, kCopies, static_cast<uint64_t>(c.copies));
    ItemSetRaw(ctx, kScale, static_cast<uint64_t>(c.scale));
    ItemSetRaw(ctx, kLockBitDefault, static_cast<uint64_t>(c.lockBit));
    ControlDef lock = control(c.feature, c.controlId);
    lock.lockStringId = c.lockString;
    lock.lockItemId = c.lockItem;
    EXPECT_EQ(ItemControlIsLocked(ctx, &lock), c.expected);
  }
  EXPECT_EQ(ItemControlIsLocked(ctx, nullptr), 0);
}

// The full sample: stapling is disabled by its own state judge while it is
// on; the duplex media are hidden while duplex printing is on.
TEST_F(ItemStatesTest, FullSampleStatesComeFromItsRules) {
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  ControlDef staple = control("ZLD_rdmFuncSelectStaple", 0, 0);
  ASSERT_NE(staple.node, nullptr);
  ItemSetRaw(ctx, kStapleOn, 0);
  EXPECT_EQ(ItemComputeDisabled(ctx, nullptr, &staple), 0);
  ItemSetRaw(ctx, kStapleOn, 1);
  EXPECT_EQ(ItemComputeDisabled(ctx, nullptr, &staple), 1);
  EXPECT_EQ(ItemDisabledChanged(ctx, nullptr, &staple), 1);
  EXPECT_EQ(staple.state, 0);

  ControlDef media = control("ZLD_rdmMediaType", valueIdOf("RDMMEDIATYPE_276"));
  ASSERT_NE(media.node, nullptr);
  ItemSetRaw(ctx, kDuplexOn, 0);
  EXPECT_EQ(ItemIsChoiceHidden(ctx, media.node, media.controlId), 0);
  ItemSetRaw(ctx, kDuplexOn, 1);
  EXPECT_EQ(ItemIsChoiceHidden(ctx, media.node, media.controlId), 1);
  EXPECT_EQ(ItemHiddenChanged(ctx, &media), 1);
  (void)kItemStatesOrientation;
}

}  // namespace
