// The fallback table and its walk over items 35-647, on the full sample model.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "model_context.h"
#include "model/model_image.h"
#include "settings/fallback_rules.h"
#include "settings/item.h"
#include "settings/validation.h"

namespace {

using zelt::test::ModelContextTest;

int32_t raw(DrvContext* c, WORD id) { return static_cast<int32_t>(ItemGetRaw(c, id, nullptr)); }
void setRaw(DrvContext* c, WORD id, int32_t v) { ItemSetRaw(c, id, static_cast<uint64_t>(static_cast<int64_t>(v))); }

const ItemDef* staticItem(WORD id) {
  WORD count = 0;
  const ItemDef* items = ItemStaticTable(&count);
  for (WORD i = 0; i < count; ++i)
    if (items[i].id == id) return &items[i];
  return nullptr;
}

// The 37 rows that take effect, with their defaults (35 and 233 come from
// the model record and are checked apart).
struct Effective {
  WORD item;
  int32_t def;
};
// The bit items read 0 or 1; their defaults 1, 2, 4, 8 are the bits' masks.
bool isBitItem(WORD id) { return (id >= 144 && id <= 147) || id == 214 || (id >= 104 && id <= 107); }
int32_t asRead(WORD id, int32_t def) { return isBitItem(id) ? def != 0 : def; }
const Effective kEffective[] = {
    {57, 0},   {59, 0},   {104, 0},  {105, 0},  {106, 0},  {107, 0},  {130, 0},  {131, 0},  {132, 1},
    {133, 1},  {134, 0},  {136, 0},  {140, 0},  {141, 0},  {142, 0},  {143, 0},  {144, 1},  {145, 2},
    {146, 4},  {147, 8},  {199, 0},  {214, 8},  {228, 0},  {398, 0},  {399, 5},  {400, 5},  {401, 5},
    {402, 5},  {411, 1},  {445, 2},  {446, 3},  {600, 0},  {603, 1},  {611, 1027}, {612, 1},
};

TEST(FallbackTable, RowsNameTheirItemsAndThirtySevenTakeEffect) {
  const FallbackRule* rows = TblFallbackRules();
  for (size_t k = 0; k <= 580; ++k) EXPECT_EQ(rows[k].item, 35 + k) << "row " << k;
  EXPECT_EQ(rows[581].item, 647u);
  for (size_t k = 582; k < kFallbackRuleCount; ++k) EXPECT_EQ(rows[k].item, 679 + (k - 582)) << "row " << k;
  EXPECT_EQ(rows[kFallbackRuleCount].item, 0u);
  EXPECT_EQ(rows[kFallbackRuleCount].handler, nullptr);

  // A row takes effect when the item the walk meets at its position has no
  // model link and the row has a handler.
  std::set<WORD> effective;
  for (size_t k = 0; k < kFallbackRuleCount; ++k) {
    const ItemDef* def = staticItem(FallbackWalkItem(k));
    ASSERT_NE(def, nullptr) << "item " << FallbackWalkItem(k);
    if (rows[k].handler && def->symbol == 0) effective.insert(FallbackWalkItem(k));
  }
  std::set<WORD> expected = {35, 233};
  for (const Effective& e : kEffective) expected.insert(e.item);
  EXPECT_EQ(expected.size(), 37u);
  EXPECT_EQ(effective, expected);
  for (const Effective& e : kEffective) EXPECT_EQ(rows[e.item - 35].def, static_cast<DWORD>(e.def)) << e.item;

  // The seven rows naming 687, 688, 690 and 693-696 keep their handlers, but
  // their positions meet items 616-647: all linked to the model but 647,
  // whose own row has none.
  for (size_t k = 581; k < kFallbackRuleCount; ++k) {
    const WORD met = FallbackWalkItem(k);
    if (rows[k].handler) {
      EXPECT_NE(staticItem(met)->symbol, 0u) << "row " << k << " meets " << met;
    }
  }
  EXPECT_EQ(rows[581].handler, nullptr);
  for (WORD named : {687, 688, 690, 693, 694, 695, 696})
    EXPECT_NE(rows[582 + (named - 679)].handler, nullptr) << named;
}

class FallbackWalk : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    c = buildOnSample("zelt-full.zmd");
    ASSERT_NE(c, nullptr);
  }
  DrvContext* c = nullptr;
};

TEST_F(FallbackWalk, ResetWritesEveryEffectiveDefault) {
  // Take the identity words from the context's record, not the template.
  c->model->m[kMdlMachineCode - 1].n = 110;
  c->model->m[kMdlVersionWord - 1].n = 17;
  for (const Effective& e : kEffective) setRaw(c, e.item, e.def == 0 ? 1 : 0);
  setRaw(c, 140, -7);
  setRaw(c, 35, 109);
  setRaw(c, 233, 16);
  ItemApplyFallbackRules(nullptr, c, kFallbackReset);
  for (const Effective& e : kEffective) EXPECT_EQ(raw(c, e.item), asRead(e.item, e.def)) << "item " << e.item;
  EXPECT_EQ(raw(c, 35), 110);  // rdmMachineID
  EXPECT_EQ(raw(c, 233), 17);  // rdmZELTVer
}

TEST_F(FallbackWalk, MergeKeepsValuesInsideEachRule) {
  struct Case {
    WORD item;
    int32_t in;
    int32_t out;
  };
  const Case cases[] = {
      {140, -50, -50}, {140, 50, 50},   {140, 51, 0},    {140, -51, 0},  // rdmSaturation
      {143, 12, 12},                                                      // rdmColorBalanceB
      {399, 0, 5},     {399, 9, 9},     {402, 1, 1},     {402, 10, 5},   // rdmGammaC, rdmGammaK
      {411, 0, 1},     {411, 1, 1},     {411, 99, 99},   {411, 100, 1},  // rdmSeparationSheetCycle
      {132, 3, 3},     {132, 0, 0},     {132, 4, 1},                     // rdmICMIntent
      {131, 2, 2},     {131, 3, 0},                                      // rdmICMType
      {133, 215, 215}, {133, 37, 37},   {133, 9, 1},                     // rdmColorMatchingMode
      {134, 255, 255}, {134, 16, 16},   {134, 5, 0},                     // rdmColorMode
      {398, 4, 4},     {398, 5, 0},                                      // rdmPassMode
      {130, 1, 0},     {136, 1, 0},     {199, 1, 0},     {228, 1, 0},    // no keyed row
      {214, 3, 8},     {611, 5, 1027},  {145, 0, 2},     {57, 1, 0},     // always
  };
  for (const Case& t : cases) {
    setRaw(c, t.item, t.in);
    ItemApplyFallbackRules(nullptr, c, kFallbackMerge);
    EXPECT_EQ(raw(c, t.item), asRead(t.item, t.out)) << "item " << t.item << " in " << t.in;
  }
}

TEST_F(FallbackWalk, MachineIdIsComparedWithTheContextsRecord) {
  ItemApplyFallbackRules(nullptr, c, kFallbackMerge);
  EXPECT_EQ(raw(c, 35), 109);
  setRaw(c, 35, 50);
  ItemApplyFallbackRules(nullptr, c, kFallbackMerge);
  EXPECT_EQ(raw(c, 35), 109);
  c->model->m[kMdlMachineCode - 1].n = 110;
  ItemApplyFallbackRules(nullptr, c, kFallbackMerge);
  EXPECT_EQ(raw(c, 35), 110);
  ItemApplyFallbackRules(nullptr, c, kFallbackMerge);
  EXPECT_EQ(raw(c, 35), 110);
}

TEST_F(FallbackWalk, ItemsBeyondTheWalkKeepTheirValues) {
  // The rows naming these items would write 1, 1, 1, 5, 0, 0, 0.
  const std::vector<std::pair<WORD, int32_t>> set = {{687, 0}, {688, 0}, {690, 0}, {693, 0},
                                                     {694, 3}, {695, 3}, {696, 3}, {647, 1}};
  for (int mode : {kFallbackMerge, kFallbackReset}) {
    for (auto [id, v] : set) setRaw(c, id, v);
    std::vector<int32_t> beyond;
    for (WORD id = 648; id <= 716; ++id) beyond.push_back(raw(c, id));
    ItemApplyFallbackRules(nullptr, c, mode);
    for (auto [id, v] : set) EXPECT_EQ(raw(c, id), v) << "item " << id << " mode " << mode;
    for (WORD id = 648; id <= 716; ++id) EXPECT_EQ(raw(c, id), beyond[id - 648]) << "item " << id;
  }
}

TEST_F(FallbackWalk, ModelLinkedItemsGoToTheModelCheckNotTheirRow) {
  // rdmDstResolutionW's row would take the public print quality in reset
  // mode; the model lists 300, so the model check keeps it.
  ASSERT_NE(ItemFind(c, 38)->symbol, 0u);
  ASSERT_NE(TblFallbackRules()[38 - 35].handler, nullptr);
  setRaw(c, 14, 1200);
  setRaw(c, 38, 300);
  ItemApplyFallbackRules(nullptr, c, kFallbackReset);
  EXPECT_EQ(raw(c, 38), 300);
  EXPECT_EQ(ItemValidateAndFix(38, 300, c), 1);
  EXPECT_EQ(ItemValidateAndFix(140, 0, c), 2);
}

// The walk passes over positions with neither a rule nor a node; a linked
// item the image describes is still checked and fixed in both modes.
TEST_F(FallbackWalk, DescribedLinkedItemsAreStillFixed) {
  ASSERT_NE(ItemFind(c, 38)->symbol, 0u);
  for (int mode : {kFallbackReset, kFallbackMerge}) {
    setRaw(c, 38, 12345);
    ItemApplyFallbackRules(nullptr, c, mode);
    EXPECT_NE(raw(c, 38), 12345) << mode;
    EXPECT_EQ(ItemCheckValue(38, static_cast<int32_t>(raw(c, 38)), c), 1) << mode;
  }
}

// The positions a walk visits are kept with the described bits they were
// made from: a context on another image, built after the last one was freed
// (perhaps at its address), is walked by its own bits, so an item only the
// new image describes is still checked and fixed. The small image is walked
// first (its context's build walks it).
using FallbackImages = ModelContextTest;
TEST_F(FallbackImages, AnotherImageIsWalkedByItsOwnDescribedItems) {
  auto describedIn = [](DrvContext* ctx) {
    std::vector<bool> bits(648);
    const uint64_t* words = MdlDescribedIds(ctx->image);
    for (WORD id = 35; id <= 647; ++id) bits[id] = words && (words[id >> 6] >> (id & 63)) & 1;
    return bits;
  };
  DrvContext* small = buildOnSample("zelt-small.zmd");
  ASSERT_NE(small, nullptr);
  const std::vector<bool> fewer = describedIn(small);
  ItemApplyFallbackRules(nullptr, small, kFallbackMerge);

  DrvContext* c = buildOnSample("zelt-full.zmd");
  ASSERT_NE(c, nullptr);
  const std::vector<bool> full = describedIn(c);
  // Linked items the full image describes and the small one does not, with a
  // value the full model refuses.
  std::vector<WORD> onlyFull;
  for (WORD id = 35; id <= 647; ++id) {
    const ContextItem* item = ItemFind(c, id);
    if (full[id] && !fewer[id] && item && item->symbol && ItemCheckValue(id, 12345, c) != 1) onlyFull.push_back(id);
  }
  ASSERT_FALSE(onlyFull.empty());
  for (WORD id : onlyFull) setRaw(c, id, 12345);
  ItemApplyFallbackRules(nullptr, c, kFallbackMerge);
  for (WORD id : onlyFull) EXPECT_NE(raw(c, id), 12345) << "item " << id;
}

TEST_F(FallbackWalk, BadInputChangesNothing) {
  setRaw(c, 140, 77);
  ItemApplyFallbackRules(nullptr, nullptr, kFallbackReset);
  ItemApplyFallbackRules(nullptr, c, 0);
  ItemApplyFallbackRules(nullptr, c, 3);
  EXPECT_EQ(raw(c, 140), 77);
}

}  // namespace
