// The acceptors of public DEVMODE fields: the model's answer when it
// describes the field's item, the fixed rules when it does not, and the
// custom-paper predicates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/devmode_public.h"
#include "settings/public_model.h"
#include "settings/validation.h"
#include "settings/value_sets.h"
#include "validation_fixture.h"

namespace {

using AcceptorTest = zelt::test::ValidationTest;

using Acceptor = int (*)(DrvContext*, int32_t);

struct FixedRow {
  const char* what;
  Acceptor accept;
  int32_t value;
  int want;
};

// A model that describes none of the fields: the fixed rules decide.
TEST_F(AcceptorTest, FixedRulesWithoutNodes) {
  ASSERT_NE(on(""), nullptr);
  const FixedRow rows[] = {
      {"source 1", DmAcceptDefaultSource, 1, 1},     {"source 15", DmAcceptDefaultSource, 15, 1},
      {"source 0", DmAcceptDefaultSource, 0, 0},     {"source -1", DmAcceptDefaultSource, -1, 0},
      {"source as short", DmAcceptDefaultSource, 0x10001, 1},
      {"orientation 1", DmAcceptOrientation, 1, 1},  {"orientation 2", DmAcceptOrientation, 2, 1},
      {"orientation 3", DmAcceptOrientation, 3, 0},  {"orientation 0", DmAcceptOrientation, 0, 0},
      {"paper 9", DmIsModelForm, 9, 0},              {"paper 256", DmIsModelForm, 256, 0},
      {"quality 150", DmAcceptPrintQuality, 150, 1}, {"quality 2400", DmAcceptPrintQuality, 2400, 1},
      {"quality 600", DmAcceptPrintQuality, 600, 1}, {"quality 500", DmAcceptPrintQuality, 500, 0},
      {"quality -3", DmAcceptPrintQuality, -3, 0},   {"color 1", DmAcceptColor, 1, 1},
      {"color 2", DmAcceptColor, 2, 1},              {"color 3", DmAcceptColor, 3, 0},
      {"duplex 3", DmAcceptDuplex, 3, 1},            {"duplex 4", DmAcceptDuplex, 4, 0},
      {"duplex 0", DmAcceptDuplex, 0, 0},            {"TT 4", DmAcceptTTOption, 4, 1},
      {"TT 5", DmAcceptTTOption, 5, 0},              {"ICM method 4", DmAcceptICMMethod, 4, 1},
      {"ICM method 5", DmAcceptICMMethod, 5, 0},     {"ICM intent 2", DmAcceptICMIntent, 2, 1},
      {"ICM intent 3", DmAcceptICMIntent, 3, 0},     {"media 3", DmAcceptMediaType, 3, 1},
      {"media 4", DmAcceptMediaType, 4, 0},          {"media 0", DmAcceptMediaType, 0, 0},
      {"dither 4", DmAcceptDitherType, 4, 1},        {"dither 10", DmAcceptDitherType, 10, 1},
      {"dither 5", DmAcceptDitherType, 5, 0},        {"dither 0", DmAcceptDitherType, 0, 0},
  };
  for (const FixedRow& r : rows) EXPECT_EQ(r.accept(ctx, r.value), r.want) << r.what;
  EXPECT_EQ(DmAcceptFormName(ctx, u"A4"), 1);
  EXPECT_EQ(DmAcceptFormName(ctx, nullptr), 1);
  // The orientation acceptor's fixing check finds nothing to fix.
  EXPECT_EQ(ItemGetRaw(ctx, 7, nullptr), 1u);
}

// The media types the driver lists beyond the public ones: all 72 accepted.
TEST_F(AcceptorTest, ListedMediaTypesWithoutNode) {
  ASSERT_NE(on(""), nullptr);
  const ItemValueSetRow* row = TblFindItemValues(29);
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->count, 72u);
  for (DWORD i = 0; i < row->count; ++i) EXPECT_EQ(DmAcceptMediaType(ctx, row->values[i]), 1) << row->values[i];
  // Listed print qualities, and the default sources listed beyond 1-15.
  for (int32_t dpi : {150, 200, 300, 400, 600, 1200, 2400}) EXPECT_EQ(DmAcceptPrintQuality(ctx, dpi), 1) << dpi;
  if (const ItemValueSetRow* sources = TblFindItemValues(13)) {
    for (DWORD i = 0; i < sources->count; ++i)
      EXPECT_EQ(DmAcceptDefaultSource(ctx, static_cast<int16_t>(sources->values[i])), 1) << sources->values[i];
  }
}

// With a node the model decides; a refused orientation is left as stored.
TEST_F(AcceptorTest, ModelDecidesOnTheFullSample) {
  ASSERT_NE(full(), nullptr);
  const FixedRow rows[] = {
      {"source listed", DmAcceptDefaultSource, 7, 1},   {"source not listed", DmAcceptDefaultSource, 5, 0},
      {"orientation 2", DmAcceptOrientation, 2, 1},     {"orientation 3", DmAcceptOrientation, 3, 0},
      {"paper listed", DmIsModelForm, 9, 1},            {"paper not listed", DmIsModelForm, 70, 0},
      {"media not described", DmAcceptMediaType, 2, 1}, {"dither not described", DmAcceptDitherType, 10, 1},
  };
  ItemSetRaw(ctx, 7, 2);
  for (const FixedRow& r : rows) EXPECT_EQ(r.accept(ctx, r.value), r.want) << r.what;
  EXPECT_EQ(ItemGetRaw(ctx, 7, nullptr), 2u);
}

TEST_F(AcceptorTest, PresetResolutions) {
  for (int32_t v = -6; v <= 1; ++v) EXPECT_EQ(DmIsPresetResolution(v), v >= -4 && v <= -1 ? 1 : 0) << v;
}

// The custom-paper codes: the fixed test, the source-paper code, and the
// custom-size slot of the current and the output paper.
TEST_F(AcceptorTest, CustomPaperCodes) {
  ASSERT_NE(on(""), nullptr);
  struct Row {
    int code;
    int custom;  // DmIsCustomPaperCode
    int same;    // DmIsSameAsSource
    int slot;    // ItemGetPaperSlot / ItemGetOutPaperSlot
  } rows[] = {{0, 0, 0, -1},   {255, 0, 0, -1}, {256, 1, 0, -1}, {383, 0, 0, -1}, {384, 1, 0, 0},
              {393, 1, 0, 9},  {394, 0, 0, -1}, {448, 1, 0, -1}, {1024, 0, 1, -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(DmIsCustomPaperCode(r.code), r.custom);
    EXPECT_EQ(DmIsSameAsSource(r.code), r.same);
    EXPECT_EQ(DmIsCustomPaper(r.code, ctx), r.custom);
    ItemSetRaw(ctx, 8, static_cast<uint64_t>(r.code));
    ItemSetRaw(ctx, 46, 9);
    EXPECT_EQ(ItemGetPaperSlot(ctx), r.slot);
    EXPECT_EQ(ItemGetOutPaperSlot(ctx), -1);
    ItemSetRaw(ctx, 46, static_cast<uint64_t>(r.code));
    EXPECT_EQ(ItemGetOutPaperSlot(ctx), r.slot);
  }
  EXPECT_EQ(ItemGetPaperSlot(nullptr), -1);
}

}  // namespace
