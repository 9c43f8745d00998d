// The rule evaluator and the rule queries: hand-built judge programs on a
// context's evaluation stack, and the judges, alerts and transacts of model
// texts compiled into a context's image.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "model/image_layout.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "model_context.h"
#include "settings/item.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"
#include "settings/ctx_services.h"
#include "storage/library_storage.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/winuser.h"

namespace {

using zelt::test::ModelContextTest;

// Items the programs read.
constexpr WORD kRulesOrientation = 7, kScale = 11, kCopies = 12, kCollate = 19, kFormName = 20, kMediaType = 54;
constexpr WORD kFreeSizeWidth = 936;  // u32 without a value list: holds any 32-bit value
constexpr WORD kCustomMediaCount = 1537, kCustomMedia1Quot = 1538, kCustomMedia2Quot = 1539;
constexpr WORD kMediaLockBit = 10420;
constexpr WORD kMediaKey = 47;  // the symbol of rdmMediaType
// Value ids: ORIENTATION stored 1 -> 2026, 2 -> 2027; MEDIA 258 -> 40401,
// 1025 -> 13708 (custom medium of slot 1), 1026 -> 13709 (slot 2).
constexpr WORD kRulesPortrait = 2026, kLandscape = 2027;
constexpr WORD kPlainMedia = 40401, kCustom1 = 13708, kCustom2 = 13709;
constexpr uint64_t kTransacts1 = offsetof(RuleNode, transacts1);
constexpr uint64_t kAlerts = offsetof(RuleNode, alerts);

enum : uint16_t { kEq = 1, kNe, kAnd, kOr, kNot, kGt, kLt, kGe, kLe };
constexpr RuleCell item(uint16_t id) { return {kCellItem, id}; }
constexpr RuleCell lit(uint16_t v) { return {kCellLiteral, v}; }
constexpr RuleCell op(uint16_t code) { return {kCellOperator, code}; }

// A small model: three list features, a Boolean one without rules, judges
// on plain settings (dmFormName is a text: a judge on it reads its length),
// value judges (one for RDMMEDIATYPE_259, which the model does not offer),
// transacts, an alert with an action, and one rule group each.
const char kRulesText[] = R"(*FileVersion: 9.00
*OpenUI *ZLD_dmOrientation: PickOne
*DefaultZLD_dmOrientation: DMORIENTATION_1
*ZLD_dmOrientation DMORIENTATION_1: "P"
*ZLD_dmOrientation DMORIENTATION_2: "L"
*CloseUI: *ZLD_dmOrientation
*OpenUI *ZLD_rdmMediaType: PickOne
*DefaultZLD_rdmMediaType: RDMMEDIATYPE_258
*ZLD_rdmMediaType RDMMEDIATYPE_258: "M"
*ZLD_rdmMediaType RDMMEDIATYPE_1025: "C1"
*ZLD_rdmMediaType RDMMEDIATYPE_1026: "C2"
*CloseUI: *ZLD_rdmMediaType
*OpenUI *ZLD_dmColor: PickOne
*DefaultZLD_dmColor: DMCOLOR_1
*ZLD_dmColor DMCOLOR_1: "G"
*ZLD_dmColor DMCOLOR_2: "C"
*CloseUI: *ZLD_dmColor
*OpenUI *ZLD_rdmFuncSelectDuplex: Boolean
*DefaultZLD_rdmFuncSelectDuplex: False
*ZLD_rdmFuncSelectDuplex True: "D1"
*ZLD_rdmFuncSelectDuplex False: "D0"
*CloseUI: *ZLD_rdmFuncSelectDuplex
*Judge 1=Portrait: ZLD_dmOrientation == DMORIENTATION_1
*Judge 2=Landscape: ZLD_dmOrientation == DMORIENTATION_2
*Judge 3=ManyCopies: ZLD_dmCopies > 1
*Judge 4=Scale7: ZLD_dmScale == 7
*Judge 5=FormName3: ZLD_dmFormName == 3
*Judge 6=FormName3Too: ZLD_dmFormName == 3
*Item 1=OrientValues: {
 { DMORIENTATION_2 NULL ManyCopies Scale7 } { DMORIENTATION_1 Scale7 NULL NULL }
}
*Item 2=MediaValues: {
 { RDMMEDIATYPE_258 ManyCopies NULL NULL } { RDMMEDIATYPE_1025 Scale7 NULL NULL }
 { RDMMEDIATYPE_259 ManyCopies NULL NULL }
}
*Action 1=ToLandscape: { { ZLD_dmOrientation DMORIENTATION_2 } }
*Action 2=Copies5: { { ZLD_dmCopies 5 } }
*Action 3=OpenPage: { { ZLD_IDD_BASIC 1 } { ZLD_dmCopies 9 } }
*Action 4=BuiltIn: { { ZLD_wdmBuiltInFunc 7 } { ZLD_dmScale 42 } }
*Transact 1=Shared: { { Portrait ToLandscape } { Portrait Copies5 } }
*Transact 2=SharedFailing: { { FormName3 Copies5 } { FormName3 Copies5 } }
*Transact 3=DistinctFailing: { { FormName3 Copies5 } { FormName3Too Copies5 } }
*Transact 4=PageFirst: { { Portrait OpenPage } { Portrait Copies5 } }
*Transact 5=BuiltInStep: { { NULL BuiltIn } }
*AlertAction 1=Fix: { { ZLD_dmOrientation Shared ZLD_IDD_BASIC ZLD_IDC_BASIC_BMP_EXTENSIONS } }
*Alert 1=ColorAlerts: {
 { Scale7 ZLD_ScaleIllegalMessage MB_ICONEXCLAMATION MB_OK AlertAtOnce NULL }
 { Portrait ZLD_LockPaperSizeFreeMessage MB_ICONSTOP MB_OK AlertDialog Fix }
}
*Exclusive: {
 { ZLD_dmOrientation Landscape Landscape OrientValues NULL Shared NULL Scale7 }
 { ZLD_rdmMediaType NULL NULL MediaValues NULL NULL NULL NULL }
 { ZLD_dmColor NULL NULL NULL ColorAlerts NULL NULL NULL }
 { ZLD_dmCopies NULL NULL NULL NULL SharedFailing NULL NULL }
 { ZLD_dmScale NULL NULL NULL NULL DistinctFailing NULL NULL }
 { ZLD_dmCollate NULL NULL NULL NULL PageFirst NULL NULL }
 { ZLD_wdmBuiltInFunc NULL NULL NULL NULL BuiltInStep NULL NULL }
}
)";

// The control the model's alert action focuses: the one of the basic page
// with symbol ZLD_IDC_BASIC_BMP_EXTENSIONS.
constexpr int kFixControl = 3309;

WORD symbolOf(const char* name) {
  const SymbolDef* row = TblFindSymbolByName(name);
  return row ? row->symbol : 0;
}
WORD valueIdOf(const char* name) {
  const ValueNameDef* row = TblFindValueNameByName(name);
  return row ? static_cast<WORD>(row->valueId) : 0;
}

class RulesTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    // The model's alert action names its control by symbol: control 3309 of
    // the basic page carries it.
    ControlDef* control = CtxFindControlBySymbol(nullptr, CtxFindPageByName(nullptr, "ZLD_IDD_BASIC"),
                                                 symbolOf("ZLD_IDC_BASIC_BMP_EXTENSIONS"));
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->controlId, kFixControl);
  }
  DrvContext* build() {
    ctx = buildOn(kRulesText);
    return ctx;
  }
  // Runs `cells` followed by the end cell.
  uint32_t run(std::initializer_list<RuleCell> cells) {
    std::vector<RuleCell> program(cells);
    program.push_back(op(kOpEnd));
    return RuleEvaluate(program.data(), ctx);
  }
  WORD depth() const { return ctx->work->evalDepth; }
  const RuleNode* rulesOf(const char* feature) { return RuleFindFeatureRules(symbolOf(feature), ctx); }
  const RuleTransact* transactsOf(const char* feature) {
    return reinterpret_cast<const RuleTransact*>(ImgPtr(rulesOf(feature), kTransacts1));
  }
  // How many driver allocations `f` makes (a text setting read makes one).
  template <class F>
  int allocationsOf(F f) {
    zplat::faults::arm("alloc", 1 << 30, 1);
    f();
    const int n = zplat::faults::calls("alloc");
    zplat::faults::disarm("alloc");
    return n;
  }
  void setFormName(const WCHAR* text) { ItemSetText(ctx, ItemFind(ctx, kFormName), text); }

  DrvContext* ctx = nullptr;
};

// ---- Operators ------------------------------------------------------------------------

struct OperatorCase {
  const char* what;
  std::vector<RuleCell> cells;  // the end cell is added
  uint32_t expected;
};

TEST_F(RulesTest, OperatorsOnLiteralsAndSettings) {
  ASSERT_NE(build(), nullptr);
  ItemSetRaw(ctx, kCopies, 3);
  ItemSetRaw(ctx, kFreeSizeWidth, 0xFFFFFFFFu);
  const OperatorCase cases[] = {
      {"3 == 3", {lit(3), lit(3), op(kEq)}, 1},
      {"3 == 4", {lit(3), lit(4), op(kEq)}, 0},
      {"3 != 4", {lit(3), lit(4), op(kNe)}, 1},
      {"3 != 3", {lit(3), lit(3), op(kNe)}, 0},
      {"1 && 2", {lit(1), lit(2), op(kAnd)}, 1},
      {"0 && 2", {lit(0), lit(2), op(kAnd)}, 0},
      {"2 && 0", {lit(2), lit(0), op(kAnd)}, 0},
      {"0 || 0", {lit(0), lit(0), op(kOr)}, 0},
      {"0 || 5", {lit(0), lit(5), op(kOr)}, 1},
      {"5 || 0", {lit(5), lit(0), op(kOr)}, 1},
      {"!0", {lit(0), op(kNot)}, 1},
      {"!7", {lit(7), op(kNot)}, 0},
      {"5 > 4", {lit(5), lit(4), op(kGt)}, 1},
      {"4 > 4", {lit(4), lit(4), op(kGt)}, 0},
      {"4 < 5", {lit(4), lit(5), op(kLt)}, 1},
      {"5 < 5", {lit(5), lit(5), op(kLt)}, 0},
      {"5 >= 5", {lit(5), lit(5), op(kGe)}, 1},
      {"4 >= 5", {lit(4), lit(5), op(kGe)}, 0},
      {"5 <= 5", {lit(5), lit(5), op(kLe)}, 1},
      {"6 <= 5", {lit(6), lit(5), op(kLe)}, 0},
      {"literal 0xFFFF is zero-extended", {lit(0xFFFF), lit(1), op(kGt)}, 1},
      {"dmCopies == 3", {item(kCopies), lit(3), op(kEq)}, 1},
      {"dmCopies > 1", {item(kCopies), lit(1), op(kGt)}, 1},
      {"4 <= dmCopies", {lit(4), item(kCopies), op(kLe)}, 0},
      {"dmCopies != dmCopies", {item(kCopies), item(kCopies), op(kNe)}, 0},
      // Compares are unsigned: 0xFFFFFFFF is the largest value, not -1.
      {"1 > 0xFFFFFFFF", {lit(1), item(kFreeSizeWidth), op(kGt)}, 0},
      {"1 < 0xFFFFFFFF", {lit(1), item(kFreeSizeWidth), op(kLt)}, 1},
      {"0xFFFFFFFF >= 0", {item(kFreeSizeWidth), lit(0), op(kGe)}, 1},
      {"0xFFFFFFFF <= 1", {item(kFreeSizeWidth), lit(1), op(kLe)}, 0},
      // && and || take both operands off the stack, whatever the left one is.
      {"(0 && 1) == 0", {lit(0), lit(1), op(kAnd), lit(0), op(kEq)}, 1},
      {"(1 || 0) == 1", {lit(1), lit(0), op(kOr), lit(1), op(kEq)}, 1},
      {"!(0 && 1)", {lit(0), lit(1), op(kAnd), op(kNot)}, 1},
      // "A ! B": the ! takes B alone, the end cell returns !B; A stays below.
      {"1 ! 0", {lit(1), lit(0), op(kNot)}, 1},
      {"0 ! 5", {lit(0), lit(5), op(kNot)}, 0},
      // Unknown operator codes and cell kinds are skipped.
      {"operator 42 skipped", {lit(1), op(42)}, 1},
      {"operator 0 skipped", {lit(0), op(0), op(kNot)}, 1},
      {"kind 7 skipped", {lit(1), {7, 3}}, 1},
  };
  for (const OperatorCase& c : cases) {
    std::vector<RuleCell> program(c.cells);
    program.push_back(op(kOpEnd));
    EXPECT_EQ(RuleEvaluate(program.data(), ctx), c.expected) << c.what;
    EXPECT_EQ(depth(), 0) << c.what;
  }
  EXPECT_EQ(RuleEvaluate(nullptr, ctx), 0u);
}

TEST_F(RulesTest, UnreadableSettingFailsTheWholeProgram) {
  ASSERT_NE(build(), nullptr);
  constexpr WORD kNotHeld = 60000;
  ASSERT_EQ(ItemFind(ctx, kNotHeld), nullptr);
  EXPECT_EQ(run({item(kNotHeld), lit(1), op(kOr)}), 0u);
  EXPECT_EQ(run({lit(1), item(kNotHeld), op(kOr)}), 0u);
  EXPECT_EQ(depth(), 0);
  // Nothing was read before an item id 0: nothing can be repeated for it.
  ASSERT_EQ(ItemFind(ctx, 0), nullptr);
  EXPECT_EQ(run({item(0), op(kNot)}), 0u);
  EXPECT_EQ(run({item(0), lit(0), op(kEq)}), 0u);
  EXPECT_EQ(depth(), 0);
}

TEST_F(RulesTest, ValueNamesAreLiteralsOfCompiledJudges) {
  ASSERT_NE(build(), nullptr);
  const OptionNode* orientation = MdlFindOptionNode(kRulesOrientation, ctx);
  ASSERT_NE(orientation, nullptr);
  ItemSet(ctx, kRulesOrientation, kLandscape);
  EXPECT_EQ(RuleIsExcluded(orientation, 0, ctx), 1);  // Landscape: dmOrientation == DMORIENTATION_2
  ItemSet(ctx, kRulesOrientation, kRulesPortrait);
  EXPECT_EQ(RuleIsExcluded(orientation, 0, ctx), 0);
  EXPECT_EQ(RuleIsExcluded(nullptr, 0, ctx), 0);
}

// ---- Depth -----------------------------------------------------------------------------

TEST_F(RulesTest, RepeatedEvaluationsKeepTheDepthOnACachedContext) {
  // Flags that let the released context be taken again from the cache.
  constexpr WORD kReusable = 0x0B00;
  DrvContext* first = buildOn(kRulesText, kReusable);
  ASSERT_NE(first, nullptr);
  ctx = first;
  const RuleCell failing[] = {lit(1), lit(1), item(60000), op(kOr), op(kOpEnd)};
  const RuleCell notB[] = {lit(1), lit(0), op(kNot), op(kOpEnd)};
  uint32_t held = 0;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 250000; ++i) {
      held += RuleEvaluate(failing, ctx);
      held += RuleEvaluate(notB, ctx);
    }
    ASSERT_EQ(depth(), 0);
    if (round == 0) {
      built.clear();
      CtxRelease(ctx);
      ctx = CtxBuild(printer, printer, nullptr, kReusable, kKindGeneral, 0, nullptr, nullptr);
      ASSERT_NE(ctx, nullptr);
      built.push_back(ctx);
      EXPECT_EQ(ctx, first) << "the context was not taken from the cache";
    }
  }
  EXPECT_EQ(held, 500000u);  // each "!" program gives 1, each failing one 0
}

TEST_F(RulesTest, StackOverflowEndsTheEvaluationWithZero) {
  ASSERT_NE(build(), nullptr);
  // 300 ones joined by 299 "&&": fine but for the 256 entries it needs.
  std::vector<RuleCell> deep(300, lit(1));
  deep.insert(deep.end(), 299, op(kAnd));
  deep.push_back(op(kOpEnd));
  EXPECT_EQ(RuleEvaluate(deep.data(), ctx), 0u);
  EXPECT_EQ(depth(), 0);
  // 256 entries exactly is still fine.
  std::vector<RuleCell> full(256, lit(1));
  full.insert(full.end(), 255, op(kAnd));
  full.push_back(op(kOpEnd));
  EXPECT_EQ(RuleEvaluate(full.data(), ctx), 1u);
  EXPECT_EQ(depth(), 0);
  // Above an outer evaluation's entries there is less room.
  ASSERT_EQ(RulePush(ctx, 1), 1);
  EXPECT_EQ(RuleEvaluate(full.data(), ctx), 0u);
  EXPECT_EQ(depth(), 1);
}

TEST_F(RulesTest, NestedEvaluationLeavesTheOuterValuesAlone) {
  ASSERT_NE(build(), nullptr);
  for (int32_t v : {70, -8, 90}) ASSERT_EQ(RulePush(ctx, v), 1);
  const struct {
    const char* what;
    std::vector<RuleCell> cells;
    uint32_t expected;
  } cases[] = {
      {"completes", {lit(2), lit(2), op(kEq)}, 1},
      {"A ! B", {lit(0), lit(0), op(kNot)}, 1},
      {"! on nothing of its own", {op(kNot)}, 0},
      {"== on one own entry", {lit(90), op(kEq)}, 0},
      {"end on nothing of its own", {}, 0},
      {"stops at an unreadable setting", {lit(1), lit(1), item(60000)}, 0},
  };
  for (const auto& c : cases) {
    std::vector<RuleCell> program(c.cells);
    program.push_back(op(kOpEnd));
    EXPECT_EQ(RuleEvaluate(program.data(), ctx), c.expected) << c.what;
    ASSERT_EQ(depth(), 3) << c.what;
    EXPECT_EQ(ctx->work->evalStack[0], 70) << c.what;
    EXPECT_EQ(ctx->work->evalStack[1], -8) << c.what;
    EXPECT_EQ(ctx->work->evalStack[2], 90) << c.what;
  }
  int32_t v = 0;
  ASSERT_EQ(RulePop(ctx, &v), 1);
  EXPECT_EQ(v, 90);
  ASSERT_EQ(RulePop(ctx, &v), 1);
  ASSERT_EQ(RulePop(ctx, &v), 1);
  EXPECT_EQ(v, 70);
  v = 5;
  EXPECT_EQ(RulePop(ctx, &v), 0);  // below the first entry: refused
  EXPECT_EQ(v, 5);
  EXPECT_EQ(depth(), 0);
  // A full stack refuses the next push.
  for (int i = 0; i < kEvalStackEntries; ++i) ASSERT_EQ(RulePush(ctx, i), 1);
  EXPECT_EQ(RulePush(ctx, 1), 0);
  EXPECT_EQ(depth(), kEvalStackEntries);
}

// ---- Remembered setting ----------------------------------------------------------------

TEST_F(RulesTest, ConsecutiveReadsOfOneSettingReadItOnce) {
  ASSERT_NE(build(), nullptr);
  setFormName(u"abc");
  // A text setting is read into a buffer allocated per read: allocations
  // count the reads.
  uint32_t result = 0;
  const int one = allocationsOf([&] { result = run({item(kFormName), lit(3), op(kEq)}); });
  EXPECT_EQ(result, 1u);  // the text's length
  EXPECT_EQ(one, 1);
  // F == 1 || F == 3: the second F repeats the first read.
  EXPECT_EQ(allocationsOf([&] {
              result = run({item(kFormName), lit(1), op(kEq), item(kFormName), lit(3), op(kEq), op(kOr)});
            }),
            one);
  EXPECT_EQ(result, 1u);
  // F == 1 || B == 2 || F == 3: B comes between, F is read again.
  EXPECT_EQ(allocationsOf([&] {
              result = run({item(kFormName), lit(1), op(kEq), item(kCopies), lit(2), op(kEq), op(kOr),
                            item(kFormName), lit(3), op(kEq), op(kOr)});
            }),
            2 * one);
  EXPECT_EQ(result, 1u);
  // Each evaluation starts without a remembered setting.
  EXPECT_EQ(allocationsOf([&] {
              run({item(kFormName), lit(3), op(kEq)});
              run({item(kFormName), lit(3), op(kEq)});
            }),
            2 * one);
}

// ---- Core hook ---------------------------------------------------------------------------

TEST_F(RulesTest, CoreHookNeedsAllFiveConditions) {
  ASSERT_NE(build(), nullptr);
  const struct {
    const char* what;
    uint64_t frontFunc, apiUse, jobBinder, preview, plInstalled;
    uint32_t expected;
  } cases[] = {
      {"all hold", 0x100, 0, 0, 1, 1, 1},
      {"other bits around", 0x3FF, 0, 0xFFFFFFFE, 0xFF, 0x80, 1},
      {"no preview bit in the front function", 0x0FF, 0, 0, 1, 1, 0},
      {"application interface in use", 0x100, 1, 0, 1, 1, 0},
      {"job binder on", 0x100, 0, 1, 1, 1, 0},
      {"no preview printing", 0x100, 0, 0, 0, 1, 0},
      {"no page layout", 0x100, 0, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    ItemSetRaw(ctx, 348, c.frontFunc);
    ItemSetRaw(ctx, 243, c.apiUse);
    ItemSetRaw(ctx, 724, c.jobBinder);
    ItemSetRaw(ctx, 601, c.preview);
    ItemSetRaw(ctx, 725, c.plInstalled);
    EXPECT_EQ(JudgeEvaluateCoreHook(ctx, 1462), c.expected) << c.what;
    EXPECT_EQ(run({item(1462)}), c.expected) << c.what;  // a judge reads it as a setting
    EXPECT_EQ(JudgeEvaluateCoreHook(ctx, 1463), 0u) << c.what;
  }
}

// ---- Custom-media override -----------------------------------------------------------

TEST_F(RulesTest, CustomMediaOverride) {
  ASSERT_NE(build(), nullptr);
  const OptionNode* media = MdlFindOptionNode(kMediaType, ctx);
  ASSERT_NE(media, nullptr);
  ASSERT_EQ(MdlNodeFeatureKey(media), kMediaKey);
  ControlDef* control = &CtxFindPage(ctx, 1002)->controls[0];
  // The custom media stand for RDMMEDIATYPE_258, whose judge is ManyCopies.
  ItemSetRaw(ctx, kCustomMedia1Quot, 258);
  ItemSetRaw(ctx, kCustomMedia2Quot, 258);
  const struct {
    const char* what;
    WORD value;
    bool modelFlag, locked;
    uint64_t defined;   // wdmCustomMediaDataNum
    bool ownHolds;      // slot 1's own judge (Scale7)
    bool bound;         // the media control shows the media node
    bool baseHolds;     // the base medium's judge (ManyCopies)
    int expected;
  } cases[] = {
      // Slot 2 has no value item of its own.
      {"no model flag: no item, no judge", kCustom2, false, false, 0, false, true, true, 0},
      {"slot above the defined count", kCustom2, true, false, 1, false, true, false, 1},
      {"the lock bit does not matter without an item", kCustom2, true, true, 1, false, true, false, 1},
      {"defined: the base judge holds", kCustom2, true, false, 2, false, true, true, 1},
      {"defined: the base judge fails", kCustom2, true, false, 2, false, true, false, 0},
      {"defined: no control, no base judge", kCustom2, true, false, 2, false, false, true, 0},
      // Slot 1 has its own judge.
      {"own judge fails, slot undefined", kCustom1, true, false, 0, false, true, false, 1},
      {"own judge holds", kCustom1, true, false, 1, true, true, false, 1},
      {"locked medium: the own judge stands", kCustom1, true, true, 0, false, true, true, 0},
      {"no model flag: the own judge stands", kCustom1, false, false, 0, false, true, true, 0},
      {"own judge fails, the base judge replaces it", kCustom1, true, false, 1, false, true, true, 1},
      {"own judge fails, no base judge", kCustom1, true, false, 1, false, false, true, 0},
      // Not a custom medium: its own judge alone.
      {"plain medium", kPlainMedia, true, false, 0, false, true, true, 1},
      {"plain medium fails", kPlainMedia, true, false, 0, false, true, false, 0},
  };
  for (const auto& c : cases) {
    if (c.modelFlag)
      ctx->work->modelFlags |= 0x1;
    else
      ctx->work->modelFlags &= ~DWORD{0x1};
    ItemSetRaw(ctx, kMediaLockBit, c.locked ? 1 : 0);
    ItemSetRaw(ctx, kCustomMediaCount, c.defined);
    ItemSetRaw(ctx, kScale, c.ownHolds ? 7 : 100);
    ItemSetRaw(ctx, kCopies, c.baseHolds ? 3 : 1);
    control->symbol = c.bound ? kMediaKey : 0;
    control->node = c.bound ? const_cast<OptionNode*>(media) : nullptr;
    EXPECT_EQ(RuleIsExcluded(media, c.value, ctx), c.expected) << c.what;
    EXPECT_EQ(depth(), 0) << c.what;
  }
}

TEST_F(RulesTest, CustomMediaBaseMustBeAValueOfTheFeature) {
  ASSERT_NE(build(), nullptr);
  const OptionNode* media = MdlFindOptionNode(kMediaType, ctx);
  ASSERT_NE(media, nullptr);
  ControlDef* control = &CtxFindPage(ctx, 1002)->controls[0];
  control->symbol = kMediaKey;
  control->node = const_cast<OptionNode*>(media);
  ctx->work->modelFlags |= 0x1;
  ItemSetRaw(ctx, kCustomMediaCount, 2);
  ItemSetRaw(ctx, kCopies, 3);  // ManyCopies holds
  ItemSetRaw(ctx, kCustomMedia2Quot, 258);
  EXPECT_EQ(RuleIsExcluded(media, kCustom2, ctx), 1);
  // RDMMEDIATYPE_259 has a judge but is not offered by this model.
  ItemSetRaw(ctx, kCustomMedia2Quot, 259);
  EXPECT_EQ(RuleIsExcluded(media, kCustom2, ctx), 0);
  // A stored value with no name at all.
  ItemSetRaw(ctx, kCustomMedia2Quot, 9999);
  EXPECT_EQ(RuleIsExcluded(media, kCustom2, ctx), 0);
}

TEST_F(RulesTest, ExclusionLibraryJudgeHasNoOverride) {
  ASSERT_NE(build(), nullptr);
  const OptionNode* media = MdlFindOptionNode(kMediaType, ctx);
  ASSERT_NE(media, nullptr);
  const RuleNode* rules = MdlNodeRules(media);
  ctx->work->modelFlags |= 0x1;
  ItemSetRaw(ctx, kMediaLockBit, 0);
  ItemSetRaw(ctx, kCustomMediaCount, 0);
  ItemSetRaw(ctx, kScale, 100);
  ItemSetRaw(ctx, kCopies, 1);
  EXPECT_EQ(RuleIsExcludedByRules(rules, kCustom1, ctx), 1);  // undefined slot
  EXPECT_EQ(ExcIsRuleExcluded(rules, kCustom1, ctx), 0);      // its own judge only
  ItemSetRaw(ctx, kScale, 7);
  EXPECT_EQ(ExcIsRuleExcluded(rules, kCustom1, ctx), 1);
  EXPECT_EQ(ExcIsRuleExcluded(nullptr, kCustom1, ctx), 1);
  EXPECT_EQ(ExcIsRuleExcluded(rules, kCustom2, ctx), 1);  // no value item
  EXPECT_EQ(RuleIsExcludedByRules(nullptr, kCustom1, ctx), 0);
  EXPECT_EQ(ExcIsRuleExcluded(rules, kPlainMedia, ctx), 0);
  ItemSetRaw(ctx, kCopies, 3);
  EXPECT_EQ(ExcIsRuleExcluded(rules, kPlainMedia, ctx), 1);
}

// ---- State and lock judges ----------------------------------------------------------

TEST_F(RulesTest, StateAndLockJudges) {
  ASSERT_NE(build(), nullptr);
  const OptionNode* orientation = MdlFindOptionNode(kRulesOrientation, ctx);
  ASSERT_NE(orientation, nullptr);
  // Feature: state Landscape, lock Scale7. DMORIENTATION_2: state
  // ManyCopies, lock Scale7. DMORIENTATION_1: exclusion only.
  const struct {
    WORD value, orientation;
    uint64_t copies, scale;
    int state, lock;
  } cases[] = {
      {0, kLandscape, 1, 100, 1, 0},       {0, kRulesPortrait, 1, 7, 0, 1},
      {kLandscape, kRulesPortrait, 3, 100, 1, 0}, {kLandscape, kRulesPortrait, 1, 7, 0, 1},
      {kRulesPortrait, kLandscape, 3, 7, 0, 0}, {4242, kLandscape, 3, 7, 0, 0},
  };
  for (const auto& c : cases) {
    ItemSet(ctx, kRulesOrientation, c.orientation);
    ItemSetRaw(ctx, kCopies, c.copies);
    ItemSetRaw(ctx, kScale, c.scale);
    EXPECT_EQ(RuleGetControlState(orientation, c.value, ctx), c.state) << c.value;
    EXPECT_EQ(RuleGetLockJudge(orientation, c.value, ctx), c.lock) << c.value;
  }
  EXPECT_EQ(RuleGetControlState(nullptr, 0, ctx), 0);
  EXPECT_EQ(RuleGetControlStateByRules(nullptr, kLandscape, ctx), 0);
  EXPECT_EQ(RuleGetLockJudgeByRules(nullptr, kLandscape, ctx), 0);
  const OptionNode* duplex = MdlFindOptionNode(58, ctx);  // rdmFuncSelectDuplex: no rules
  ASSERT_NE(duplex, nullptr);
  ASSERT_EQ(MdlNodeRules(duplex), nullptr);
  EXPECT_EQ(RuleGetControlState(duplex, 0, ctx), 0);
  EXPECT_EQ(RuleGetLockJudge(duplex, 0, ctx), 0);
  EXPECT_EQ(RuleIsExcluded(duplex, 0, ctx), 0);
}

// ---- Transacts -------------------------------------------------------------------------

TEST_F(RulesTest, SharedJudgeIsEvaluatedAgainAfterItHeld) {
  ASSERT_NE(build(), nullptr);
  // { Portrait ToLandscape } { Portrait Copies5 }: the first turns the
  // judge false, so the second must not set the copies.
  ItemSet(ctx, kRulesOrientation, kRulesPortrait);
  ItemSetRaw(ctx, kCopies, 1);
  EXPECT_EQ(RuleRunTransactList(transactsOf("ZLD_dmOrientation"), ctx), 0);
  EXPECT_EQ(ItemGet(ctx, kRulesOrientation, nullptr), kLandscape);
  EXPECT_EQ(ItemGetRaw(ctx, kCopies, nullptr), 1u);
  EXPECT_EQ(depth(), 0);
  EXPECT_EQ(RuleRunTransactList(nullptr, ctx), 0);
}

TEST_F(RulesTest, SharedJudgeIsSkippedAfterItFailed) {
  ASSERT_NE(build(), nullptr);
  setFormName(u"ab");  // FormName3 fails
  ItemSetRaw(ctx, kCopies, 1);
  // Each evaluation of FormName3 reads the text once (one allocation).
  const int shared = allocationsOf([&] { RuleRunTransactList(transactsOf("ZLD_dmCopies"), ctx); });
  const int distinct = allocationsOf([&] { RuleRunTransactList(transactsOf("ZLD_dmScale"), ctx); });
  EXPECT_EQ(shared, 1);
  EXPECT_EQ(distinct, 2);  // two programs with the same text are two judges
  EXPECT_EQ(ItemGetRaw(ctx, kCopies, nullptr), 1u);
  setFormName(u"abc");  // now both hold
  EXPECT_EQ(allocationsOf([&] { RuleRunTransactList(transactsOf("ZLD_dmCopies"), ctx); }), 2);
  EXPECT_EQ(ItemGetRaw(ctx, kCopies, nullptr), 5u);
}

TEST_F(RulesTest, PageActionEndsTheRun) {
  ASSERT_NE(build(), nullptr);
  // { Portrait OpenPage } { Portrait Copies5 }; OpenPage is
  // { ZLD_IDD_BASIC 1 } { ZLD_dmCopies 9 }.
  ItemSet(ctx, kRulesOrientation, kRulesPortrait);
  ItemSetRaw(ctx, kCopies, 1);
  EXPECT_EQ(RuleRunTransactList(transactsOf("ZLD_dmCollate"), ctx), 1002);
  EXPECT_EQ(ItemGetRaw(ctx, kCopies, nullptr), 1u);
  ItemSet(ctx, kRulesOrientation, kLandscape);
  EXPECT_EQ(RuleRunTransactList(transactsOf("ZLD_dmCollate"), ctx), 0);
  EXPECT_EQ(ItemGetRaw(ctx, kCopies, nullptr), 1u);
}

struct BuiltInRecord {
  std::vector<int32_t> values;
};
void recordBuiltIn(DrvContext*, int32_t value, void* user) {
  static_cast<BuiltInRecord*>(user)->values.push_back(value);
}

TEST_F(RulesTest, BuiltInFunctionActionRunsTheHandler) {
  ASSERT_NE(build(), nullptr);
  const RuleTransact* list = transactsOf("ZLD_wdmBuiltInFunc");  // { wdmBuiltInFunc 7 } { dmScale 42 }
  ASSERT_NE(list, nullptr);
  ItemSetRaw(ctx, kItemBuiltInFunc, 0);
  BuiltInRecord record;
  const RuleBuiltInHandler handler{&recordBuiltIn, &record};
  EXPECT_EQ(RuleRunTransactListEx(list, ctx, &handler), 0);
  EXPECT_EQ(record.values, std::vector<int32_t>{7});
  EXPECT_EQ(ItemGetRaw(ctx, kItemBuiltInFunc, nullptr), 0u);
  EXPECT_EQ(ItemGetRaw(ctx, kScale, nullptr), 42u);  // the later action still runs
  // The exclusion library writes the item like any other.
  ItemSetRaw(ctx, kScale, 100);
  EXPECT_EQ(ExcRunTransactList(list, ctx), 0);
  EXPECT_EQ(ItemGetRaw(ctx, kItemBuiltInFunc, nullptr), 7u);
  EXPECT_EQ(ItemGetRaw(ctx, kScale, nullptr), 42u);
}

// Rows that record which of them a command reached (each answers 0, so a
// dispatch visits them all) and answer no event or dialog message.
std::vector<std::pair<int, WORD>> g_commandsReached;
template <int Row>
int recordCommand(DrvContext*, WORD code, void*) {
  g_commandsReached.emplace_back(Row, code);
  return 0;
}
int noEvent(DrvContext*, DWORD, void*, void*) { return 0; }
LRESULT noDialog(DrvContext*, PageDef*, ControlDef*, UINT, WPARAM, LPARAM, void*) { return 0; }
const FeatureModule kRecordingRows[10] = {
    {0, nullptr, recordCommand<0>, noDialog, noEvent}, {0, nullptr, recordCommand<1>, noDialog, noEvent},
    {0, nullptr, recordCommand<2>, noDialog, noEvent}, {0, nullptr, recordCommand<3>, noDialog, noEvent},
    {0, nullptr, recordCommand<4>, noDialog, noEvent}, {0, nullptr, recordCommand<5>, noDialog, noEvent},
    {0, nullptr, recordCommand<6>, noDialog, noEvent}, {0, nullptr, recordCommand<7>, noDialog, noEvent},
    {0, nullptr, recordCommand<8>, noDialog, noEvent}, {0, nullptr, recordCommand<9>, noDialog, noEvent},
};

// The exclusion library's transact runner dispatches no command: a rule
// action on wdmBuiltInFunc leaves its value there and reaches no command
// hook; a direct dispatch still reaches the rows. The printer-interface library's runner hands the code to the rows.
TEST_F(RulesTest, ExclusionRunnerDispatchesNoCommand) {
  zelt::test::setModuleTable(kRecordingRows, 10);
  for (int builds : {kSettingsBuildShared, kSettingsBuildExclude}) {
    SCOPED_TRACE(builds);
    zelt::test::setSettingsBuilds(builds);
    ASSERT_NE(build(), nullptr);
    const RuleTransact* list = transactsOf("ZLD_wdmBuiltInFunc");  // { wdmBuiltInFunc 7 } { dmScale 42 }
    const bool exc = builds == kSettingsBuildExclude;
    ItemSetRaw(ctx, kItemBuiltInFunc, 0);
    g_commandsReached.clear();
    RuleRunTransactList(list, ctx);
    EXPECT_EQ(ItemGetRaw(ctx, kItemBuiltInFunc, nullptr), exc ? 7u : 0u);
    EXPECT_EQ(g_commandsReached.empty(), exc);
    EXPECT_EQ(ItemGetRaw(ctx, kScale, nullptr), 42u);
    g_commandsReached.clear();
    CtxDispatchCommand(ctx, 305);
    ASSERT_EQ(g_commandsReached.size(), 10u);
    EXPECT_EQ(g_commandsReached[4], std::make_pair(4, WORD(305)));
  }
  zelt::test::setSettingsBuilds(kSettingsBuildShared);
  zelt::test::setModuleTable(nullptr, 0);
}

TEST_F(RulesTest, FeatureTransactsOfTheFullSample) {
  ASSERT_NE(ctx = buildOnSample("zelt-full.zmd"), nullptr);
  // CollateWhenMany: { ManyCopies CollateOn }, ManyCopies: dmCopies > 1.
  const WORD collateKey = symbolOf("ZLD_dmCollate");
  const WORD collated = valueIdOf("DMCOLLATE_1"), uncollated = valueIdOf("DMCOLLATE_0");
  const OptionNode* collate = MdlFindNodeByKey(collateKey, ctx);
  ASSERT_NE(collate, nullptr);
  ItemSet(ctx, kCollate, uncollated);
  ItemSetRaw(ctx, kCopies, 1);
  EXPECT_EQ(RuleRunFeatureTransact(collateKey, 0, ctx), 0);
  EXPECT_EQ(ItemGet(ctx, kCollate, nullptr), uncollated);
  ItemSetRaw(ctx, kCopies, 3);
  EXPECT_EQ(RuleRunNodeTransact(collate, ctx), 0);
  EXPECT_EQ(ItemGet(ctx, kCollate, nullptr), collated);
  ItemSet(ctx, kCollate, uncollated);
  EXPECT_EQ(RuleRunFeatureTransact(collateKey, 0, ctx), 0);
  EXPECT_EQ(ItemGet(ctx, kCollate, nullptr), collated);
  // Features without transacts.
  EXPECT_EQ(RuleRunFeatureTransact(symbolOf("ZLD_dmColor"), 0, ctx), 0);
  EXPECT_EQ(RuleRunNodeTransact(nullptr, ctx), 0);
}

// ---- Alerts ----------------------------------------------------------------------------

TEST_F(RulesTest, AlertsOfTheFullSample) {
  ASSERT_NE(ctx = buildOnSample("zelt-full.zmd"), nullptr);
  // ScaleWarnings on dmScale: ScaleOutOfRange (below 25 or above 400)
  // first, then SmallScale (below 50); both say ZLD_ScaleIllegalMessage.
  const OptionNode* scale = MdlFindNodeByKey(symbolOf("ZLD_dmScale"), ctx);
  ASSERT_NE(scale, nullptr);
  const auto* alerts = reinterpret_cast<const RuleAlert*>(ImgPtr(MdlNodeRules(scale), kAlerts));
  ASSERT_NE(alerts, nullptr);
  const auto* second = reinterpret_cast<const RuleAlert*>(ImgPtr(alerts, 0));
  const WORD message = CtxFindMessageByName(ctx, "ZLD_ScaleIllegalMessage")->id;
  const struct {
    uint64_t scale;
    const RuleAlert* fired;
  } cases[] = {{10, alerts}, {500, alerts}, {40, second}, {100, nullptr}};
  for (const auto& c : cases) {
    ItemSetRaw(ctx, kScale, c.scale);
    EXPECT_EQ(RuleFindFiredAlert(alerts, ctx), c.fired) << c.scale;
    EXPECT_EQ(RuleFirstAlertMessage(alerts, ctx), c.fired ? message : 0) << c.scale;
    EXPECT_EQ(RuleFindFeatureAlert(scale, ctx), c.fired ? message : 0) << c.scale;
  }
  EXPECT_EQ(RuleFindFeatureAlert(nullptr, ctx), 0);
  EXPECT_EQ(RuleFirstAlertMessage(nullptr, ctx), 0);
  EXPECT_EQ(RuleFindFiredAlert(nullptr, ctx), nullptr);
}

class AlertActionTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    ASSERT_NE(build(), nullptr);
    // ColorAlerts: { Scale7 ... NULL } { Portrait ... Fix }; Fix runs Shared
    // for ZLD_dmOrientation and shows page 1002, control kFixControl.
    const auto* first = reinterpret_cast<const RuleAlert*>(ImgPtr(rulesOf("ZLD_dmColor"), kAlerts));
    ASSERT_NE(first, nullptr);
    noActions = first;
    withFix = reinterpret_cast<const RuleAlert*>(ImgPtr(first, 0));
    ASSERT_NE(withFix, nullptr);
    ItemSet(ctx, kRulesOrientation, kRulesPortrait);
    ItemSetRaw(ctx, kCopies, 1);
  }
  void TearDown() override {
    if (dialog) DestroyWindow(dialog);
    if (other) DestroyWindow(other);
    RulesTest::TearDown();
  }
  const RuleAlert* noActions = nullptr;
  const RuleAlert* withFix = nullptr;
  HWND dialog = nullptr;
  // A window that holds the focus before an action: it must keep it.
  HWND bystander() {
    other = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetFocus(other);
    return other;
  }
  HWND other = nullptr;
  const WORD orientationKey = 11;
};

TEST_F(AlertActionTest, ActionRunsItsTransactsAndFocusesAnOpenPage) {
  dialog = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  HWND child = CreateWindowExW(0, u"button", u"", WS_CHILD, 0, 0, 1, 1, dialog, reinterpret_cast<HMENU>(kFixControl),
                               nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  CtxFindPage(ctx, 1002)->window = dialog;
  const HWND before = bystander();  // argument order is unspecified: make it first
  ASSERT_EQ(GetFocus(), before);
  EXPECT_EQ(RuleRunAlertAction(0, withFix, orientationKey, ctx), 0);
  EXPECT_EQ(ItemGet(ctx, kRulesOrientation, nullptr), kLandscape);
  EXPECT_EQ(GetFocus(), child);
}

TEST_F(AlertActionTest, NoFocusWithoutAnOpenPageAndItsControl) {
  enum Window { kNone, kGone, kWithoutControl };
  const struct {
    const char* what;
    Window window;
  } cases[] = {{"page without a window", kNone},
               {"page whose window is gone", kGone},
               {"open page without the control", kWithoutControl}};
  bystander();
  for (const auto& c : cases) {
    ItemSet(ctx, kRulesOrientation, kRulesPortrait);
    HWND window = nullptr;
    if (c.window != kNone) {
      window = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(window, nullptr);
      const int id = c.window == kGone ? kFixControl : kFixControl + 1000;
      CreateWindowExW(0, u"button", u"", WS_CHILD, 0, 0, 1, 1, window, reinterpret_cast<HMENU>(id), nullptr,
                      nullptr);
      if (c.window == kGone) DestroyWindow(window);
    }
    CtxFindPage(ctx, 1002)->window = window;
    EXPECT_EQ(RuleRunAlertActionList(withFix, orientationKey, ctx), 0) << c.what;
    EXPECT_EQ(ItemGet(ctx, kRulesOrientation, nullptr), kLandscape) << c.what;  // the transacts still run
    EXPECT_EQ(GetFocus(), other) << c.what;
    if (c.window == kWithoutControl) DestroyWindow(window);
  }
}

TEST_F(AlertActionTest, ActionIsChosenByFeatureKey) {
  dialog = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  CreateWindowExW(0, u"button", u"", WS_CHILD, 0, 0, 1, 1, dialog, reinterpret_cast<HMENU>(kFixControl), nullptr,
                  nullptr);
  CtxFindPage(ctx, 1002)->window = dialog;
  bystander();
  EXPECT_EQ(RuleRunAlertActionList(withFix, symbolOf("ZLD_dmColor"), ctx), 0);
  EXPECT_EQ(RuleRunAlertActionList(noActions, orientationKey, ctx), 0);
  EXPECT_EQ(RuleRunAlertActionList(nullptr, orientationKey, ctx), 0);
  EXPECT_EQ(ItemGet(ctx, kRulesOrientation, nullptr), kRulesPortrait);  // nothing ran
  EXPECT_EQ(GetFocus(), other);
}

// ---- Stack allocation ---------------------------------------------------------------

TEST_F(RulesTest, NoContextWithoutAnEvaluationStack) {
  // Fail each allocation of a build in turn: a build either fails whole or
  // gives a context that can evaluate.
  int failedBuilds = 0;
  for (int k = 0;; ++k) {
    zplat::faults::arm("alloc", k, 1);
    DrvContext* c = buildOn(kRulesText);
    const bool hit = zplat::faults::calls("alloc") > k;
    zplat::faults::disarm("alloc");
    if (c) {
      ASSERT_NE(c->work, nullptr) << k;
      ASSERT_NE(c->work->evalStack, nullptr) << "allocation " << k;
      EXPECT_EQ(c->work->evalDepth, 0) << k;
    } else {
      ++failedBuilds;
    }
    if (!hit) {
      ASSERT_NE(c, nullptr);  // no failure injected: the build succeeds
      break;
    }
    ASSERT_LT(k, 5000) << "the build never ends its allocations";
  }
  EXPECT_GT(failedBuilds, 0);
}

}  // namespace
