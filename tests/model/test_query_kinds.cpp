// Record layouts follow a node's exact value kind: a paper feature of
// another kind than PickPage holds plain values, which must never be read as
// paper sizes or printable areas (they are shorter records).
#include <gtest/gtest.h>

#include "model/model_queries.h"
#include "model_context.h"
#include "settings/item.h"
#include "settings/public_model.h"

namespace {

using zelt::test::ModelContextTest;

TEST_F(ModelContextTest, PaperFeatureOfAnotherKindDescribesNoGeometry) {
  for (const char* kind : {"PickOne", "PickSlot", "Boolean"}) {
    SCOPED_TRACE(kind);
    const std::string value = std::string(kind) == "Boolean" ? "" : "*ZLD_dmPaperSize RDMOUTPAPERSIZE_9: \"\"\n";
    DrvContext* c = buildOn(std::string("*FileVersion: 9.00\n*OpenUI *ZLD_dmPaperSize: ") + kind + "\n" + value +
                            "*CloseUI: *ZLD_dmPaperSize\n");
    ASSERT_NE(c, nullptr);  // the default record's paper geometry asked these too
    ItemSetRaw(c, 8, 9);
    RECT rect{};
    SIZE size{};
    EXPECT_EQ(MdlGetPrintableArea(c, &rect, &size, static_cast<WORD>(ItemGet(c, 8, nullptr))), 0);
    EXPECT_EQ(MdlGetPaperExtent(c, &size, 0), 0);
    EXPECT_EQ(MdlGetPaperSizeExtent(c, &size), 0);
    EXPECT_EQ(MdlFindPaperBySize(c, 2100, 2970, 1), 0);
    int32_t length = 0, width = 0;
    EXPECT_EQ(DmGetModelPaperExtent(c, 9, 1, &length, &width), 0);
    EXPECT_NE(MdlFindOptionNode(8, c), nullptr);
  }
}

// A Boolean, Numeric or String default is read from its block only for that
// exact kind.
TEST_F(ModelContextTest, DefaultsByExactKind) {
  DrvContext* c = buildOn(
      "*FileVersion: 9.00\n"
      "*OpenUI *ZLD_rdmFuncSelectDuplex: Boolean\n*DefaultZLD_rdmFuncSelectDuplex: True\n*CloseUI: *ZLD_rdmFuncSelectDuplex\n"
      "*OpenUI *ZLD_dmCopies: Numeric\n*NumericValue: \"0 7 1 99\"\n*CloseUI: *ZLD_dmCopies\n"
      "*OpenUI *ZLD_dmScale: Numeric|TypeUnknown\n*NumericValue: \"0 55 25 400\"\n*CloseUI: *ZLD_dmScale\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(MdlGetDefaultValue(1, c), 0u);  // not described
  const WORD duplex = static_cast<WORD>(ItemFindByControl(c, MdlNodeFeatureKey(MdlFirstNode(c)))->id);
  EXPECT_EQ(MdlGetDefaultValue(duplex, c), 1u);
  EXPECT_EQ(MdlGetDefaultValue(12, c), 7u);
  // The unknown-kind flag leaves the kind Numeric: the block is read.
  EXPECT_EQ(MdlGetDefaultValue(11, c), 55u);
  EXPECT_EQ(MdlHeaderDefaultValue(12, c->image), 7u);
}

}  // namespace
