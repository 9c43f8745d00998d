// The model queries on contexts of model texts: nodes, types and defaults,
// printable areas, paper and custom extents, the paper of a size, adjustment
// positions and the font-list copies.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "custom_size_seed.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "model_context.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "settings/units.h"
#include "zplat/host.h"

namespace {

using zelt::test::ModelContextTest;

// Value ids of the generated lists.
constexpr WORD kLandscapeId = 2027;                                            // ORIENTATION 2
// The queries use two kinds of number for one paper. MdlGetPrintableArea takes a value id such as
// 40608, while the paper setting holds the stored code 9 and MdlFindPaperBySize returns that code.
// A test that mixes them up asks about a paper the model does not have.
constexpr WORD kLetterId = 40600, kA3Id = 40607, kA4Id = 40608, kCustomId = 40733;  // PAPER 1, 8, 9, 256
constexpr WORD kDpi600Id = 40804;                                             // RESOLUTION 600
constexpr WORD kSmoothing1Id = 45401;                                         // SMOOTHING 1

// One feature of every kind; the papers carry the printable areas and sizes
// the geometry tests read: A3 has no area, A4 a conditional entry, plain
// entries at 600 dpi and a landscape-only entry at 1200 dpi, Letter an entry
// whose condition names a page (no setting is bound to it), and the custom
// size (stored code 256) a size of its own.
const char kQueriesModel[] = R"(*FileVersion: 9.00
*OpenUI *ZLD_dmOrientation: PickOne
*DefaultZLD_dmOrientation: DMORIENTATION_2
*ZLD_dmOrientation DMORIENTATION_1: "p"
*ZLD_dmOrientation DMORIENTATION_2: "l"
*CloseUI: *ZLD_dmOrientation

*OpenUI *ZLD_rdmExtPrintArea: PickOne
*DefaultZLD_rdmExtPrintArea: RDMEXTPRINTAREA_0
*ZLD_rdmExtPrintArea RDMEXTPRINTAREA_0: ""
*ZLD_rdmExtPrintArea RDMEXTPRINTAREA_1: "e"
*CloseUI: *ZLD_rdmExtPrintArea

*OpenUI *ZLD_dmPaperSize: PickPage
*DefaultZLD_dmPaperSize: RDMOUTPAPERSIZE_9
*ZLD_dmPaperSize RDMOUTPAPERSIZE_8: "a3"
*PageMMValue ZLD_dmPaperSize RDMOUTPAPERSIZE_8: "2970 4200"
*ZLD_dmPaperSize RDMOUTPAPERSIZE_9: "a4"
*PageMMValue ZLD_dmPaperSize RDMOUTPAPERSIZE_9: "2100 2970"
*PageValue ZLD_dmPaperSize RDMOUTPAPERSIZE_9: RDMDSTRESOLUTIONW_600 DMORIENTATION_1 ZLD_rdmExtPrintArea RDMEXTPRINTAREA_1 "47 48 4867 6922 4961 7016"
*PageValue ZLD_dmPaperSize RDMOUTPAPERSIZE_9: RDMDSTRESOLUTIONW_600 DMORIENTATION_1 "99 99 4763 6818 4961 7016"
*PageValue ZLD_dmPaperSize RDMOUTPAPERSIZE_9: RDMDSTRESOLUTIONW_600 DMORIENTATION_2 "98 97 6818 4763 7016 4961"
*PageValue ZLD_dmPaperSize RDMOUTPAPERSIZE_9: RDMDSTRESOLUTIONW_1200 DMORIENTATION_2 "198 190 13635 9525 14031 9921"
*ZLD_dmPaperSize RDMOUTPAPERSIZE_1: "letter"
*PageMMValue ZLD_dmPaperSize RDMOUTPAPERSIZE_1: "2159 2794"
*PageValue ZLD_dmPaperSize RDMOUTPAPERSIZE_1: RDMDSTRESOLUTIONW_600 DMORIENTATION_1 ZLD_IDD_FINISH True "1 2 3 4 5 6"
*PageValue ZLD_dmPaperSize RDMOUTPAPERSIZE_1: RDMDSTRESOLUTIONW_600 DMORIENTATION_1 "99 99 4902 6402 5100 6600"
*ZLD_dmPaperSize RDMOUTPAPERSIZE_256: "custom"
*PageMMValue ZLD_dmPaperSize RDMOUTPAPERSIZE_256: "1000 1500"
*CloseUI: *ZLD_dmPaperSize

*OpenUI *ZLD_rdmDstResolutionW: PickOne
*DefaultZLD_rdmDstResolutionW: RDMDSTRESOLUTIONW_600
*ZLD_rdmDstResolutionW RDMDSTRESOLUTIONW_300: "300"
*ZLD_rdmDstResolutionW RDMDSTRESOLUTIONW_600: "600"
*ZLD_rdmDstResolutionW RDMDSTRESOLUTIONW_1200: "1200"
*CloseUI: *ZLD_rdmDstResolutionW

*OpenUI *ZLD_dmPrintQuality: Identity *ZLD_rdmDstResolutionW
*CloseUI: *ZLD_dmPrintQuality

*OpenUI *ZLD_rdmSmoothing: PickOne|TypeUnknown
*DefaultZLD_rdmSmoothing: RDMSMOOTHING_1
*ZLD_rdmSmoothing RDMSMOOTHING_0: "0"
*ZLD_rdmSmoothing RDMSMOOTHING_1: "1"
*ZLD_rdmSmoothing RDMSMOOTHING_2: "2"
*CloseUI: *ZLD_rdmSmoothing

*OpenUI *ZLD_rdmEmulation: TypeUnknown
*CloseUI: *ZLD_rdmEmulation

*OpenUI *ZLD_rdmHFFuncSelectOrder: PickMany
*ZLD_rdmHFFuncSelectOrder BF_rdmHFFuncSelect_1: "1"
*ZLD_rdmHFFuncSelectOrder BF_rdmHFFuncSelect_2: "2"
*ZLD_rdmHFFuncSelectOrder BF_rdmHFFuncSelect_3: "3"
*CloseUI: *ZLD_rdmHFFuncSelectOrder

*OpenUI *ZLD_rdmFuncSelectDuplex: Boolean
*DefaultZLD_rdmFuncSelectDuplex: True
*CloseUI: *ZLD_rdmFuncSelectDuplex

*OpenUI *ZLD_dmScale: Numeric
*NumericValue: "0 100 25 400 0 0"
*CloseUI: *ZLD_dmScale

*OpenUI *ZLD_rdmUserCode: String
*StringValue: 8 Numeric|Password
*DefaultZLD_rdmUserCode: DMORIENTATION_2
*CloseUI: *ZLD_rdmUserCode
)";

// Goes from what a setting stores to the id of the matching entry in its value list. The cast
// narrows the mapped value to WORD, the width in which value ids are compared here.
WORD valueIdOf(DrvContext* c, WORD item, uint64_t stored) {
  return static_cast<WORD>(ItemMapStoredValue(c, ItemFind(c, item), stored));
}

// The nodes of an option in node-list order.
std::vector<const OptionNode*> nodesOf(DrvContext* c, WORD optionId) {
  // Walks the whole node list instead of asking for a slot, so repeated definitions and variants
  // of one feature all turn up. The pointers refer to the model's own nodes and own nothing.
  std::vector<const OptionNode*> out;
  for (const OptionNode* n = MdlFirstNode(c); n; n = MdlNodeNext(n))
    if (MdlNodeOptionId(n) == optionId) out.push_back(n);
  return out;
}

// What a write marks: an item's value and change state, the work record's
// dirty flag and change flags.
struct Marks {
  uint64_t raw;
  uint64_t state;
  int32_t dirty;
  DWORD changeFlags;
  // The defaulted comparison covers all four fields, so a query that puts the value back but
  // leaves a changed state, the dirty flag or a change flag behind still fails the test.
  bool operator==(const Marks&) const = default;
};
Marks marksOf(DrvContext* c, WORD id) {
  ContextItem* item = ItemFind(c, id);
  // Masking the state keeps only the change bits. Other state bits of the item may differ between
  // two snapshots without counting as a mark.
  return {ItemReadValue(c, item), item->state & kItemStateChangeMask, c->work->dirty, c->work->changeFlags};
}
void clearMarks(DrvContext* c, WORD id) {
  // Clears only the change bits and the two work record fields. The item's value stays, so a test
  // can write its input first and then start from an unmarked context.
  ItemFind(c, id)->state &= ~kItemStateChangeMask;
  c->work->dirty = 0;
  c->work->changeFlags = 0;
}

// ---- Nodes ----------------------------------------------------------------------------

// A feature at each edge of the three slot ranges and one past them.
const char kEdgeModel[] = R"(*FileVersion: 9.00
*OpenUI *ZLD_rdmPBindNotCutNotCutFore7: Boolean
*CloseUI: *ZLD_rdmPBindNotCutNotCutFore7
*OpenUI *ZLD_rdmJobBinder: Boolean
*CloseUI: *ZLD_rdmJobBinder
*OpenUI *ZLD_wdmMedia16NameCharSet: Boolean
*CloseUI: *ZLD_wdmMedia16NameCharSet
*OpenUI *ZLD_IDC_BASIC_BMP_PRINTER: Boolean
*CloseUI: *ZLD_IDC_BASIC_BMP_PRINTER
*OpenUI *ZLD_rdmServerLogCode: Boolean
*CloseUI: *ZLD_rdmServerLogCode
*OpenUI *ZLD_rdmLockDstResolutionBoth: Boolean
*CloseUI: *ZLD_rdmLockDstResolutionBoth
)";

TEST_F(ModelContextTest, OptionSlotsAnswerEachRangeAndWalkBeyond) {
  DrvContext* c = buildOn(kEdgeModel);
  ASSERT_NE(c, nullptr);
  // 716 is the last id of the low range, 724 the first of the middle range
  // with a symbol (717-723 have none), 1585 its last; 1586 is in no range.
  for (WORD id : {716, 724, 1585, 1586, 10001, 10434}) {
    const OptionNode* n = MdlFindOptionSlot(id, c);
    ASSERT_NE(n, nullptr) << id;
    EXPECT_EQ(MdlNodeOptionId(n), id);
    // For a feature with a single definition and no rules, the judged lookup has nothing to reject
    // and must give the same node as the plain slot lookup.
    EXPECT_EQ(MdlFindOptionNode(id, c), n) << id;
  }
  // The two ids lie on either side of the border between the low and middle tables. Different
  // nodes show that neither range is indexed with the other's base.
  EXPECT_NE(MdlFindOptionSlot(716, c), MdlFindOptionSlot(724, c));
  // These ids miss for different reasons: 0 lies below the low range, 717 is inside the middle
  // range but has no feature, 1587 is past that range and not in the node list, and 10000 and
  // 10435 lie just outside the high range.
  for (WORD id : {0, 1, 717, 1587, 10000, 10435, 65535}) EXPECT_EQ(MdlFindOptionSlot(id, c), nullptr) << id;

  // Ids inside the ranges come from the slot table alone; 1586 from a walk
  // of the node list. Emptying the slots shows which is which.
  ImgPutU64(c->image, kHdrSlotsLow + 8 * (716 - 1), 0);
  // A slot is 8 bytes wide and is indexed by the id minus the first id of its range. The middle
  // range starts at 717, so 724 has index 7 and byte offset 56; 10001 opens the high range and has
  // offset 0.
  ImgPutU64(c->image, kHdrSlotsMid + 8 * (724 - 717), 0);
  ImgPutU64(c->image, kHdrSlotsHigh + 8 * (10001 - 10001), 0);
  EXPECT_EQ(MdlFindOptionSlot(716, c), nullptr);
  EXPECT_EQ(MdlFindOptionSlot(724, c), nullptr);
  EXPECT_EQ(MdlFindOptionSlot(10001, c), nullptr);
  // The slot of 10434 was not emptied, so it still answers, which shows that clearing one slot
  // leaves its neighbours in the table alone.
  EXPECT_NE(MdlFindOptionSlot(10434, c), nullptr);
  EXPECT_NE(MdlFindOptionSlot(1586, c), nullptr);
}

TEST_F(ModelContextTest, ContextWithoutImageDescribesNothing) {
  DrvContext* c = buildOn(kEdgeModel, 0x0304);  // mode 4: no DEVMODE, no image
  ASSERT_NE(c, nullptr);
  // Everything below depends on the image being absent. If this mode ever built one, the zeros
  // that follow would be about missing features, not about a missing image.
  ASSERT_EQ(c->image, nullptr);
  for (WORD id : {7, 8, 340, 716, 724, 1586, 10001}) {
    EXPECT_EQ(MdlFindOptionSlot(id, c), nullptr) << id;
    EXPECT_EQ(MdlFindOptionNode(id, c), nullptr) << id;
    EXPECT_EQ(MdlGetOptionType(id, c), 0) << id;
    EXPECT_EQ(MdlGetDefaultValue(id, c), 0u) << id;
    // A feature that is not described counts as -1, which callers can tell from the 0 of a
    // described feature that has no values, such as a Boolean.
    EXPECT_EQ(MdlCountValues(id, c), -1) << id;
    // The odd starting value shows whether the query writes the index. On a miss it must leave the
    // caller's variable alone, so callers have to initialise it themselves.
    WORD index = 0xBEEF;
    EXPECT_EQ(MdlGetValueList(id, c, &index), nullptr) << id;
    EXPECT_EQ(index, 0xBEEF);
  }
  EXPECT_EQ(MdlFirstNode(c), nullptr);
  EXPECT_EQ(MdlFindNodeByKey(12, c), nullptr);
  // The size starts at -1 so the check at the end can show that none of the failing paper queries
  // wrote its width.
  SIZE s{-1, -1};
  RECT r{};
  EXPECT_EQ(MdlGetPaperExtent(c, &s, 0), 0);
  EXPECT_EQ(MdlGetPaperSizeExtent(c, &s), 0);
  EXPECT_EQ(MdlGetPrintableArea(c, &r, &s, kA4Id), 0);
  EXPECT_EQ(MdlFindPaperBySize(c, 2100, 2970, 1), 0);
  EXPECT_EQ(s.cx, -1);
}

TEST_F(ModelContextTest, FindNodeByKeyTakesTheFirstDefinition) {
  DrvContext* c = buildOn(kQueriesModel);
  ASSERT_NE(c, nullptr);
  const OptionNode* paper = MdlFindOptionSlot(8, c);
  ASSERT_NE(paper, nullptr);
  // The key stored in a node must lead back to that same node through both lookup functions, which
  // take a feature key and not an option id.
  EXPECT_EQ(MdlFindNodeByKey(MdlNodeFeatureKey(paper), c), paper);
  EXPECT_EQ(MdlFindNodeByKey2(MdlNodeFeatureKey(paper), c), paper);
  // dmPrintQuality is an Identity of rdmDstResolutionW: it has a key of its own.
  const OptionNode* quality = MdlFindOptionSlot(14, c);
  ASSERT_NE(quality, nullptr);
  EXPECT_EQ(MdlFindNodeByKey(MdlNodeFeatureKey(quality), c), quality);
  // The Identity feature borrows the values of option 38 but not its key. If the keys were equal,
  // a lookup by key would give whichever of the two nodes came first.
  EXPECT_NE(MdlNodeFeatureKey(quality), MdlNodeFeatureKey(MdlFindOptionSlot(38, c)));
  EXPECT_EQ(MdlFindNodeByKey(0x7FF0, c), nullptr);
}

// rdmPaperFreeSizeWidth (340) has three plain definitions and a variant;
// every definition of a feature gets the feature's rules (exclusion judge:
// free-size input 1; state judge: input 2), so the test hands the variant
// and the two plain definitions outside the slot the rules of dmScale
// (exclusion judge: input not 1; no state judge). The image puts the
// variant first in the node list.
const char kFreeSizeModel[] = R"(*FileVersion: 9.00
*OpenUI *ZLD_rdmPaperFreeSizeWidth: Numeric
*NumericValue: "0 1000 10 2000 0 0"
*CloseUI: *ZLD_rdmPaperFreeSizeWidth
*OpenUI *ZLD_rdmPaperFreeSizeWidth 1: Numeric
*CloseUI: *ZLD_rdmPaperFreeSizeWidth
*OpenUI *ZLD_rdmPaperFreeSizeWidth: Numeric
*CloseUI: *ZLD_rdmPaperFreeSizeWidth
*OpenUI *ZLD_rdmPaperFreeSizeWidth: Numeric
*CloseUI: *ZLD_rdmPaperFreeSizeWidth
*OpenUI *ZLD_rdmPaperFreeSizeLength: Numeric
*NumericValue: "0 1000 10 2000 0 0"
*CloseUI: *ZLD_rdmPaperFreeSizeLength
*OpenUI *ZLD_dmScale: Numeric
*NumericValue: "0 100 25 400 0 0"
*CloseUI: *ZLD_dmScale
*Judge 1=FreeInput: ZLD_wdmInputFreeSizeType == 1
*Judge 2=FreeInputTwo: ZLD_wdmInputFreeSizeType == 2
*Judge 3=NotFreeInput: ZLD_wdmInputFreeSizeType != 1
*Exclusive: {
 { ZLD_rdmPaperFreeSizeWidth FreeInput FreeInputTwo NULL NULL NULL NULL NULL }
 { ZLD_rdmPaperFreeSizeLength FreeInput NULL NULL NULL NULL NULL NULL }
 { ZLD_dmScale NotFreeInput NULL NULL NULL NULL NULL NULL }
}
)";

// Sorts the definitions of option 340 into the slot's node, the variant and the other plain ones,
// then gives all but the slot's node different rules. That makes the judges reject the slot's node
// and the others under different inputs, so a test can tell which definition the search chose.
class FreeSizeNodes : public ModelContextTest {
 protected:
  void SetUp() override {
    // The override hides the base version, so it has to be called explicitly. A fatal assertion in
    // SetUp makes the test framework skip the test body, so the tests can use these pointers
    // without checking them again.
    ModelContextTest::SetUp();
    c = buildOn(kFreeSizeModel);
    ASSERT_NE(c, nullptr);
    slot = MdlFindOptionSlot(340, c);
    ASSERT_NE(slot, nullptr);
    std::vector<const OptionNode*> others;
    for (const OptionNode* n : nodesOf(c, 340)) {
      // The variant test comes before the comparison with the slot, so a variant can never end up
      // among the plain definitions and be mistaken for a valid answer.
      if (MdlNodeVariant(n))
        variant = n;
      else if (n != slot)
        others.push_back(n);
      // The variant must come before the definition the walk should find.
      if (n == slot) {
        ASSERT_NE(variant, nullptr);
      }
    }
    ASSERT_NE(variant, nullptr);
    ASSERT_EQ(others.size(), 2u);
    // List order matters here: the first plain definition outside the slot is the one a search
    // should reach once the slot's node is rejected.
    firstOther = others[0];
    const RuleNode* scaleRules = MdlNodeRules(MdlFindOptionSlot(11, c));
    ASSERT_NE(scaleRules, nullptr);
    // If both features shared one rule node, the replacement below would change nothing and the
    // cases could no longer separate the slot from the other definitions.
    ASSERT_NE(MdlNodeRules(slot), scaleRules);
    // Overwrites the 64-bit rule pointer at byte 16 of each node, so these three share one rule
    // node while the slot's node keeps its own. With input 1 the slot is then excluded and the
    // others pass; with input 0 or 2 the exclusion judge rejects the others instead.
    for (const OptionNode* n : {variant, others[0], others[1]})
      ImgPutU64(const_cast<OptionNode*>(n), 16, reinterpret_cast<uint64_t>(scaleRules));
  }
  DrvContext* c = nullptr;
  const OptionNode *slot = nullptr, *variant = nullptr, *firstOther = nullptr;
};

TEST_F(FreeSizeNodes, JudgesPickTheFirstPlainDefinitionThatPasses) {
  enum Which { kSlot, kFirstOther, kNone };
  struct Case {
    uint64_t input;  // wdmInputFreeSizeType
    // Bit 1 asks for the exclusion judge and bit 2 for the state judge; 3 asks for both, and a
    // node must pass each judge that is asked. With input 2 and flags 3, the slot's node passes
    // the first (2 is not 1) but fails the second, and the others fail the first, so nothing is
    // left.
    unsigned flags;
    Which expect;
  } cases[] = {
      {1, 0, kSlot},   // no judge asked
      {0, 1, kSlot},   // the slot's exclusion judge gives 0
      {1, 1, kFirstOther}, // the slot is excluded, the variant skipped
      {2, 1, kSlot},
      {2, 2, kFirstOther}, // state judge
      {1, 2, kSlot},
      {2, 3, kNone},   // the slot fails the state judge, the others the exclusion judge
      {0, 3, kSlot},
  };
  for (const Case& k : cases) {
    ItemSetRaw(c, 1048, k.input);
    const OptionNode* want = k.expect == kSlot ? slot : k.expect == kFirstOther ? firstOther : nullptr;
    EXPECT_EQ(MdlFindOptionNodeByJudges(340, c, k.flags), want) << "input " << k.input << " flags " << k.flags;
  }
  // Option 12 is not in this model, so there is no definition to judge and the answer is null
  // whatever the flags ask for.
  EXPECT_EQ(MdlFindOptionNodeByJudges(12, c, 3), nullptr);  // no node
}

TEST_F(FreeSizeNodes, FreeSizeNodeJudgedWithInputOneLeavesNoMark) {
  // The value 1 is left out on purpose. With it the real setting would exclude the slot's node
  // anyway, and the test could not show that the lookup supplies its own input.
  for (uint64_t input : {0u, 2u, 7u}) {
    ItemSetRaw(c, 1048, input);
    clearMarks(c, 1048);
    const Marks before = marksOf(c, 1048);
    // Judged as free-size input, whatever the setting says: the slot is
    // excluded.
    EXPECT_EQ(MdlFindOptionNode(340, c), firstOther) << input;
    // The lookup judges as if the input were 1, so it has to put the old value back and undo the
    // marks of that change. Comparing with the earlier snapshot covers both.
    EXPECT_EQ(marksOf(c, 1048), before) << input;
    // Every definition of 341 is excluded for free-size input.
    EXPECT_EQ(MdlFindOptionNode(341, c), nullptr) << input;
    // The same option judged with the setting's real value gives the slot's node, since 0, 2 and 7
    // are all different from 1. Only MdlFindOptionNode substitutes the input.
    EXPECT_EQ(MdlFindOptionNodeByJudges(341, c, 1), MdlFindOptionSlot(341, c)) << input;
    EXPECT_EQ(marksOf(c, 1048), before) << input;
    // A marked state survives too: the restore puts back what was there.
    ItemFind(c, 1048)->state |= kItemStateChanged;
    c->work->dirty = 1;
    c->work->changeFlags = 0x00230005;
    // With nonzero marks in place, a restore that simply cleared the flags would pass the earlier
    // comparison but fail this one.
    const Marks marked = marksOf(c, 1048);
    MdlFindOptionNode(340, c);
    EXPECT_EQ(marksOf(c, 1048), marked) << input;
  }
}

// ---- Types, defaults, value lists -----------------------------------------------------

TEST_F(ModelContextTest, TypesDefaultsAndValueLists) {
  DrvContext* c = buildOn(kQueriesModel);
  ASSERT_NE(c, nullptr);
  // The expected default depends on the kind of feature. Lists and the String row give a value id,
  // the Boolean gives 1 for True, and the Numeric gives the second number of its NumericValue
  // line, 100.
  struct Case {
    WORD id;
    WORD raw;
    DWORD def;
    int32_t count;
    bool indexWritten;
  } cases[] = {
      {7, 0x0001, kLandscapeId, 2, true},    // PickOne, default at index 1
      {8, 0x0101, kA4Id, 4, true},           // PickPage
      {38, 0x0001, kDpi600Id, 3, true},
      {14, 0x1001, kDpi600Id, 3, true},      // Identity of 38: its list and default
      {182, 0x2001, kSmoothing1Id, 3, true}, // PickOne|TypeUnknown
      {201, 0x2000, 0, 0, false},            // TypeUnknown alone: no values
      {103, 0x0002, 0, 3, false},            // PickMany: no default, no index
      {58, 0x0004, 1, 0, false},             // Boolean True
      {11, 0x0008, 100, 0, false},           // Numeric
      {203, 0x0010, kLandscapeId, 0, false}, // String
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    EXPECT_EQ(MdlGetOptionTypeRaw(k.id, c), k.raw);
    // The mask 0xCFFF drops the bits 0x1000 and 0x2000. The Identity type 0x1001 and the type
    // 0x2001 both become 0x0001, so callers handle them as ordinary lists, and a type of 0x2000
    // alone becomes 0.
    EXPECT_EQ(MdlGetOptionType(k.id, c), k.raw & 0xCFFF);
    // This form keeps the low byte only, so it loses the page bit as well: 0x0101 becomes 0x0001,
    // and a PickPage feature looks like a PickOne.
    EXPECT_EQ(GrMdlGetOptionType(k.id, c), k.raw & 0xFF);
    EXPECT_EQ(MdlGetDefaultValue(k.id, c), k.def);
    // The default can also be read from the image without a context, and both ways must agree,
    // including for the Identity feature, whose default comes from the feature it refers to.
    EXPECT_EQ(MdlHeaderDefaultValue(k.id, c->image), k.def);
    EXPECT_EQ(MdlCountValues(k.id, c), k.count);
    WORD index = 0xBEEF;
    const BYTE* list = MdlGetValueList(k.id, c, &index);
    EXPECT_EQ(list, MdlNodeValues(MdlFindOptionNode(k.id, c)));
    // Callers that want only the list may pass null for the index.
    EXPECT_EQ(MdlGetValueList(k.id, c, nullptr), list);
    // In each row that writes an index, the default is the second entry of its list, hence index
    // 1. For the papers the model order is 8, 9, 1, 256, and the default is code 9. The other rows
    // must leave 0xBEEF in place.
    EXPECT_EQ(index, k.indexWritten ? 1 : 0xBEEF);
    if (k.count > 0) {
      EXPECT_EQ(MdlCountList(list), k.count);
    }
  }
  // The default of a list is a value id of its own list.
  EXPECT_EQ(MdlGetDefaultValue(182, c), valueIdOf(c, 182, 1));
  // Not described.
  WORD index = 0xBEEF;
  EXPECT_EQ(MdlGetOptionTypeRaw(12, c), 0);
  EXPECT_EQ(MdlGetDefaultValue(12, c), 0u);
  EXPECT_EQ(MdlHeaderDefaultValue(12, c->image), 0u);
  // Without an image the header query gives 0 even for an option that this model describes.
  EXPECT_EQ(MdlHeaderDefaultValue(8, nullptr), 0u);
  EXPECT_EQ(MdlCountValues(12, c), -1);
  EXPECT_EQ(MdlGetValueList(12, c, &index), nullptr);
  EXPECT_EQ(index, 0xBEEF);
  // Counting a null list gives 0, so the -1 of MdlCountValues comes from the missing node and not
  // from the empty list.
  EXPECT_EQ(MdlCountList(nullptr), 0);
}

// ---- Printable area -----------------------------------------------------------------------

TEST_F(ModelContextTest, PrintableAreaMatchesResolutionOrientationAndCondition) {
  DrvContext* c = buildOn(kQueriesModel);
  ASSERT_NE(c, nullptr);
  // ZLD_IDD_FINISH is a page: no setting is bound to it.
  const OptionNode* paper = MdlFindOptionSlot(8, c);
  ASSERT_NE(paper, nullptr);
  // A model entry holds left, top, width, height and then the paper's width and height, while the
  // query gives right and bottom edges: "47 48 4867 6922 4961 7016" becomes 47, 48, 4914, 6970 on
  // 4961 x 7016. When only an entry for the other orientation exists, each pair is exchanged, so
  // "198 190 13635 9525 14031 9921" gives left 190, top 198, right 9715 and bottom 13833.
  struct Case {
    const char* what;
    WORD paper;
    uint64_t dpi, orientation, extArea;
    int found;
    RECT rect;
    SIZE size;
  } cases[] = {
      {"conditional entry holds", kA4Id, 600, 1, 1, 1, {47, 48, 47 + 4867, 48 + 6922}, {4961, 7016}},
      {"conditional entry fails", kA4Id, 600, 1, 0, 1, {99, 99, 99 + 4763, 99 + 6818}, {4961, 7016}},
      {"landscape entry", kA4Id, 600, 2, 0, 1, {98, 97, 98 + 6818, 97 + 4763}, {7016, 4961}},
      {"landscape entry turned", kA4Id, 1200, 1, 0, 1, {190, 198, 190 + 9525, 198 + 13635}, {9921, 14031}},
      {"landscape entry as is", kA4Id, 1200, 2, 0, 1, {198, 190, 198 + 13635, 190 + 9525}, {14031, 9921}},
      {"no entry at 300 dpi", kA4Id, 300, 1, 0, 0, {}, {}},
      {"unbound condition", kLetterId, 600, 1, 1, 1, {99, 99, 99 + 4902, 99 + 6402}, {5100, 6600}},
      {"portrait entry turned", kLetterId, 600, 2, 0, 1, {99, 99, 99 + 6402, 99 + 4902}, {6600, 5100}},
      {"paper without areas", kA3Id, 600, 1, 0, 0, {}, {}},
      {"paper not in the model", 40601, 600, 1, 0, 0, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Three settings choose the entry: resolution, orientation and the one used in the condition.
    // The conditional entry stands before the plain one in the model, so the plain one answers
    // only when the condition fails.
    ItemSetRaw(c, 38, k.dpi);
    ItemSetRaw(c, 7, k.orientation);
    ItemSetRaw(c, 173, k.extArea);
    RECT r{-1, -1, -1, -1};
    SIZE s{-1, -1};
    ASSERT_EQ(MdlGetPrintableArea(c, &r, &s, k.paper), k.found);
    // Nothing is claimed about the rectangle or the size when no entry matches, so callers should
    // use them only after a result of 1.
    if (!k.found) continue;
    EXPECT_EQ(r.left, k.rect.left);
    EXPECT_EQ(r.top, k.rect.top);
    EXPECT_EQ(r.right, k.rect.right);
    EXPECT_EQ(r.bottom, k.rect.bottom);
    EXPECT_EQ(s.cx, k.size.cx);
    EXPECT_EQ(s.cy, k.size.cy);
  }
}

TEST_F(ModelContextTest, PrintableAreaConditionOnUnboundFeatureIsFalse) {
  DrvContext* c = buildOn(kQueriesModel);
  ASSERT_NE(c, nullptr);
  // The Letter entry's condition names the finisher page, which no setting
  // shows: it never holds, so the plain entry after it answers.
  const BYTE* letter = nullptr;
  for (const BYTE* v = MdlNodeValues(MdlFindOptionSlot(8, c)); v; v = MdlValueNext(v))
    if (MdlValueId(v) == kLetterId) letter = v;
  ASSERT_NE(letter, nullptr);
  // Byte 32 of a value holds the pointer to its first printable-area entry, which for Letter is
  // the one with the condition.
  const BYTE* conditional = ImgPtr(letter, 32);
  ASSERT_NE(conditional, nullptr);
  // Byte 12 of an entry holds the feature key of its condition. The assertions check that there is
  // a condition and that no setting answers to its key, since otherwise the rest would test
  // something else.
  const WORD key = ImgU16(conditional, 12);
  ASSERT_NE(key, 0);
  ASSERT_EQ(ItemFindByControl(c, key), nullptr);
  // At 600 dpi and portrait both Letter entries fit, so only the condition decides between them. A
  // left edge of 99 instead of 1 shows that the plain entry answered.
  ItemSetRaw(c, 38, 600);
  ItemSetRaw(c, 7, 1);
  RECT r{};
  SIZE s{};
  ASSERT_EQ(MdlGetPrintableArea(c, &r, &s, kLetterId), 1);
  EXPECT_EQ(r.left, 99);
  EXPECT_EQ(s.cx, 5100);
  // Without the plain entry nothing answers.
  ImgPutU64(const_cast<BYTE*>(conditional), 0, 0);
  EXPECT_EQ(MdlGetPrintableArea(c, &r, &s, kLetterId), 0);
  // The turned orientation must fail too: using an entry for the other orientation does not get
  // around its condition.
  ItemSetRaw(c, 7, 2);
  EXPECT_EQ(MdlGetPrintableArea(c, &r, &s, kLetterId), 0);
}

// ---- Paper extents ---------------------------------------------------------------------

TEST_F(ModelContextTest, PaperExtentsOfModelPapers) {
  DrvContext* c = buildOn(kQueriesModel);
  ASSERT_NE(c, nullptr);
  // Sizes are in tenths of a millimetre, so 2100 x 2970 is A4. Option 0 asks for the current paper
  // and 46 for the paper held by that setting; the two settings differ in the first four rows, so
  // reading the wrong one gives a wrong size. Landscape exchanges width and height.
  struct Case {
    const char* what;
    uint64_t paper, out, orientation;
    WORD option;
    int found;
    SIZE size;
  } cases[] = {
      {"current paper", 9, 8, 1, 0, 1, {2100, 2970}},
      {"current paper landscape", 9, 8, 2, 0, 1, {2970, 2100}},
      {"output paper by option", 9, 8, 1, 46, 1, {2970, 4200}},
      {"output paper by option landscape", 9, 8, 2, 46, 1, {4200, 2970}},
      {"paper not in the model", 11, 11, 1, 0, 0, {}},
      {"option paper not in the model", 9, 11, 1, 46, 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ItemSetRaw(c, 8, k.paper);
    ItemSetRaw(c, 46, k.out);
    ItemSetRaw(c, 7, k.orientation);
    SIZE s{-1, -1};
    ASSERT_EQ(MdlGetPaperExtent(c, &s, k.option), k.found);
    if (!k.found) continue;
    EXPECT_EQ(s.cx, k.size.cx);
    EXPECT_EQ(s.cy, k.size.cy);
    // MdlGetPaperSizeExtent takes no option and works on the current paper, so it can be compared
    // only with the rows that use option 0.
    if (!k.option) {
      SIZE t{-1, -1};
      EXPECT_EQ(MdlGetPaperSizeExtent(c, &t), 1);
      EXPECT_EQ(t.cx, k.size.cx);
      EXPECT_EQ(t.cy, k.size.cy);
    }
  }
}

TEST_F(ModelContextTest, PaperSizeAndOutputExtentsRouteCustomCodes) {
  DrvContext* c = buildOn(kQueriesModel);
  ASSERT_NE(c, nullptr);
  // Seeds are in dots at 1200 to the inch and extents in tenths of a millimetre: 2400 dots are 2
  // inches, or 508. Slot index 0 has code 384, index 1 has 385, and so on.
  zelt::test::SeedCustomSize(c, 0, 2400, 3600, 0);  // 384: 508 x 762
  zelt::test::SeedCustomSize(c, 1, 4800, 6000, 0);  // 385: 1016 x 1270
  ItemSetRaw(c, 7, 1);
  // Item 85 at 0 together with the cleared DM_PAPERSIZE bit makes a custom current paper take its
  // size from the width and length items. With either one set, a stored slot could answer instead.
  ItemSetRaw(c, 85, 0);
  ItemSetRaw(c, 6, ItemGetRaw(c, 6, nullptr) & ~uint64_t(DM_PAPERSIZE));
  // 1234 x 2345 matches no paper and no seeded slot, so a result with these numbers can only have
  // come from these two items.
  ItemSetRaw(c, 10, 1234);  // dmPaperWidth
  ItemSetRaw(c, 9, 2345);   // dmPaperLength
  struct Case {
    const char* what;
    uint64_t paper, out;
    bool output;
    SIZE size;
  } cases[] = {
      {"custom code: the DEVMODE's own size", 256, 9, false, {1234, 2345}},
      {"model paper", 9, 9, false, {2100, 2970}},
      {"output same as source", 256, 1024, true, {1234, 2345}},
      {"output same as source, model paper", 8, 1024, true, {2970, 4200}},
      {"output custom code: its slot", 9, 385, true, {1016, 1270}},
      {"output model paper", 9, 8, true, {2970, 4200}},
      {"output model paper over a custom current", 256, 1, true, {2159, 2794}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ItemSetRaw(c, 8, k.paper);
    ItemSetRaw(c, 46, k.out);
    SIZE s{-1, -1};
    // One table drives both queries. The output query follows the output setting unless that holds
    // 1024, in which case it answers for the current paper, custom or not.
    ASSERT_EQ(k.output ? MdlGetOutputPaperExtent(c, &s) : MdlGetPaperSizeExtent(c, &s), 1);
    EXPECT_EQ(s.cx, k.size.cx);
    EXPECT_EQ(s.cy, k.size.cy);
    // An output extent can concern a paper other than the current one, yet the current paper
    // setting must hold the same value after the query.
    EXPECT_EQ(ItemGetRaw(c, 8, nullptr), k.paper);
  }
  // A custom code the public DEVMODE names: its slot.
  ItemSetRaw(c, 6, ItemGetRaw(c, 6, nullptr) | DM_PAPERSIZE);
  // With the bit set, code 384 now gives the seeded 508 x 762, where the same width and length
  // items gave 1234 x 2345 for code 256 above.
  ItemSetRaw(c, 8, 384);
  SIZE s{};
  ASSERT_EQ(MdlGetPaperSizeExtent(c, &s), 1);
  EXPECT_EQ(s.cx, 508);
  EXPECT_EQ(s.cy, 762);
  // A paper the model does not describe.
  ItemSetRaw(c, 8, 9);
  ItemSetRaw(c, 46, 11);
  EXPECT_EQ(MdlGetOutputPaperExtent(c, &s), 0);
}

TEST_F(ModelContextTest, OutputExtentOfAModelPaperLeavesNoMark) {
  DrvContext* c = buildOn(kQueriesModel);
  ASSERT_NE(c, nullptr);
  ItemSetRaw(c, 7, 1);
  ItemSetRaw(c, 8, 9);
  ItemSetRaw(c, 46, 8);
  // Running it unmarked catches a query that leaves marks behind, and running it marked catches
  // one that clears marks which were there before.
  for (bool marked : {false, true}) {
    clearMarks(c, 8);
    if (marked) {
      ItemFind(c, 8)->state |= kItemStateChanged;
      c->work->dirty = 1;
      c->work->changeFlags = 0x00100008;
    }
    const Marks before = marksOf(c, 8);
    SIZE s{};
    ASSERT_EQ(MdlGetOutputPaperExtent(c, &s), 1);
    EXPECT_EQ(s.cx, 2970);
    EXPECT_EQ(s.cy, 4200);
    EXPECT_EQ(marksOf(c, 8), before) << marked;
  }
}

TEST_F(ModelContextTest, PaperQueriesNeedTheSettingBoundToThePaperFeature) {
  DrvContext* c = buildOn(kQueriesModel);
  ASSERT_NE(c, nullptr);
  ItemSetRaw(c, 7, 1);
  ItemSetRaw(c, 8, 9);
  ItemSetRaw(c, 46, 8);
  // The paper node names a feature no setting is bound to.
  auto* paper = const_cast<OptionNode*>(MdlFindOptionSlot(8, c));
  ASSERT_NE(paper, nullptr);
  ASSERT_EQ(ItemFindByControl(c, 0x7FF0), nullptr);
  // Byte 32 of a node holds its feature key. After this write the slot still finds the paper node,
  // but no setting can be found from its key, so queries that need the current paper cannot read
  // it.
  ImgPutU16(paper, 32, 0x7FF0);
  SIZE s{-1, -1};
  EXPECT_EQ(MdlGetPaperExtent(c, &s, 0), 0);
  EXPECT_EQ(MdlGetPaperSizeExtent(c, &s), 0);
  // This fails even though the output paper, code 8, is in the model and its own setting is
  // intact, so the output query also depends on the setting of the paper feature.
  EXPECT_EQ(MdlGetOutputPaperExtent(c, &s), 0);
  EXPECT_EQ(MdlFindPaperBySize(c, 2100, 2970, 1), 0);
  EXPECT_EQ(s.cx, -1);
  EXPECT_EQ(ItemGetRaw(c, 8, nullptr), 9u);
  // A named option still has its setting.
  EXPECT_EQ(MdlGetPaperExtent(c, &s, 46), 1);
  EXPECT_EQ(s.cx, 2970);

  // No paper node at all.
  c = buildOn(kEdgeModel);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(MdlGetPaperExtent(c, &s, 0), 0);
  // Naming an option does not help without a paper node, because the sizes are stored in that
  // node's values.
  EXPECT_EQ(MdlGetPaperExtent(c, &s, 46), 0);
  EXPECT_EQ(MdlGetPaperSizeExtent(c, &s), 0);
  EXPECT_EQ(MdlFindPaperBySize(c, 2100, 2970, 1), 0);
  RECT r{};
  EXPECT_EQ(MdlGetPrintableArea(c, &r, &s, kA4Id), 0);
}

// ---- Custom extents ------------------------------------------------------------------------

class CustomExtents : public ModelContextTest {
 protected:
  // Prepares one distinct size for each possible source: four slots, the cached slot 448 and the
  // width and length items. The resulting numbers tell a test which source answered.
  void SetUp() override {
    ModelContextTest::SetUp();
    c = buildOn(kQueriesModel);
    ASSERT_NE(c, nullptr);
    zelt::test::SeedCustomSize(c, 0, 2400, 3600, 0);   // 384: 508 x 762
    zelt::test::SeedCustomSize(c, 1, 4800, 6000, 0);   // 385: 1016 x 1270
    zelt::test::SeedCustomSize(c, 2, 1201, 2401, 0);   // 386: rounded up, 255 x 509
    zelt::test::SeedCustomSize(c, 3, 3600, 2400, 0);   // 387: 762 x 508
    ItemSetRaw(c, 344, 6000);  // 448 is cached from rdmPrintFreeSizeWidth
    ItemSetRaw(c, 345, 7200);  //   and Length: 1270 x 1524
    ItemSetRaw(c, 10, 1234);  // dmPaperWidth
    ItemSetRaw(c, 9, 2345);   // dmPaperLength
  }
  // Public dmFields with or without DM_PAPERSIZE.
  void paperField(bool on) {
    const uint64_t fields = ItemGetRaw(c, 6, nullptr);
    // Changes only the DM_PAPERSIZE bit and keeps the other field bits, so switching between cases
    // does not alter what else the DEVMODE declares.
    ItemSetRaw(c, 6, on ? fields | DM_PAPERSIZE : fields & ~uint64_t(DM_PAPERSIZE));
  }
  DrvContext* c = nullptr;
};

TEST_F(CustomExtents, CurrentCustomExtentInItsThreeCases) {
  enum Fn { kMdl, kExc, kGr };
  // The size has three possible sources. With DM_PAPERSIZE set and a slot code as the paper, the
  // slot is loaded; otherwise, with freeShortOver at 1, the cached slot answers; otherwise the
  // DEVMODE's own width and length do. In landscape the slot sizes are exchanged, but the DEVMODE
  // size is exchanged only by MdlGetCustomPaperExtent and stays 1234 x 2345 in the other two
  // functions.
  struct Case {
    const char* what;
    Fn fn;
    bool paperField;
    uint64_t dmPaper, freeShortOver, orientation;
    int code;
    SIZE size;
  } cases[] = {
      {"slot loaded", kMdl, true, 384, 0, 1, 384, {508, 762}},
      {"slot loaded, landscape", kMdl, true, 384, 0, 2, 384, {762, 508}},
      {"slot loaded, landscape (exclusion)", kExc, true, 384, 0, 2, 384, {762, 508}},
      {"DEVMODE 256 is not loaded", kMdl, true, 256, 0, 1, 384, {1234, 2345}},
      {"cached slot", kMdl, false, 385, 1, 1, 385, {1016, 1270}},
      {"cached slot, landscape", kMdl, false, 385, 1, 2, 385, {1270, 1016}},
      {"cached slot, landscape (rendering)", kGr, false, 385, 1, 2, 385, {1270, 1016}},
      {"DEVMODE size", kMdl, false, 384, 0, 1, 384, {1234, 2345}},
      {"DEVMODE size, landscape", kMdl, false, 384, 0, 2, 384, {2345, 1234}},
      {"DEVMODE size, landscape (exclusion)", kExc, false, 384, 0, 2, 384, {1234, 2345}},
      {"DEVMODE size, landscape (rendering)", kGr, false, 384, 0, 2, 384, {1234, 2345}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    paperField(k.paperField);
    ItemSetRaw(c, 8, k.dmPaper);
    ItemSetRaw(c, 85, k.freeShortOver);
    ItemSetRaw(c, 7, k.orientation);
    // Loading a slot writes these two items, so they are cleared before each case to stop a size
    // loaded by an earlier row from passing for a fresh one.
    ItemSetRaw(c, 936, 0);
    ItemSetRaw(c, 937, 0);
    SIZE s{-1, -1};
    // The last argument is 1 for the current paper, which follows the page orientation. The output
    // test passes 0, and there the orientation has no effect.
    const int r = k.fn == kMdl   ? MdlGetCustomPaperExtent(c, &s, k.code, 1)
                  : k.fn == kExc ? ExcGetPaperExtent(c, &s, k.code, 1)
                                 : GrGetCustomPaperExtent(c, &s, k.code, 1);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(s.cx, k.size.cx);
    EXPECT_EQ(s.cy, k.size.cy);
  }
  // The first case loads the slot into the free-size items.
  paperField(true);
  ItemSetRaw(c, 8, 384);
  ItemSetRaw(c, 936, 0);
  ItemSetRaw(c, 937, 0);
  // A null size is accepted and the slot is still loaded. The items receive the dots as seeded,
  // 2400 and 3600, not the converted 508 and 762.
  MdlGetCurrentCustomExtent(c, nullptr, 384);
  EXPECT_EQ(ItemGetRaw(c, 936, nullptr), 2400u);
  EXPECT_EQ(ItemGetRaw(c, 937, nullptr), 3600u);
}

TEST_F(CustomExtents, OutputCustomAndSlotExtents) {
  ItemSetRaw(c, 7, 2);  // never exchanged for the page orientation here
  // Each row lists the output extent and the slot extent, each in two forms. The Gr functions
  // exchange width and height when the slot itself is marked landscape, and the Mdl functions do
  // not: 386 gives 255 x 509 from one and 509 x 255 from the other.
  struct Case {
    const char* what;
    int code;
    uint64_t slotOrient;
    SIZE output, outputGr, slot, slotGr;
  } cases[] = {
      {"448: cached slot, no slot extent", 448, 1, {1270, 1524}, {1270, 1524}, {0, 0}, {0, 0}},
      {"448, slot landscape", 448, 2, {1270, 1524}, {1524, 1270}, {0, 0}, {0, 0}},
      {"386: loaded, rounded up", 386, 1, {255, 509}, {255, 509}, {255, 509}, {255, 509}},
      {"386, slot landscape", 386, 2, {255, 509}, {509, 255}, {255, 509}, {509, 255}},
      {"slot never set", 390, 1, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ItemSetRaw(c, 939, k.slotOrient);
    // Slot 386 brings its orientation along when it is loaded and would replace a value set
    // directly in item 939, so the seed must carry the same orientation. Slot 448 relies on the
    // item set just above.
    zelt::test::SeedCustomSize(c, 2, 1201, 2401, 0, static_cast<int>(k.slotOrient));  // 386 loads its own
    ItemSetRaw(c, 936, 0);
    ItemSetRaw(c, 937, 0);
    SIZE s{-1, -1};
    // A result of 1 does not promise a usable size. Slot 390 was never seeded and still reports 1
    // with 0 x 0, so callers have to check the size as well.
    EXPECT_EQ(MdlGetCustomPaperExtent(c, &s, k.code, 0), 1);
    EXPECT_EQ(s.cx, k.output.cx);
    EXPECT_EQ(s.cy, k.output.cy);
    EXPECT_EQ(MdlGetOutputCustomExtent(c, &s, k.code), 1);
    EXPECT_EQ(s.cx, k.output.cx);
    EXPECT_EQ(GrGetCustomPaperExtent(c, &s, k.code, 0), 1);
    EXPECT_EQ(s.cx, k.outputGr.cx);
    EXPECT_EQ(s.cy, k.outputGr.cy);
    EXPECT_EQ(MdlGetCustomSlotExtent(c, &s, k.code), 1);
    EXPECT_EQ(s.cx, k.slot.cx);
    EXPECT_EQ(s.cy, k.slot.cy);
    EXPECT_EQ(GrGetFreeSizeExtent(c, &s, k.code), 1);
    EXPECT_EQ(s.cx, k.slotGr.cx);
    EXPECT_EQ(s.cy, k.slotGr.cy);
  }
  // The conversion rounds up: the result never stands for fewer dots.
  EXPECT_EQ(ItemDotsToDisplay(kUnitTenthMm, 1201, 1200), 255u);
}

TEST_F(CustomExtents, BodyAndBindExtentsOnlyForCustomCodes) {
  // Both queries follow the same rules and differ only in the item they read, so each is run
  // through the same steps with its own item.
  struct Case {
    WORD item;
    int (*fn)(DrvContext*, SIZE*);
  } fns[] = {{697, MdlGetBodyPaperExtent}, {707, MdlGetBindPaperExtent}};
  for (const auto& f : fns) {
    SCOPED_TRACE(f.item);
    SIZE s{-1, -1};
    // Slot 387 is wider than it is tall, so an unwanted exchange of the two sides would show.
    ItemSetRaw(c, f.item, 387);
    EXPECT_EQ(f.fn(c, &s), 1);
    EXPECT_EQ(s.cx, 762);
    EXPECT_EQ(s.cy, 508);
    // Code 448 counts as custom and returns 1, but it has no slot extent, so both sides are 0. A
    // caller that looks only at the result would go on with an empty paper.
    ItemSetRaw(c, f.item, 448);
    EXPECT_EQ(f.fn(c, &s), 1);
    EXPECT_EQ(s.cx, 0);
    EXPECT_EQ(s.cy, 0);
    // The previous step left zeros in the size. Setting it to -1 again shows that an ordinary
    // paper code returns 0 without writing the width.
    s = SIZE{-1, -1};
    ItemSetRaw(c, f.item, 9);
    EXPECT_EQ(f.fn(c, &s), 0);
    EXPECT_EQ(s.cx, -1);
  }
}

// ---- The paper of a size ----------------------------------------------------------------

TEST_F(ModelContextTest, FindPaperBySize) {
  // A paper counts only when the output paper may take it.
  const std::string outPapers = "*OpenUI *ZLD_rdmOutPaperSize: PickOne\n"
                                "*ZLD_rdmOutPaperSize RDMOUTPAPERSIZE_8: \"\"\n"
                                "*ZLD_rdmOutPaperSize RDMOUTPAPERSIZE_1: \"\"\n";
  // The output paper block is closed here and not in the shared text, so the second model can add
  // more papers to it. This first one lacks code 9, so an exact 2100 x 2970 finds nothing, while
  // Letter is allowed and found.
  DrvContext* c = buildOn(std::string(kQueriesModel) + outPapers + "*CloseUI: *ZLD_rdmOutPaperSize\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(MdlFindPaperBySize(c, 2100, 2970, 0), 0);
  EXPECT_EQ(MdlFindPaperBySize(c, 2159, 2794, 0), 1);
  c = buildOn(std::string(kQueriesModel) + outPapers +
              "*ZLD_rdmOutPaperSize RDMOUTPAPERSIZE_9: \"\"\n"
              "*ZLD_rdmOutPaperSize RDMOUTPAPERSIZE_256: \"\"\n"
              "*CloseUI: *ZLD_rdmOutPaperSize\n");
  ASSERT_NE(c, nullptr);
  // Checks that the model really has the custom size under code 256. Since the output list allows
  // that code too, the failing 1000 x 1500 rows can only be due to custom codes being skipped.
  ASSERT_EQ(ItemUnmapValue(c, ItemFind(c, 8), kCustomId), 256u);
  // With tolerance each side may exceed the paper by at most 17 tenths of a millimetre: 2117 still
  // matches 2100, 2118 does not, and 2099 fails because smaller sizes are never accepted. The last
  // row wraps when cut to 16 bits: 2100 + 65536 becomes 2100 and 2970 - 65536 becomes 2970.
  struct Case {
    int32_t width, length;
    int tolerant;
    WORD code;
  } cases[] = {
      {2100, 2970, 0, 9},  {2100, 2970, 1, 9},      {2117, 2987, 1, 9},  // up to 1.7 mm larger
      {2118, 2970, 1, 0},  {2100, 2988, 1, 0},      {2099, 2970, 1, 0},  // more, or smaller
      {2100, 2969, 1, 0},  {2101, 2970, 0, 0},                           // exact only
      {2970, 2100, 0, 9},  {2987, 2117, 1, 9},      {4200, 2970, 0, 8},  // either way round
      {2159, 2794, 0, 1},  {2170, 2800, 1, 1},      {1000, 1500, 0, 0},  // custom code skipped
      {1000, 1500, 1, 0},  {5000, 5000, 1, 0},      {0, 0, 1, 0},
      {2100 + 65536, 2970 - 65536, 0, 9},  // taken as signed 16-bit
  };
  for (const Case& k : cases)
    EXPECT_EQ(MdlFindPaperBySize(c, k.width, k.length, k.tolerant), k.code)
        << k.width << " x " << k.length << (k.tolerant ? " tolerant" : "");
}

// ---- Adjustment positions ---------------------------------------------------------------

TEST_F(ModelContextTest, AdjustPositionReadsItsItemAndRounds) {
  DrvContext* c = buildOn(kQueriesModel);
  ASSERT_NE(c, nullptr);
  // Maps kinds 1 to 7 to their items. The run is not continuous: kind 7 reads 708, because 707 is
  // the bind paper setting.
  const WORD items[] = {701, 702, 703, 704, 705, 706, 708};
  // Each kind gets a different whole number of inches, so a kind that read another kind's item
  // would return the wrong multiple of 254.
  for (int kind = 1; kind <= 7; ++kind) ItemSetRaw(c, items[kind - 1], static_cast<uint64_t>(1200 * kind));
  for (int kind = 1; kind <= 7; ++kind) EXPECT_EQ(MdlGetAdjustPosition(c, kind), 254 * kind) << kind;
  // A kind outside 1 to 7 has no item and gives 0, which a caller cannot tell from a real position
  // of 0.
  for (int kind : {0, 8, -1}) EXPECT_EQ(MdlGetAdjustPosition(c, kind), 0) << kind;
  // Results move away from zero: 1 dot is about 0.2 and becomes 1, and -5 dots are about -1.06 and
  // become -2. A negative value whose first conversion is already 0 stays 0, which is why -1 gives
  // 0 and not -1.
  struct Case {
    int16_t dots;
    int32_t tenthMm;
  } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {1201, 255}, {-1201, -255}, {-5, -2}, {32767, 6936}, {-32768, -6936}};
  for (const Case& k : cases) {
    // Widening through int64_t keeps the sign, so -5 is stored with all its upper bits set, and
    // the query has to read it back as a signed number.
    ItemSetRaw(c, 701, static_cast<uint64_t>(static_cast<int64_t>(k.dots)));
    EXPECT_EQ(MdlGetAdjustPosition(c, 1), k.tenthMm) << k.dots;
  }
}

TEST(AdjustRounding, ConvertsBackNoFurtherThanTheStoredDots) {
  for (int32_t d = -4000; d <= 4000; ++d) {
    // The function is checked by converting back: the tenths returned must cover at least the
    // stored dots. The range runs through zero so that both signs and the switch between them are
    // included.
    const int32_t n = MdlRoundDotsToTenthMm(d);
    if (d >= 0) {
      ASSERT_GE(ItemTenthMmToInchUnits(n, 1200), d) << d;
      ASSERT_TRUE(n == 0 || ItemTenthMmToInchUnits(n - 1, 1200) < d) << d;  // the least such
    } else if (ItemInchUnitsToTenthMm(d, 1200) < 0) {
      // For negative dots the conditions are mirrored: the result converts back to d or lower, and
      // the value one step nearer to zero no longer does. The result is thus the closest to zero
      // that still covers the dots.
      ASSERT_LE(ItemTenthMmToInchUnits(n, 1200), d) << d;
      ASSERT_GT(ItemTenthMmToInchUnits(n + 1, 1200), d) << d;
    } else {
      ASSERT_EQ(n, 0) << d;  // the first conversion was 0
    }
  }
  // The ends of the range: the walk stops and stays inside it.
  for (int32_t d : {INT32_MAX, INT32_MAX - 1, INT32_MAX - 600}) EXPECT_GT(MdlRoundDotsToTenthMm(d), 0) << d;
  // An overflow in the conversion or in the stepping would turn the sign, so checking the sign
  // alone is enough to notice it near the limits.
  for (int32_t d : {INT32_MIN, INT32_MIN + 1, INT32_MIN + 600}) EXPECT_LT(MdlRoundDotsToTenthMm(d), 0) << d;
}

// ---- Font lists ----------------------------------------------------------------------------

std::u16string nameOf(const WCHAR* name) { return std::u16string(name); }

TEST_F(ModelContextTest, FontListsCopyIdsAndNames) {
  DrvContext* c = buildOnSample("zelt-full.zmd");
  ASSERT_NE(c, nullptr);
  // Starting from a number that no list can have shows that the count was written by the call.
  int32_t count = -7;
  DeviceFontInfo* fonts = MdlCopyDeviceFonts(c, &count);
  ASSERT_NE(fonts, nullptr);
  ASSERT_EQ(count, 4);
  const struct {
    int32_t id;
    const char16_t* name;
  } device[] = {{3, u"Courier"}, {4, u"Helvetica"}, {5, u"Times"}, {6, u"@ZELT Mincho"}},
    cartridge[] = {{101, u"Garamond"}, {102, u"Futura"}, {103, u"Optima"}, {104, u"Bodoni"}, {105, u"Palatino"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(fonts[i].id, device[i].id);
    EXPECT_EQ(nameOf(fonts[i].name), device[i].name);
  }
  // The caller owns the copied list and releases it with one call. The names lie inside the
  // entries, so they must be read before the block is freed.
  SysFreeBlock(fonts);
  count = -7;
  DeviceFontInfo* carts = MdlCopyFontCartridges(c, &count);
  ASSERT_NE(carts, nullptr);
  ASSERT_EQ(count, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(carts[i].id, cartridge[i].id);
    EXPECT_EQ(nameOf(carts[i].name), cartridge[i].name);
  }
  SysFreeBlock(carts);

  // A header that counts fewer entries than the list holds: only those.
  ImgPutU32(c->image, kHdrDeviceFontCount, 2);
  // The lists in the image stay as long as before and only the header counts shrink, so the copies
  // must follow the counts: two device fonts and one cartridge.
  ImgPutU32(c->image, kHdrCartridgeCount, 1);
  fonts = MdlCopyDeviceFonts(c, &count);
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(count, 2);
  // Index 1 is the last entry that may be read now, because the copy was made for two fonts.
  EXPECT_EQ(nameOf(fonts[1].name), u"Helvetica");
  SysFreeBlock(fonts);
  carts = MdlCopyFontCartridges(c, &count);
  ASSERT_NE(carts, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(carts[0].id, 101);
  SysFreeBlock(carts);
}

TEST_F(ModelContextTest, FontNamesAreCutWithinTheirUnits) {
  DrvContext* c = buildOn(
      "*FileVersion: 9.00\n"
      "*DeviceFonts: IDList { { \"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd\" 7 } { \"Short\" 8 } }\n");
  ASSERT_NE(c, nullptr);
  int32_t count = 0;
  DeviceFontInfo* fonts = MdlCopyDeviceFonts(c, &count);
  ASSERT_NE(fonts, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(fonts[0].id, 7);
  // The source name has 40 characters. The 26 letters and the first five digits fill 31 units, and
  // the unit at index 31 holds the terminator, so a long name is always cut and never left open.
  EXPECT_EQ(nameOf(fonts[0].name), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");  // 31 units and the terminator
  EXPECT_EQ(fonts[0].name[31], 0);
  // The entry after the cut name must be intact, which shows that the long name did not run over
  // into it.
  EXPECT_EQ(nameOf(fonts[1].name), u"Short");
  SysFreeBlock(fonts);
  // An empty list: nothing, and a count of 0.
  count = 9;
  EXPECT_EQ(MdlCopyFontCartridges(c, &count), nullptr);
  EXPECT_EQ(count, 0);
  // No FontTbl feature: nothing, the count untouched.
  count = 9;
  EXPECT_EQ(MdlCopyFontSubstTable(c, &count), nullptr);
  EXPECT_EQ(count, 9);
}

TEST_F(ModelContextTest, FontCopiesWithoutImageOrMemory) {
  DrvContext* c = buildOnSample("zelt-full.zmd");
  ASSERT_NE(c, nullptr);
  int32_t count = 9;
  // Makes the allocation inside the next copy fail; it is armed again before each of the three
  // calls. The font and cartridge copies then set the count to 0, while the substitution copy
  // leaves it at 9, so for that one only the null result shows the failure.
  zplat::faults::arm("alloc", 0, 1);
  EXPECT_EQ(MdlCopyDeviceFonts(c, &count), nullptr);
  EXPECT_EQ(count, 0);
  count = 9;
  zplat::faults::arm("alloc", 0, 1);
  EXPECT_EQ(MdlCopyFontCartridges(c, &count), nullptr);
  EXPECT_EQ(count, 0);
  count = 9;
  zplat::faults::arm("alloc", 0, 1);
  EXPECT_EQ(MdlCopyFontSubstTable(c, &count), nullptr);
  EXPECT_EQ(count, 9);
  // Disarms the fault before the next context is built, so that a leftover failure cannot hit
  // buildOn.
  zplat::faults::clear();

  c = buildOn(kEdgeModel, 0x0304);  // no image
  ASSERT_NE(c, nullptr);
  count = 9;
  EXPECT_EQ(MdlCopyDeviceFonts(c, &count), nullptr);
  EXPECT_EQ(MdlCopyFontCartridges(c, &count), nullptr);
  EXPECT_EQ(MdlCopyFontSubstTable(c, &count), nullptr);
  // Without an image none of the three copies touches the count, unlike a failed allocation, where
  // two of them set it to 0. Callers should test the pointer before they use the count.
  EXPECT_EQ(count, 9);
}

TEST_F(ModelContextTest, FontSubstitutionFromTheFirstFontTable) {
  DrvContext* c = buildOnSample("zelt-full.zmd");
  ASSERT_NE(c, nullptr);
  int32_t count = -1;
  FontSubstEntry* rows = MdlCopyFontSubstTable(c, &count);
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(nameOf(rows[0].trueTypeFace), u"Arial");
  EXPECT_EQ(nameOf(rows[0].deviceFont), u"Helvetica");
  EXPECT_EQ(nameOf(rows[2].trueTypeFace), u"Courier New");
  EXPECT_EQ(nameOf(rows[2].deviceFont), u"Courier");
  SysFreeBlock(rows);

  // The first value with pairs of the first FontTbl feature; a later
  // FontTbl feature is never asked.
  c = buildOn(R"(*FileVersion: 9.00
*OpenUI *ZLD_rdmTTFont: FontTbl
*ZLD_rdmTTFont RDMTTFONT_0: ""
*ZLD_rdmTTFont RDMTTFONT_1: "1"
*ZLD_rdmTTFont RDMTTFONT_2: "2"
*TTFS ZLD_rdmTTFont RDMTTFONT_1: IDList { { "Wingdings" "Symbol" } }
*TTFS ZLD_rdmTTFont RDMTTFONT_2: IDList { { "Arial" "Helvetica" } { "Tahoma" "Univers" } }
*CloseUI: *ZLD_rdmTTFont
)");
  ASSERT_NE(c, nullptr);
  rows = MdlCopyFontSubstTable(c, &count);
  ASSERT_NE(rows, nullptr);
  // The first value has no pairs and is passed over, and the second has one. The search stops
  // there: the two pairs of the third value are not added, so the count is 1 and not 3.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(nameOf(rows[0].trueTypeFace), u"Wingdings");
  EXPECT_EQ(nameOf(rows[0].deviceFont), u"Symbol");
  SysFreeBlock(rows);

  c = buildOn(R"(*FileVersion: 9.00
*OpenUI *ZLD_rdmTTFont: FontTbl
*ZLD_rdmTTFont RDMTTFONT_0: ""
*CloseUI: *ZLD_rdmTTFont
*OpenUI *ZLD_rdmTonerSave: FontTbl
*ZLD_rdmTonerSave RDMTONERSAVE_1: "1"
*TTFS ZLD_rdmTonerSave RDMTONERSAVE_1: IDList { { "Arial" "Helvetica" } }
*CloseUI: *ZLD_rdmTonerSave
)");
  ASSERT_NE(c, nullptr);
  count = 9;
  // The first FontTbl feature has no pairs, so the search ends empty-handed although the second
  // feature has one. The count keeps its old value, as it does when there is no such feature at
  // all.
  EXPECT_EQ(MdlCopyFontSubstTable(c, &count), nullptr);
  EXPECT_EQ(count, 9);
}

}  // namespace
