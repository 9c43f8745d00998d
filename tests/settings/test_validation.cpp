// The check and fix pairs of one item value: the result codes per node type
// on the full sample, the items with their own cases (gated features, colour
// matching, the N-up follow-ups), the corrections of the fixing variants and
// the read-only promise of the checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model_queries.h"
#include "settings/devmode_records.h"
#include "settings/validation.h"
#include "validation_fixture.h"

namespace {

using zelt::test::ValidationTest;

enum : WORD {
  kValidationOrientation = 7,
  kScale = 11,
  kValidationDefaultSource = 13,
  kPresetNo = 37,
  kValidationScaleType = 87,  // linked to the model by its symbol; no node in the full sample
  kMediaType = 54,
  kFuncSelectNup = 56,
  kFuncSelectDuplex = 58,
  kValidationScaleH = 89,
  kValidationScaleV = 90,
  kNupPostKind = 91,
  kNupType = 92,
  kColorMatchingMode = 133,
  kEmulationVersion = 10272,  // a TypeUnknown feature of the full sample
  kColorMatchingText = 981,
};

int choice(DrvContext* ctx, WORD id, int32_t value, int mayWrite = 0) {
  return ItemCheckChoice(ItemFind(ctx, id), id, value, ctx, MdlFindOptionNode(id, ctx), mayWrite);
}

TEST_F(ValidationTest, ResultCodesPerTypeOnTheFullSample) {
  ASSERT_NE(full(), nullptr);
  struct Row {
    const char* what;
    WORD id;
    int32_t value;
    int duplexOn;  // rdmFuncSelectDuplex before the check
    int source;    // dmDefaultSource before the check (0 keep)
    int choice;    // ItemCheckChoice, -1 not asked (no node)
    int check;     // ItemCheckValue
    int simple;    // ItemCheckValueSimple
  } rows[] = {
      {"Boolean 1", kFuncSelectDuplex, 1, 0, 0, 1, 1, 1},
      {"Boolean 2", kFuncSelectDuplex, 2, 0, 0, 0, 0, 0},
      {"Numeric inside", kScale, 25, 0, 0, 1, 1, 1},
      {"Numeric above", kScale, 401, 0, 0, 0, 0, 0},
      {"Numeric below", kScale, 24, 0, 0, 0, 0, 0},
      {"list: listed", kMediaType, 258, 0, 0, 1, 1, 1},
      {"list: the model does not list it", kMediaType, 259, 0, 0, 0, 0, 0},
      {"list: not in the item's own list", kMediaType, 277, 0, 0, 0, 0, 0},
      {"list: excluded now", kMediaType, 276, 1, 0, 4, 0, 0},
      {"list: excluded value while allowed", kMediaType, 276, 0, 0, 1, 1, 1},
      {"list: hidden now", kValidationDefaultSource, 4, 0, 4, 5, 1, 1},
      {"no model link", kColorMatchingMode, 1, 0, 0, -1, 2, 2},
      {"no such item", 60000, 1, 0, 0, -1, 2, 2},
      {"no node", kValidationScaleType, 0, 0, 0, -1, 3, 3},
      // Decision: a node typed TypeUnknown alone is read by its masked type
      // (nothing to refuse) in the full pair, as not described in the simple.
      {"TypeUnknown only", kEmulationVersion, 7, 0, 0, 1, 1, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ItemSetRaw(ctx, kFuncSelectDuplex, r.duplexOn);
    if (r.source) ItemSetRaw(ctx, kValidationDefaultSource, r.source);
    if (r.choice >= 0) {
      ASSERT_NE(MdlFindOptionNode(r.id, ctx), nullptr);
      EXPECT_EQ(choice(ctx, r.id, r.value), r.choice);
    }
    EXPECT_EQ(ItemCheckValue(r.id, r.value, ctx), r.check);
    EXPECT_EQ(ItemCheckValueSimple(r.id, r.value, ctx), r.simple);
  }
}

TEST_F(ValidationTest, HelpersCompareAsTheirTypesSay) {
  EXPECT_EQ(ItemIsBooleanValue(0), 1);
  EXPECT_EQ(ItemIsBooleanValue(1), 1);
  EXPECT_EQ(ItemIsBooleanValue(2), 0);
  EXPECT_EQ(ItemIsBooleanValue(-1), 0);
  EXPECT_EQ(ItemNodeRangeHas(nullptr, 0), 0);
  EXPECT_EQ(ItemNodeListHas(nullptr, 1), 0);
  ASSERT_NE(on(numeric(kScale, 0, -10, 10)), nullptr);
  const BYTE* block = MdlNodeValues(MdlFindOptionNode(kScale, ctx));
  for (int32_t v : {-10, 0, 10}) EXPECT_EQ(ItemNodeRangeHas(block, v), 1) << v;
  for (int32_t v : {-11, 11, INT32_MIN, INT32_MAX}) EXPECT_EQ(ItemNodeRangeHas(block, v), 0) << v;
}

TEST_F(ValidationTest, NumericWithoutBlockIsNotValid) {
  const std::string f = featureName(kScale);
  ASSERT_NE(on("*OpenUI *" + f + ": Numeric\n*CloseUI: *" + f + "\n"), nullptr);
  const OptionNode* node = MdlFindOptionNode(kScale, ctx);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(MdlNodeValues(node), nullptr);
  EXPECT_EQ(choice(ctx, kScale, 100), 0);
  EXPECT_EQ(ItemCheckValue(kScale, 100, ctx), 0);
  EXPECT_EQ(ItemCheckValueSimple(kScale, 100, ctx), 0);
}

// Mend: value identifiers are 16-bit, so a wider value must not pass the
// model list by its low half.
TEST_F(ValidationTest, WideValuesDoNotPassTheSixteenBitCompare) {
  const std::string one = nameOfValueId(1);
  ASSERT_FALSE(one.empty());
  ASSERT_NE(on(pickOne(kColorMatchingText, {one})), nullptr);
  ItemSetRaw(ctx, kColorMatchingText, 1);
  EXPECT_EQ(ItemNodeListHas(MdlNodeValues(MdlFindOptionNode(kColorMatchingText, ctx)), 0x10001), 1);
  struct Row {
    int32_t value;
    int want;
  } rows[] = {{1, 1}, {0x10001, 0}, {65536 + 65535, 0}, {-65535, 0}, {2, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(choice(ctx, kColorMatchingText, r.value), r.want) << r.value;
    EXPECT_EQ(ItemCheckValue(kColorMatchingText, r.value, ctx), r.want) << r.value;
    EXPECT_EQ(ItemCheckValueSimple(kColorMatchingText, r.value, ctx), r.want) << r.value;
  }
  // The fixing variant puts the model default in place of the wide value.
  ItemSetRaw(ctx, kColorMatchingText, 0x11);
  EXPECT_EQ(ItemValidateAndFix(kColorMatchingText, 0x10001, ctx), 1);
  EXPECT_EQ(raw(kColorMatchingText), 1);
}

// A feature that only counts while its function switch is on: an excluded
// value is refused only then, and its state judge is never asked.
TEST_F(ValidationTest, GatedFeaturesFollowTheirSwitch) {
  struct Pair {
    WORD item, gate;
  } pairs[] = {{94, 58}, {120, 62}, {121, 63}, {511, 78}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.item);
    const std::string a = valueName(p.item, 1), b = valueName(p.item, 2);
    ASSERT_FALSE(a.empty() || b.empty());
    ASSERT_NE(on(boolean(p.gate) + pickOne(p.item, {a, b}, {b})), nullptr);
    ItemSetRaw(ctx, p.gate, 0);
    EXPECT_EQ(choice(ctx, p.item, 2), 1);
    EXPECT_EQ(choice(ctx, p.item, 1), 1);
    ItemSetRaw(ctx, p.gate, 1);
    EXPECT_EQ(choice(ctx, p.item, 2), 4);
    EXPECT_EQ(ItemCheckValue(p.item, 2, ctx), 0);
    EXPECT_EQ(choice(ctx, p.item, 1), 1);
  }
  // The switch's own exclusion judge turns it off whatever its value.
  const std::string a = valueName(121, 1), b = valueName(121, 2);
  const std::string gate = featureName(63);
  ASSERT_NE(on(boolean(63) + pickOne(121, {a, b}, {b}) + "*Exclusive: { { " + gate +
               " Always NULL NULL NULL NULL NULL NULL } }\n"),
            nullptr);
  ItemSetRaw(ctx, 63, 1);
  EXPECT_EQ(choice(ctx, 121, 2), 1);
  // The copy-protect mask pattern (no value list of its own): identifiers.
  const std::string one = nameOfValueId(1), two = nameOfValueId(2);
  ASSERT_NE(on(boolean(516) + pickOne(522, {one, two}, {two})), nullptr);
  ItemSetRaw(ctx, 516, 0);
  EXPECT_EQ(choice(ctx, 522, 2), 1);
  ItemSetRaw(ctx, 516, 1);
  EXPECT_EQ(choice(ctx, 522, 2), 4);
}

// Colour-matching modes 200-215 are valid at once; other values ask the rules.
TEST_F(ValidationTest, ColourMatchingModesAreValidAtOnce) {
  std::vector<std::string> names;
  for (int32_t id : {1, 2, 3, 4}) names.push_back(nameOfValueId(id));
  ASSERT_NE(on(pickOne(kColorMatchingText, names, names)), nullptr);
  renumber(kColorMatchingText, 2, 215);
  renumber(kColorMatchingText, 3, 216);
  renumber(kColorMatchingText, 1, 200);
  renumber(kColorMatchingText, 4, 1);
  struct Row {
    int32_t value;
    int want;
  } rows[] = {{200, 1}, {215, 1}, {216, 4}, {1, 4}, {199, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(choice(ctx, kColorMatchingText, r.value), r.want) << r.value;
    EXPECT_EQ(ItemCheckValue(kColorMatchingText, r.value, ctx), r.want == 1 ? 1 : 0) << r.value;
    // The simple check has no special items.
    EXPECT_EQ(ItemCheckValueSimple(kColorMatchingText, r.value, ctx), 0) << r.value;
  }
}

// The N-up follow-ups: kind x layout x excluded x orientation, only when the
// check may write. The item's own list does not offer the booklet layouts
// (129-130, 161-164), so the full table is driven without it, on a model
// that lists the layouts by their raw codes.
TEST_F(ValidationTest, NupLayoutAdjustsKindAndLayoutWhenFixing) {
  const int32_t ids[] = {1, 2, 3, 4, 5, 6, 7, 25, 428, 429};
  const int32_t codes[] = {1, 2, 33, 65, 97, 129, 130, 161, 163, 32769};
  std::vector<std::string> names;
  for (int32_t id : ids) {
    names.push_back(nameOfValueId(id));
    ASSERT_FALSE(names.back().empty()) << id;
  }
  // Excluded: layouts 1, 33, 129 and 161.
  ASSERT_NE(on(boolean(kFuncSelectNup) + pickOne(kNupType, names, {names[0], names[2], names[5], names[7]})),
            nullptr);
  for (int i = 9; i >= 0; --i) renumber(kNupType, static_cast<WORD>(ids[i]), static_cast<WORD>(codes[i]));
  const OptionNode* node = MdlFindOptionNode(kNupType, ctx);
  constexpr int64_t kStart = 97;
  struct Row {
    int sw;          // rdmFuncSelectNup
    int64_t kind;    // rdmNUPPOSTKind before
    int orient;      // dmOrientation
    int32_t layout;  // the value checked
    int64_t kindAfter, typeAfter;
  } rows[] = {
      {1, 1, 1, 1, 1, 1},           {1, 1, 2, 1, 1, 3},           {1, 1, 1, 2, 1, kStart},
      {1, 1, 1, 33, 2, kStart},     {1, 2, 1, 33, 2, kStart},     {1, 2, 1, 65, 3, kStart},
      {1, 2, 1, 2, 1, 1},           {1, 2, 2, 2, 1, 3},           {1, 2, 1, 161, 10, kStart},
      {1, 3, 1, 97, 4, kStart},     {1, 4, 2, 1, 1, 3},           {1, 9, 1, 32769, 9, kStart},
      {1, 9, 1, 130, 11, kStart},   {1, 10, 1, 161, 10, 161},     {1, 10, 2, 161, 10, 163},
      {1, 10, 1, 163, 10, kStart},  {1, 10, 1, 2, 1, 1},          {1, 11, 1, 129, 11, 129},
      {1, 11, 2, 129, 11, 130},     {1, 11, 1, 130, 11, kStart},  {1, 11, 2, 33, 2, kStart},
      {1, 5, 1, 33, 5, kStart},     {1, 0, 1, 2, 0, kStart},      {0, 1, 1, 33, 1, kStart},
      {0, 10, 1, 161, 10, kStart},  {0, 2, 2, 2, 2, kStart},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "switch " << r.sw << " kind " << r.kind << " orientation " << r.orient
                                    << " layout " << r.layout);
    ItemSetRaw(ctx, kFuncSelectNup, r.sw);
    ItemSetRaw(ctx, kNupPostKind, static_cast<uint64_t>(r.kind));
    ItemSetRaw(ctx, kValidationOrientation, r.orient);
    ItemSetRaw(ctx, kNupType, kStart);
    const std::vector<BYTE> before = store();
    EXPECT_EQ(ItemCheckChoice(nullptr, kNupType, r.layout, ctx, node, 0), 1);
    ItemCheckValue(kNupType, r.layout, ctx);
    EXPECT_EQ(store(), before);
    EXPECT_EQ(ItemCheckChoice(nullptr, kNupType, r.layout, ctx, node, 1), 1);
    EXPECT_EQ(raw(kNupPostKind), r.kindAfter);
    EXPECT_EQ(raw(kNupType), r.typeAfter);
  }
}

// The same follow-ups through the fixing variant and the item's own list.
TEST_F(ValidationTest, NupFollowUpsRunInTheFixingVariantOnly) {
  std::vector<std::string> names;
  for (int32_t c : {1, 2, 33, 65}) names.push_back(valueName(kNupType, c));
  ASSERT_NE(on(boolean(kFuncSelectNup) + pickOne(kNupType, names, {names[0]})), nullptr);
  struct Row {
    int64_t kind;
    int orient;
    int32_t layout;
    int64_t kindAfter, typeAfter;
  } rows[] = {{1, 2, 1, 1, 3}, {2, 1, 65, 3, 33}, {2, 1, 2, 1, 1}, {3, 2, 2, 1, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.layout);
    ItemSetRaw(ctx, kFuncSelectNup, 1);
    ItemSetRaw(ctx, kNupPostKind, static_cast<uint64_t>(r.kind));
    ItemSetRaw(ctx, kValidationOrientation, r.orient);
    ItemSetRaw(ctx, kNupType, 33);
    const std::vector<BYTE> before = store();
    EXPECT_EQ(ItemCheckValue(kNupType, r.layout, ctx), 1);
    EXPECT_EQ(store(), before);
    EXPECT_EQ(ItemValidateAndFix(kNupType, r.layout, ctx), 1);
    EXPECT_EQ(raw(kNupPostKind), r.kindAfter);
    EXPECT_EQ(raw(kNupType), r.typeAfter);
  }
}

TEST_F(ValidationTest, NupKindOfEveryCode) {
  struct Row {
    int32_t code;
    int kind, out;
  } rows[] = {{1, 1, 1},     {2, 1, 1},     {3, 1, 2},      {33, 2, 1},     {34, 2, 1},     {37, 2, 1},
              {38, 2, 1},    {65, 3, 1},    {70, 3, 1},     {97, 4, 1},     {102, 4, 1},    {129, 11, 1},
              {130, 11, 1},  {161, 10, 1},  {164, 10, 1},   {32769, 9, 1},  {32771, 9, 1},  {0, 0, 1},
              {35, 0, 1},    {131, 0, 1},   {165, 0, 1},    {32772, 0, 1},  {-1, 0, 1}};
  for (const Row& r : rows) {
    int out = -7;
    EXPECT_EQ(DmNupKindOfType(r.code, &out), r.kind) << r.code;
    EXPECT_EQ(out, r.out) << r.code;
    EXPECT_EQ(DmNupKindOfType(r.code, nullptr), r.kind) << r.code;
  }
}

// Mend: no read-only check writes, whatever it checks.
TEST_F(ValidationTest, ReadOnlyChecksLeaveTheStoreAlone) {
  ASSERT_NE(full(), nullptr);
  ItemSetRaw(ctx, kFuncSelectNup, 1);
  ItemSetRaw(ctx, kFuncSelectDuplex, 1);
  ItemSetRaw(ctx, kNupPostKind, 2);
  ItemSetRaw(ctx, kNupType, 33);
  const WORD ids[] = {7, 8, 11, 12, 13, 14, 37, 54, 56, 58, 91, 92, 94, 121, 133, 182, 201, 981, 60000};
  const int32_t values[] = {0, 1, 2, 3, 4, 9, 33, 65, 125, 161, 200, 276, 32769, 0x10001, -1};
  const std::vector<BYTE> before = store();
  for (WORD id : ids)
    for (int32_t v : values) {
      ItemCheckValue(id, v, ctx);
      ItemCheckValueSimple(id, v, ctx);
      choice(ctx, id, v, 0);
      ItemCheckChoiceSimple(ItemFind(ctx, id), id, v, ctx);
      ASSERT_EQ(store(), before) << id << " " << v;
    }
}

// Keep as specified: a corrected value is reported as valid; the excluded
// value is reset unless the merge keeps excluded values.
TEST_F(ValidationTest, FixResetsOrKeepsExcludedValues) {
  ASSERT_NE(full(), nullptr);
  const int64_t def = 258;  // RDMMEDIATYPE_258, the model default
  struct Row {
    DWORD flags;
    int32_t value;
    int64_t after;
  } rows[] = {
      {0, 276, def},        {kMergeKeepExcluded, 276, 276}, {0, 259, def},
      {kMergeKeepExcluded, 259, def}, {0, 257, 257},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.flags << std::dec << " " << r.value);
    ctx->work->mergeFlags = r.flags;
    ItemSetRaw(ctx, kFuncSelectDuplex, 1);
    ItemSetRaw(ctx, kMediaType, static_cast<uint64_t>(r.value));
    EXPECT_EQ(ItemValidateAndFix(kMediaType, r.value, ctx), 1);
    EXPECT_EQ(raw(kMediaType), r.after);
  }
  ctx->work->mergeFlags = 0;
  EXPECT_EQ(ItemValidateAndFix(kColorMatchingMode, 1, ctx), 2);
  EXPECT_EQ(ItemValidateAndFix(kValidationScaleType, 77, ctx), 3);
  EXPECT_EQ(ItemValidateAndFix(kEmulationVersion, 7, ctx), 1);
  EXPECT_EQ(ItemValidateAndFixSimple(kEmulationVersion, 7, ctx), 3);
}

TEST_F(ValidationTest, ScaleClampsUnderTheQuickBlockFlag) {
  ASSERT_NE(on(numeric(kValidationScaleH, 100, 25, 400) + numeric(kValidationScaleV, 100, 25, 400) + numeric(kScale, 100, 25, 400)),
            nullptr);
  struct Row {
    WORD id;
    DWORD flags;
    int32_t value;
    int64_t after;
  } rows[] = {
      {kValidationScaleH, kMergeQuickApplied, 10, 25},  {kValidationScaleH, kMergeQuickApplied, 500, 400},
      {kValidationScaleV, kMergeQuickApplied, 10, 25},  {kValidationScaleV, kMergeQuickApplied, 401, 400},
      {kValidationScaleH, 0, 10, 100},                  {kValidationScaleV, 0, 500, 100},
      {kScale, kMergeQuickApplied, 10, 100},  {kValidationScaleH, kMergeQuickApplied, 200, 200},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.id << " " << std::hex << r.flags << std::dec << " " << r.value);
    ctx->work->mergeFlags = r.flags;
    ItemSetRaw(ctx, r.id, static_cast<uint64_t>(r.value));
    EXPECT_EQ(ItemValidateAndFix(r.id, r.value, ctx), 1);
    EXPECT_EQ(raw(r.id), r.after);
  }
  // Called directly for another item it takes the model default.
  ItemSetRaw(ctx, kScale, 10);
  ItemClampScale(ctx, ItemFind(ctx, kScale), kScale, 10);
  EXPECT_EQ(raw(kScale), 100);
}

// rdmPresetNo: 119-134 count as 0-15 and 118 as 255; presets 0-127 and
// numbers ending in 0xFF stay, anything else selects no preset.
TEST_F(ValidationTest, PresetNumberStaysOrClears) {
  ASSERT_NE(on(numeric(kPresetNo, 0, 0, 5)), nullptr);
  struct Row {
    int32_t value;
    bool cleared;
  } rows[] = {{125, false}, {118, false}, {200, true}, {0x1FF, false}, {3, false}, {100, false}, {-3, true}};
  for (bool simple : {false, true})
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << (simple ? "simple " : "") << r.value);
      ItemSetRaw(ctx, kPresetNo, 9);
      const int got = simple ? ItemValidateAndFixSimple(kPresetNo, r.value, ctx) : ItemValidateAndFix(kPresetNo, r.value, ctx);
      EXPECT_EQ(got, 1);
      EXPECT_EQ(raw(kPresetNo), r.cleared ? 0 : 9);
    }
}

// The simple fixing variant leaves a list item with its own values alone.
TEST_F(ValidationTest, SimpleFixKeepsOwnListItems) {
  ASSERT_NE(full(), nullptr);
  ItemSetRaw(ctx, kValidationOrientation, 2);
  EXPECT_EQ(ItemValidateAndFixSimple(kValidationOrientation, 3, ctx), 0);
  EXPECT_EQ(raw(kValidationOrientation), 2);
  EXPECT_EQ(ItemValidateAndFixSimple(kValidationOrientation, 1, ctx), 1);
  EXPECT_EQ(raw(kValidationOrientation), 2);
  // A Numeric item takes its default.
  ItemSetRaw(ctx, kScale, 500);
  EXPECT_EQ(ItemValidateAndFixSimple(kScale, 500, ctx), 1);
  EXPECT_EQ(raw(kScale), 100);
}

}  // namespace
