// The exclusion library's model and rule queries beside the printer-interface
// library's answers to the same questions: the custom-size extent, the copy
// count, a setting's numeric range, the rule record of an option and the
// state judge of a feature; every one leaves the context byte for byte.
#include <gtest/gtest.h>

#include <functional>

#include "context_bytes.h"
#include "model/caps_lists.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "model_context.h"
#include "queries/exc_queries.h"
#include "settings/item.h"
#include "settings/name_tables.h"

namespace {

using zelt::test::ModelContextTest;

constexpr WORD kOrientation = 7, kRuleQueriesCopies = 12, kScale = 11, kDspUnit = 171;
constexpr WORD kPortrait = 2026, kLandscape = 2027;

// dmCopies and dmScale numeric (dmScale's range crosses zero), dmOrientation
// a list with rules: judge A excludes it in landscape, judge B (its state)
// holds in portrait; the landscape value has a rule item, the portrait value
// none.
const char kQueriesText[] = R"(*FileVersion: 9.00
*OpenUI *ZLD_dmOrientation: PickOne
*DefaultZLD_dmOrientation: DMORIENTATION_1
*ZLD_dmOrientation DMORIENTATION_1: "P"
*ZLD_dmOrientation DMORIENTATION_2: "L"
*CloseUI: *ZLD_dmOrientation
*OpenUI *ZLD_dmCopies: Numeric
*NumericValue: "0 1 1 500 0 0"
*CloseUI: *ZLD_dmCopies
*OpenUI *ZLD_dmScale: Numeric
*NumericValue: "0 0 -50 50 0 0"
*CloseUI: *ZLD_dmScale
*Judge 1=Portrait: ZLD_dmOrientation == DMORIENTATION_1
*Judge 2=Landscape: ZLD_dmOrientation == DMORIENTATION_2
*Item 1=OrientValues: {
 { DMORIENTATION_2 Portrait Landscape NULL }
}
*Exclusive: {
 { ZLD_dmOrientation Landscape Portrait OrientValues NULL NULL NULL NULL }
}
)";

// dmCopies numeric with its minimum above its maximum.
const char kCrossedCopiesText[] = R"(*FileVersion: 9.00
*OpenUI *ZLD_dmCopies: Numeric
*NumericValue: "0 1 900 5 0 0"
*CloseUI: *ZLD_dmCopies
)";

// dmCopies a list: no numeric range to take the maximum from.
const char kListCopiesText[] = R"(*FileVersion: 9.00
*OpenUI *ZLD_dmOrientation: PickOne
*DefaultZLD_dmOrientation: DMORIENTATION_1
*ZLD_dmOrientation DMORIENTATION_1: "P"
*CloseUI: *ZLD_dmOrientation
)";

WORD symbolOf(const char* name) {
  const SymbolDef* row = TblFindSymbolByName(name);
  return row ? row->symbol : 0;
}

class ExcRuleQueries : public ModelContextTest {
 protected:
  // Runs `query` and checks that it changed nothing of the context.
  void expectReadOnly(const char* what, const std::function<void()>& query) {
    const zelt::test::ContextBytes before = zelt::test::contextBytesOf(ctx);
    query();
    const zelt::test::ContextBytes after = zelt::test::contextBytesOf(ctx);
    EXPECT_TRUE(before.devmode == after.devmode) << what << ": DEVMODE buffer";
    EXPECT_TRUE(before.work == after.work) << what << ": work record";
    EXPECT_TRUE(before.rows == after.rows) << what << ": item states";
  }
  DrvContext* ctx = nullptr;
};

TEST_F(ExcRuleQueries, CustomExtentIsTheCapabilityExtentIn32Bits) {
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  // The template's limits, 4250 x 6992 and 14408 x 28346 dots: in 0.1 mm
  // rounded up, held inside the limits as they convert back to dots.
  struct Case {
    int unit;  // rdmDspUnit: 0 mm, 1 inch (the clamp stays in 0.1 mm)
    WORD which;
    int32_t width, length;
  } cases[] = {{0, 0, 900, 1480}, {0, 1, 3050, 6000}, {1, 0, 900, 1480}, {1, 7, 3050, 6000}};
  for (const Case& c : cases) {
    ItemSetRaw(ctx, kDspUnit, c.unit);
    int32_t out[2] = {-1, -1};
    expectReadOnly("ExcGetCustomExtent", [&] { EXPECT_EQ(ExcGetCustomExtent(ctx, out, c.which), 1); });
    EXPECT_EQ(out[0], c.width) << c.unit << "/" << c.which;
    EXPECT_EQ(out[1], c.length) << c.unit << "/" << c.which;
    POINTS twin{};
    CapsGetExtent(ctx, &twin, c.which == 0 ? 4 : 5);
    EXPECT_EQ(twin.x, out[0]);
    EXPECT_EQ(twin.y, out[1]);
    EXPECT_EQ(ExcGetCustomExtent(ctx, nullptr, c.which), 1);
  }
  // A length past 16 bits: the capability answer stops at 0x7FFF, this one
  // does not.
  ctx->model->m[kMdlCustomMaxLength - 1].n = 200000;
  int32_t out[2] = {};
  ExcGetCustomExtent(ctx, out, 1);
  EXPECT_EQ(out[1], 42333);
  POINTS twin{};
  CapsGetExtent(ctx, &twin, 5);
  EXPECT_EQ(twin.y, 0x7FFF);
  // Without a model record: still 1, nothing but zeros.
  ModelRecord* model = ctx->model;
  ctx->model = nullptr;
  out[0] = out[1] = 5;
  EXPECT_EQ(ExcGetCustomExtent(ctx, out, 0), 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(CapsGetExtent(ctx, &twin, 4), -1);
  ctx->model = model;
}

TEST_F(ExcRuleQueries, MaxCopiesComesFromTheNumericNodeElseTheModelRecord) {
  struct Case {
    const char* what;
    const char* text;
    int32_t copies;
  } cases[] = {
      {"numeric 1-500", kQueriesText, 500},
      {"minimum above maximum", kCrossedCopiesText, 5},
      {"no numeric dmCopies", kListCopiesText, 999},
  };
  for (const Case& c : cases) {
    ctx = buildOn(c.text);
    ASSERT_NE(ctx, nullptr) << c.what;
    expectReadOnly(c.what, [&] { EXPECT_EQ(ExcGetMaxCopies(ctx), c.copies) << c.what; });
    // The printer-interface library answers with the model record alone.
    EXPECT_EQ(MdlNumber(ctx->model, kMdlCopiesMax), 999u) << c.what;
  }
}

TEST_F(ExcRuleQueries, ValueInRangeComparesSigned32BitAgainstNumericNodesOnly) {
  ctx = buildOn(kQueriesText);
  ASSERT_NE(ctx, nullptr);
  const OptionNode* scale = MdlFindOptionSlot(kScale, ctx);
  const OptionNode* orientation = MdlFindOptionSlot(kOrientation, ctx);
  ASSERT_NE(scale, nullptr);
  ASSERT_NE(orientation, nullptr);
  ContextItem* item = ItemFind(ctx, kScale);
  struct Case {
    const OptionNode* node;
    int32_t value;
    int expected;
  } cases[] = {
      {scale, -50, 1},          {scale, 50, 1},          {scale, 0, 1},
      {scale, -51, 0},          {scale, 51, 0},          {scale, INT32_MIN, 0},
      {scale, INT32_MAX, 0},    {orientation, 12345, 1}, {orientation, -1, 1},
      {nullptr, INT32_MIN, 1},
  };
  for (const Case& c : cases)
    expectReadOnly("ExcCheckValueInRange", [&] {
      EXPECT_EQ(ExcCheckValueInRange(item, kScale, c.value, ctx, c.node), c.expected) << c.value;
    });
}

TEST_F(ExcRuleQueries, OptionRulesAndFeatureStateReadTheJudges) {
  ctx = buildOn(kQueriesText);
  ASSERT_NE(ctx, nullptr);
  const WORD key = symbolOf("ZLD_dmOrientation");
  const RuleNode* rules = ExcFindOptionRules(kOrientation, ctx);
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(rules, RuleFindFeatureRules(key, ctx));
  EXPECT_EQ(ExcFindOptionRules(0, ctx), nullptr);
  EXPECT_EQ(ExcFindOptionRules(kRuleQueriesCopies, ctx), nullptr);  // a node without rules
  EXPECT_EQ(ExcFindOptionRules(kScale + 1000, ctx), nullptr);  // no node
  struct Case {
    WORD orientation;
    WORD value;
    int state, excluded;
  } cases[] = {
      {kPortrait, 0, 1, 0},           // the record's judges
      {kLandscape, 0, 0, 1},          //
      {kLandscape, kLandscape, 1, 0},  // the value's item: judge B Landscape, judge A Portrait
      {kPortrait, kLandscape, 0, 1},   //
      {kPortrait, kPortrait, 0, 1},    // no item: state 0, excluded
  };
  for (const Case& c : cases) {
    ItemSet(ctx, kOrientation, c.orientation);
    expectReadOnly("state and exclusion", [&] {
      EXPECT_EQ(ExcGetFeatureState(key, c.value, ctx), c.state) << c.orientation << "/" << c.value;
      EXPECT_EQ(ExcIsRuleExcluded(rules, c.value, ctx), c.excluded) << c.orientation << "/" << c.value;
      // The printer-interface twins: the same judges, 0 for a missing item.
      EXPECT_EQ(RuleGetStateByRules(rules, c.value, ctx), c.state);
      EXPECT_EQ(RuleIsExcludedByRules(rules, c.value, ctx), c.value == kPortrait ? 0 : c.excluded);
    });
  }
  EXPECT_EQ(ExcGetFeatureState(symbolOf("ZLD_dmCopies"), 0, ctx), -1);
  EXPECT_EQ(ExcGetFeatureState(0, 0, ctx), -1);
  EXPECT_EQ(ExcIsRuleExcluded(nullptr, 0, ctx), 1);
}

// Option ids at each edge of the slot ranges, and past them: the rule
// record of the slot's node or of the listed node, the same node the
// printer-interface lookup finds, and nothing read outside the image.
TEST_F(ExcRuleQueries, SlotRangeEdgesFindWhatTheSlotLookupFinds) {
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  for (WORD id : {0, 1, 716, 717, 1585, 1586, 10000, 10001, 10434, 10435, 65535}) {
    expectReadOnly("edge", [&] {
      const OptionNode* node = id ? MdlFindOptionSlot(id, ctx) : nullptr;
      EXPECT_EQ(ExcFindOptionRules(id, ctx), node ? MdlNodeRules(node) : nullptr) << id;
      const int state = ExcGetFeatureState(id, 0, ctx);
      EXPECT_TRUE(state >= -1 && state <= 1) << id;
      EXPECT_EQ(ExcSettingHasNode(ctx, nullptr, id), MdlFindOptionNode(id, ctx) ? 1 : 0) << id;
    });
  }
  EXPECT_EQ(ExcFindOptionRules(1, nullptr), nullptr);
  EXPECT_EQ(ExcGetFeatureState(1, 0, nullptr), -1);
}

}  // namespace
