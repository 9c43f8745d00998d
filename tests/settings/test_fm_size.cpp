// The custom paper size module on the full sample, without windows: the
// tray ranges with their override walk and inward snap, the control ranges
// of the two custom-size dialogs, the inch values and the public DEVMODE's
// custom length and width, the commands 200-205 and the events through the
// three libraries' rows.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "custom_size_seed.h"
#include "features/fm_codes.h"
#include "features/fm_exclusion_rows.h"
#include "features/fm_graphics_rows.h"
#include "features/fm_services.h"
#include "features/fm_size_range.h"
#include "features/fm_standard_rows.h"
#include "model_context.h"
#include "settings/ctx_services.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/lookup_tables.h"
#include "settings/page_def.h"
#include "settings/page_lookup.h"
#include "settings/units.h"
#include "settings/validation.h"
#include "storage/user_lists.h"
#include "test_library.h"

namespace {

enum : WORD {
  kPaperSize = 8,
  kDefaultSource = 13,
  kOutPaperSize = 46,
  kDspUnit = 171,
  kPaperWidth = 340,
  kPaperLength = 341,
  kPaperTray = 342,
  kPaperOrient = 343,
  kPrintWidth = 344,
  kPrintLength = 345,
  kPrintTray = 346,
  kPrintOrient = 347,
  kInchLength = 594,
  kInchWidth = 595,
  kSlotWidth = 936,
  kSlotLength = 937,
  kSlotTray = 938,
  kSlotOrient = 939,
  kInputType = 1048,
  kWorkDspUnit = 1148,
  kOption2 = 10025,
  kLockSmallTray = 10417,
  kTrayLock = 10419,
};

class FmSizeTest : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
  }
  int64_t raw(WORD id) { return static_cast<int64_t>(static_cast<int32_t>(ItemGetRaw(ctx, id, nullptr))); }
  void set(WORD id, int64_t v) { ItemSetRaw(ctx, id, static_cast<uint64_t>(v)); }
  void inchMode() {
    set(kPaperSize, 256);
    set(kDspUnit, 1);
    set(kInputType, 1);
  }
  // A control of one of the dialogs, as the page table holds it (a plain
  // one when the page lacks it).
  ControlDef* control(WORD page, WORD id) {
    ControlDef* c = CtxFindControlByDlgId(ctx, CtxFindPage(ctx, page), id);
    if (c) return c;
    spare.push_back(ControlDef{});
    spare.back().controlId = id;
    return &spare.back();
  }
  DrvContext* ctx = nullptr;
  std::vector<ControlDef> spare = std::vector<ControlDef>(0);
  void TearDown() override {
    spare.clear();
    ModelContextTest::TearDown();
  }
};

// The row's columns for a unit and dimension, snapped as the service snaps.
void expected(DrvContext* ctx, const TrayRangeRow* row, bool metric, bool length, int32_t* hi, int32_t* lo) {
  if (metric) {
    *hi = length ? row->metricLengthMax : row->metricWidthMax;
    *lo = length ? row->metricLengthMin : row->metricWidthMin;
  } else {
    *hi = length ? row->inchLengthMax : row->inchWidthMax;
    *lo = length ? row->inchLengthMin : row->inchWidthMin;
  }
  FmSizeSnapRange(ctx, hi, lo);
}

// Which row answers, over tray, orientation, unit, the option flag of the
// tray's unit and the tray lock (feature bit 15 is on in this build).
TEST_F(FmSizeTest, TrayRangesComeFromTheRowTheOverrideWalkChooses) {
  ASSERT_EQ(TblHasFeature15(), 1);
  const TrayRangeRow* rows = TblTrayPaperRanges();
  struct Case {
    int32_t tray, orient;
    int option2, lock, lockSmall;
    int row;  // 1-based as the table counts; 0: no range
  } cases[] = {
      {1, 2, 0, 0, 0, 1},   {1, 1, 0, 0, 0, 2},  {1, 2, 1, 0, 0, 12}, {1, 1, 1, 0, 0, 11},
      {1, 2, 1, 1, 0, 1},   {1, 2, 0, 1, 1, 12}, {1, 2, 1, 1, 1, 12}, {3, 2, 1, 0, 0, 3},
      {2, 1, 0, 0, 0, 6},   {256, 2, 0, 0, 0, 7}, {4, 2, 1, 1, 1, 9},  {4, 1, 1, 0, 0, 10},
      {5, 2, 0, 0, 0, 0},   {1, 3, 0, 0, 0, 0},  {0, 2, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    set(kOption2, c.option2);
    set(kTrayLock, c.lock);
    set(kLockSmallTray, c.lockSmall);
    for (int metric = 0; metric < 2; ++metric) {
      set(kDspUnit, metric ? 0 : 1);
      for (int length = 0; length < 2; ++length) {
        SCOPED_TRACE(::testing::Message() << "tray " << c.tray << " orient " << c.orient << " option " << c.option2
                                          << " lock " << c.lock << "/" << c.lockSmall << " metric " << metric
                                          << " length " << length);
        int32_t hi = -7, lo = -7;
        const int got = FmSizeGetTrayRange(ctx, c.tray, c.orient, &hi, &lo, length);
        if (!c.row) {
          EXPECT_EQ(got, 0);
          EXPECT_EQ(hi, -7);  // nothing written
          continue;
        }
        ASSERT_EQ(got, 1);
        int32_t wantHi, wantLo;
        expected(ctx, &rows[c.row - 1], metric != 0, length != 0, &wantHi, &wantLo);
        EXPECT_EQ(hi, wantHi);
        EXPECT_EQ(lo, wantLo);
      }
    }
  }
  // Row 12 in millimetres: 148.0-215.9 mm wide, where row 1 gives 148-297.
  set(kTrayLock, 0);
  set(kOption2, 1);
  set(kDspUnit, 0);
  int32_t hi = 0, lo = 0;
  ASSERT_EQ(FmSizeGetTrayRange(ctx, 1, 2, &hi, &lo, 0), 1);
  EXPECT_EQ(ItemGetInDisplayUnits(ctx, 0, lo), 1480);
  EXPECT_EQ(ItemGetInDisplayUnits(ctx, 0, hi), 2159);
  set(kOption2, 0);
  ASSERT_EQ(FmSizeGetTrayRange(ctx, 1, 2, &hi, &lo, 0), 1);
  EXPECT_EQ(ItemGetInDisplayUnits(ctx, 0, hi), 2970);
  set(kDspUnit, 1);
  ASSERT_EQ(FmSizeGetTrayRange(ctx, 1, 2, &hi, &lo, 0), 1);
  EXPECT_EQ(ItemGetInDisplayUnits(ctx, 0, hi), 1169);  // 11.69 in
  EXPECT_EQ(ItemGetInDisplayUnits(ctx, 0, lo), 583);
  EXPECT_EQ(FmSizeGetTrayRange(nullptr, 1, 2, &hi, &lo, 0), 0);
  EXPECT_EQ(FmSizeGetTrayRange(ctx, 1, 2, nullptr, &lo, 0), 0);
  EXPECT_EQ(FmSizeModelRangeTable(ctx), nullptr);
}

// The snapped ends shown in display units convert back inside the row, and
// no whole display unit inside the row is lost.
TEST_F(FmSizeTest, SnappedEndsAreWholeDisplayUnitsInsideTheRange) {
  for (int metric = 0; metric < 2; ++metric) {
    set(kDspUnit, metric ? 0 : 1);
    for (int32_t x = 2000; x <= 40000; ++x) {
      int32_t hi = x, lo = x;
      FmSizeSnapRange(ctx, &hi, &lo);
      const int32_t dHi = ItemGetInDisplayUnits(ctx, 0, hi), dLo = ItemGetInDisplayUnits(ctx, 0, lo);
      ASSERT_LE(ItemSetFromDisplayUnits(ctx, 0, dHi), x) << metric << " " << x;
      ASSERT_GT(ItemSetFromDisplayUnits(ctx, 0, dHi + 1), x) << metric << " " << x;
      ASSERT_GE(ItemSetFromDisplayUnits(ctx, 0, dLo), x) << metric << " " << x;
      ASSERT_LT(ItemSetFromDisplayUnits(ctx, 0, dLo - 1), x) << metric << " " << x;
      ASSERT_LE(hi, x);
      ASSERT_GE(lo, x);
    }
  }
}

// The control range follows the page shown: the slot's tray on 1017, the
// paper's or the print size's on 1041 by wdmInputFreeSizeType; nothing for
// another page, another control or a tray without a row.
TEST_F(FmSizeTest, ControlRangesFollowThePageShown) {
  set(kDspUnit, 0);
  set(kSlotTray, 4), set(kSlotOrient, 1);
  set(kPaperTray, 1), set(kPaperOrient, 2);
  set(kPrintTray, 5), set(kPrintOrient, 2);
  struct Case {
    WORD page, control;
    int inputType;
    int32_t tray, orient, length;  // tray 0: no range
  } cases[] = {
      {1017, 2220, 0, 4, 1, 1}, {1017, 2401, 0, 4, 1, 1}, {1017, 2224, 0, 4, 1, 0}, {1017, 2398, 0, 4, 1, 0},
      {1017, 2217, 0, 0, 0, 0}, {1017, 2682, 0, 0, 0, 0}, {1041, 2682, 1, 1, 2, 1}, {1041, 2694, 1, 1, 2, 0},
      {1041, 2687, 2, 0, 0, 0}, {1041, 2220, 1, 0, 0, 0}, {1003, 2220, 1, 0, 0, 0}, {0, 2682, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.page << " " << c.control << " " << c.inputType);
    ctx->currentPage = c.page;
    set(kInputType, c.inputType);
    ControlDef def{};
    def.controlId = c.control;
    int32_t hi = -7, lo = -7, wantHi = 0, wantLo = 0;
    const int got = FmSizeGetControlRange(ctx, &def, &hi, &lo);
    if (!c.tray) {
      EXPECT_EQ(got, 0);
      EXPECT_EQ(hi, -7);
      continue;
    }
    ASSERT_EQ(got, 1);
    ASSERT_EQ(FmSizeGetTrayRange(ctx, c.tray, c.orient, &wantHi, &wantLo, c.length), 1);
    EXPECT_EQ(hi, wantHi);
    EXPECT_EQ(lo, wantLo);
    // The settings core's range of a measured control takes it, converted.
    int32_t dLo = 0, dHi = 0;
    ItemGetControlRange(ctx, &def, &dLo, &dHi);
    EXPECT_EQ(dHi, ItemGetInDisplayUnits(ctx, 0, wantHi));
    EXPECT_EQ(dLo, ItemGetInDisplayUnits(ctx, 0, wantLo));
  }
  // The display range of a given page: the tray range, else the control's
  // numeric range, else nothing written.
  PageDef page{};
  page.pageId = 1041;
  set(kInputType, 1);
  ControlDef edit{};
  edit.controlId = 2682;
  int32_t lo = -7, hi = -7;
  EXPECT_EQ(FmSizeGetPageControlDisplayRange(ctx, &page, &edit, &lo, &hi), 1);
  EXPECT_EQ(hi, 2970);
  EXPECT_EQ(lo, 1820);
  set(kPaperTray, 5);
  lo = hi = -7;
  EXPECT_EQ(FmSizeGetPageControlDisplayRange(ctx, &page, &edit, &lo, &hi), 0);
  EXPECT_EQ(lo, -7);
  EXPECT_EQ(hi, -7);
  EXPECT_EQ(FmSizeGetPageControlDisplayRange(ctx, nullptr, &edit, &lo, &hi), 0);
}

TEST_F(FmSizeTest, CustomPaperIsOneOfTheTwelveForms) {
  for (int paper = -2; paper < 1100; ++paper) {
    const bool custom = paper == 256 || paper == 448 || (paper >= 384 && paper <= 393);
    ASSERT_EQ(DmIsCustomPaper(paper, ctx), custom ? 1 : 0) << paper;
    ASSERT_EQ(DmIsCustomPaper(paper, nullptr), custom ? 1 : 0) << paper;
  }
}

// ---- Commands ---------------------------------------------------------------------------------

TEST_F(FmSizeTest, CommandsOrderLengthsStoreTheSlotAndTakeItsTray) {
  for (WORD code = 199; code <= 206; ++code)
    EXPECT_EQ(FmSizeCommand(ctx, code, nullptr), code >= 200 && code <= 205 ? 1 : 0) << code;
  EXPECT_EQ(FmSizeCommand(nullptr, 202, nullptr), 1);

  // 202: every pair whose length is the shorter side is exchanged; equal
  // values stay. 100 mm x 200 mm is 4724 x 9448 dots.
  set(kSlotLength, 4724), set(kSlotWidth, 9448);
  set(kPaperLength, 9448), set(kPaperWidth, 4724);
  set(kPrintLength, 5000), set(kPrintWidth, 5000);
  FmSizeSetCurrentSlot(ctx, 3);
  CustomSizeSlot* slot3 = UlistGetCacheSlot(ctx, 3);
  ASSERT_NE(slot3, nullptr);
  slot3->length = slot3->width = 0;
  CtxDispatchCommand(ctx, BUILT_IN_FUNC_FREE_LENGTH);
  EXPECT_EQ(raw(kSlotLength), 9448);
  EXPECT_EQ(raw(kSlotWidth), 4724);
  EXPECT_EQ(raw(kPaperLength), 9448);
  EXPECT_EQ(raw(kPaperWidth), 4724);
  EXPECT_EQ(raw(kPrintLength), 5000);
  // The exchange of the dialog's own pair is stored into the slot shown.
  EXPECT_EQ(slot3->length, 9448);
  EXPECT_EQ(slot3->width, 4724);

  // In inch input mode the inch values follow.
  inchMode();
  set(kInchLength, 394), set(kInchWidth, 787);
  CtxDispatchCommand(ctx, BUILT_IN_FUNC_FREE_LENGTH);
  EXPECT_EQ(raw(kInchLength), 787);
  EXPECT_EQ(raw(kInchWidth), 394);

  // 205 stores the dialog into the slot shown, and only into slots 0-9: a
  // list without selection (-1) or a stale index touches no cache row.
  set(kSlotWidth, 5000), set(kSlotLength, 7000);
  for (int32_t current : {-1, 10, 11, 12, 1000}) {
    std::vector<BYTE> before(ctx->work->customSizeCache, ctx->work->customSizeCache + sizeof ctx->work->customSizeCache);
    FmSizeSetCurrentSlot(ctx, current);
    CtxDispatchCommand(ctx, BUILT_IN_FUNC_FREE_REGIST);
    CtxDispatchCommand(ctx, BUILT_IN_FUNC_FREE_LENGTH);
    EXPECT_EQ(std::memcmp(before.data(), ctx->work->customSizeCache, before.size()), 0) << current;
  }
  FmSizeSetCurrentSlot(ctx, 9);
  CtxDispatchCommand(ctx, BUILT_IN_FUNC_FREE_REGIST);
  EXPECT_EQ(UlistGetCacheSlot(ctx, 9)->width, 5000);
  EXPECT_EQ(UlistGetCacheSlot(ctx, 9)->length, 7000);

  // 203 and 204: the tray stored with the custom size becomes the source.
  zelt::test::SeedCustomSize(ctx, 2, 6000, 9000, 3);
  set(kPaperSize, 386);
  set(kDefaultSource, 1);
  CtxDispatchCommand(ctx, BUILT_IN_FUNC_FREE_SET_PAPER);
  EXPECT_EQ(raw(kDefaultSource), 3);
  set(kPaperSize, 9);  // not a custom size: nothing
  set(kDefaultSource, 1);
  CtxDispatchCommand(ctx, BUILT_IN_FUNC_FREE_SET_PAPER);
  EXPECT_EQ(raw(kDefaultSource), 1);
  set(kOutPaperSize, 386);
  CtxDispatchCommand(ctx, BUILT_IN_FUNC_FREE_SET_PRINT);
  EXPECT_EQ(raw(kDefaultSource), 3);
}

// ---- Events -----------------------------------------------------------------------------------

int64_t valueEvent(DrvContext* ctx, DWORD code, ControlDef* c, int64_t value = 0) {
  FmControlValueEvent e{c, value};
  EXPECT_EQ(FmSizeEvent(ctx, code, &e, nullptr), 1) << code;
  return e.value;
}

TEST_F(FmSizeTest, EditEventsKeepTheInchValuesInInchInputModeOnly) {
  ControlDef length{}, width{}, spinLength{}, spinWidth{}, other{};
  length.controlId = 2683, width.controlId = 2691, spinLength.controlId = 2686, spinWidth.controlId = 2692;
  other.controlId = 2697;
  set(kInchLength, 1100), set(kInchWidth, 850);
  // Outside inch input mode every event is claimed and nothing moves.
  for (auto mode : {std::vector<int>{9, 1, 1}, std::vector<int>{256, 0, 1}, std::vector<int>{256, 1, 2}}) {
    set(kPaperSize, mode[0]), set(kDspUnit, mode[1]), set(kInputType, mode[2]);
    EXPECT_EQ(valueEvent(ctx, kFmEventNumberRefresh, &length), 0);
    valueEvent(ctx, kFmEventNumberTyped, &length, 5);
    valueEvent(ctx, kFmEventSpinMoved, &spinWidth, 5);
    EXPECT_EQ(raw(kInchLength), 1100);
    EXPECT_EQ(raw(kInchWidth), 850);
  }
  inchMode();
  EXPECT_EQ(valueEvent(ctx, kFmEventNumberRefresh, &length), 1100);
  EXPECT_EQ(valueEvent(ctx, kFmEventNumberLeft, &width), 850);
  EXPECT_EQ(valueEvent(ctx, kFmEventNumberRefresh, &other), 0);
  EXPECT_EQ(valueEvent(ctx, kFmEventNumberRefresh, &spinLength), 0);  // a spin shows no text
  valueEvent(ctx, kFmEventNumberTyped, &width, 827);
  EXPECT_EQ(raw(kInchWidth), 827);
  valueEvent(ctx, kFmEventNumberStore, &length, 13200);  // 11.00 in in dots
  EXPECT_EQ(raw(kInchLength), 1100);
  valueEvent(ctx, kFmEventNumberStep, &width, 10212);
  EXPECT_EQ(raw(kInchWidth), 851);
  valueEvent(ctx, kFmEventSpinMoved, &spinLength, 1400);
  EXPECT_EQ(raw(kInchLength), 1400);
  valueEvent(ctx, kFmEventSpinMoved, &length, 1);  // not a spin
  EXPECT_EQ(raw(kInchLength), 1400);

  // Event 51 keeps the typed text for the length and width edits of both
  // dialogs, in any mode.
  set(kDspUnit, 0);
  for (WORD id : {2220, 2224, 2392, 2394, 2398, 2400, 2682, 2683, 2684, 2689, 2690, 2691}) {
    ControlDef c{};
    c.controlId = id;
    EXPECT_EQ(valueEvent(ctx, kFmEventNumberInches, &c), 1) << id;
  }
  for (WORD id : {2221, 2685, 2697, 2217}) {
    ControlDef c{};
    c.controlId = id;
    EXPECT_EQ(valueEvent(ctx, kFmEventNumberInches, &c), 0) << id;
  }
  // A NULL record or control does nothing and is still claimed.
  for (DWORD code : {38u, 39u, 40u, 41u, 43u, 44u, 45u, 46u, 47u, 51u, 55u})
    EXPECT_EQ(FmSizeEvent(ctx, code, nullptr, nullptr), 1) << code;
  EXPECT_EQ(valueEvent(ctx, kFmEventNumberInches, nullptr), 0);
  for (DWORD code : {37u, 48u, 50u, 54u, 56u}) {
    FmControlValueEvent e{&length, 0};
    EXPECT_EQ(FmSizeEvent(ctx, code, &e, nullptr), 0) << code;
  }
}

TEST_F(FmSizeTest, SpinRangeEventAnswersTheTrayRangeInDisplayUnits) {
  ctx->currentPage = 1017;
  set(kDspUnit, 0);
  set(kSlotTray, 4), set(kSlotOrient, 1);
  ControlDef spin{};
  spin.controlId = 2225;
  FmSpinRangeEvent e{&spin, 100, 5, 0};
  EXPECT_EQ(FmSizeEvent(ctx, kFmEventSpinRange, &e, nullptr), 1);
  EXPECT_EQ(e.answered, 1u);
  EXPECT_EQ(e.maximum, 3050);  // 304.97 mm rounds up to 305.0
  EXPECT_EQ(e.minimum, 900);   // 89.96 mm
  set(kSlotTray, 5);
  FmSpinRangeEvent none{&spin, 100, 5, 0};
  EXPECT_EQ(FmSizeEvent(ctx, kFmEventSpinRange, &none, nullptr), 1);
  EXPECT_EQ(none.answered, 0u);
  EXPECT_EQ(none.maximum, 100);
}

// 8.50 in typed is 2159 tenths of a millimetre on the way out, and 850 again
// on the way in, through the DEVMODE writer and the merge.
TEST_F(FmSizeTest, InchValuesRoundTripThroughThePublicDevmode) {
  inchMode();
  set(kPaperWidth, 10200), set(kPaperLength, 13200);
  set(kInchWidth, 850), set(kInchLength, 1100);
  auto* w = reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes);
  DmApplyItemsToPublic(w, ctx, 3);
  EXPECT_EQ(w->dmPaperSize, 256);
  EXPECT_EQ(w->dmPaperWidth, 2159);
  EXPECT_EQ(w->dmPaperLength, 2794);

  std::vector<BYTE> incoming(ctx->devmode->bytes, ctx->devmode->bytes + DmDevmodeSize());
  auto* in = reinterpret_cast<DEVMODEW*>(incoming.data());
  in->dmFields = (in->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~DWORD(DM_PAPERSIZE);
  set(kInchWidth, 0), set(kInchLength, 0);
  // The incoming private part carries no inch values either.
  std::memcpy(incoming.data() + (ItemFieldPtr(ctx, ItemFind(ctx, kInchWidth)) - ctx->devmode->bytes), "\0\0\0\0", 4);
  std::memcpy(incoming.data() + (ItemFieldPtr(ctx, ItemFind(ctx, kInchLength)) - ctx->devmode->bytes), "\0\0\0\0", 4);
  ASSERT_EQ(DmMergeIncoming(ctx, in, 0x1000008), 1);
  EXPECT_EQ(raw(kInchWidth), 850);
  EXPECT_EQ(raw(kInchLength), 1100);
}

// Every inch value of the ranges goes out and comes back unchanged through
// events 45 and 44.
TEST_F(FmSizeTest, EveryInchValueOfTheRangesComesBack) {
  inchMode();
  DEVMODEW dm{};
  for (int32_t inch = 300; inch <= 2400; ++inch) {
    set(kInchWidth, inch), set(kInchLength, inch);
    FmDevmodeAnswerEvent out{&dm, 0};
    ASSERT_EQ(FmSizeEvent(ctx, kFmEventCustomSizeOut, &out, nullptr), 1);
    ASSERT_EQ(out.handled, 1u);
    set(kInchWidth, 0), set(kInchLength, 0);
    FmDevmodeEvent in{&dm};
    ASSERT_EQ(FmSizeEvent(ctx, kFmEventCustomSizeIn, &in, nullptr), 1);
    ASSERT_EQ(raw(kInchWidth), inch);
    ASSERT_EQ(raw(kInchLength), inch);
  }
}

// The same over every inch value the ranges allow (lengths 5.83-23.62 in,
// widths 3.55-12.00 in), through the DEVMODE writer and the merge rather
// than the events alone: out as the smallest tenths of a millimetre that
// read back as at least the value, in again as exactly the value.
TEST_F(FmSizeTest, EveryInchValueOfTheRangesComesBackThroughTheDevmode) {
  inchMode();
  auto* w = reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes);
  std::vector<BYTE> incoming(DmDevmodeSize());
  const ptrdiff_t widthAt = ItemFieldPtr(ctx, ItemFind(ctx, kInchWidth)) - ctx->devmode->bytes;
  const ptrdiff_t lengthAt = ItemFieldPtr(ctx, ItemFind(ctx, kInchLength)) - ctx->devmode->bytes;
  for (int32_t length = 583; length <= 2362; ++length) {
    const int32_t inch = 355 + (length - 583) % (1200 - 355 + 1);  // the width, every value in turn
    set(kInchWidth, inch), set(kInchLength, length);
    set(kPaperWidth, ItemSetFromDisplayUnits(ctx, 0, inch)), set(kPaperLength, ItemSetFromDisplayUnits(ctx, 0, length));
    DmApplyItemsToPublic(w, ctx, 3);
    ASSERT_EQ(w->dmPaperWidth, static_cast<short>(UlistInchToMm(static_cast<DWORD>(inch)))) << inch;
    ASSERT_EQ(w->dmPaperLength, static_cast<short>(UlistInchToMm(static_cast<DWORD>(length)))) << inch;
    std::memcpy(incoming.data(), ctx->devmode->bytes, incoming.size());
    auto* in = reinterpret_cast<DEVMODEW*>(incoming.data());
    in->dmFields = (in->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~DWORD(DM_PAPERSIZE);
    // Only the public fields carry the size in: the private inch values are gone.
    std::memset(incoming.data() + widthAt, 0, 4);
    std::memset(incoming.data() + lengthAt, 0, 4);
    set(kInchWidth, 0), set(kInchLength, 0);
    ASSERT_EQ(DmMergeIncoming(ctx, in, 0x1000008), 1) << inch;
    ASSERT_EQ(raw(kInchWidth), inch);
    ASSERT_EQ(raw(kInchLength), length);
  }
}

// Mend: only usable inch values stand for the size; otherwise the writer
// converts from the dots.
TEST_F(FmSizeTest, UnusableInchValuesLeaveTheSizeToTheDots) {
  inchMode();
  struct Case {
    int32_t length, width;
    bool handled;
  } cases[] = {{1100, 850, true}, {0, 850, false},      {1100, 0, false}, {-5, 850, false},
               {1100, -1, false}, {0x7FFFFFFF, 850, false}, {12900, 850, true}, {12901, 850, false}};
  for (const Case& c : cases) {
    set(kInchLength, c.length), set(kInchWidth, c.width);
    DEVMODEW dm{};
    dm.dmPaperLength = 11, dm.dmPaperWidth = 22;
    FmDevmodeAnswerEvent out{&dm, 0};
    EXPECT_EQ(FmSizeEvent(ctx, kFmEventCustomSizeOut, &out, nullptr), 1);
    EXPECT_EQ(out.handled != 0, c.handled) << c.length << " " << c.width;
    if (!c.handled) { EXPECT_EQ(dm.dmPaperLength, 11); }
    if (c.handled) { EXPECT_GT(dm.dmPaperLength, 0); }
  }
  // The writer: unset inch values give the dots' size, not 0 x 0.
  set(kInchWidth, 0), set(kInchLength, 0);
  set(kPaperWidth, 10200), set(kPaperLength, 13200);
  auto* w = reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes);
  DmApplyItemsToPublic(w, ctx, 3);
  EXPECT_GT(w->dmPaperWidth, 0);
  EXPECT_GT(w->dmPaperLength, 0);
  // A DEVMODE whose fields are no size gives no inch value.
  DEVMODEW dm{};
  dm.dmPaperLength = -3, dm.dmPaperWidth = 0;
  FmDevmodeEvent in{&dm};
  set(kInchWidth, 7), set(kInchLength, 7);
  FmSizeEvent(ctx, kFmEventCustomSizeIn, &in, nullptr);
  EXPECT_EQ(raw(kInchLength), 0);
  EXPECT_EQ(raw(kInchWidth), 0);
}

// Event 47: a confirmed user custom-size dialog copies the ten slots into
// their user settings; the paper choices re-read their custom slot.
TEST_F(FmSizeTest, TransactsEventAppliesTheSlotsOfAConfirmedDialog) {
  for (int slot = 0; slot < 10; ++slot) {
    CustomSizeSlot* s = UlistGetCacheSlot(ctx, slot);
    s->width = 5000 + slot;
    s->length = 8000 + slot;
    s->tray = 4;
    s->orientation = 1;
  }
  PageDef page{};
  page.pageId = 1017;
  FmTransactsEvent e{&page, nullptr};
  ctx->work->lastModalResult = 0;
  EXPECT_EQ(FmSizeEvent(ctx, kFmEventTransacts, &e, nullptr), 1);
  EXPECT_NE(raw(1149), 5000);
  ctx->work->lastModalResult = 1;
  EXPECT_EQ(FmSizeEvent(ctx, kFmEventTransacts, &e, nullptr), 1);
  for (int slot = 0; slot < 10; ++slot) {
    EXPECT_EQ(raw(static_cast<WORD>(1149 + 4 * slot)), 5000 + slot);
    EXPECT_EQ(raw(static_cast<WORD>(1150 + 4 * slot)), 8000 + slot);
  }
  page.pageId = 1041;
  for (int slot = 0; slot < 10; ++slot) UlistGetCacheSlot(ctx, slot)->width = 1;
  FmSizeEvent(ctx, kFmEventTransacts, &e, nullptr);
  EXPECT_EQ(raw(1149), 5000);
}

// Algorithm 4 with mends 1 and 2: the unit switch converts the custom paper
// size, keeps the dots for unset inch values, and does nothing when the
// unit did not change.
TEST_F(FmSizeTest, UnitSwitchConvertsTheCustomPaperSize) {
  set(kPaperSize, 256), set(kInputType, 1);
  set(kPaperLength, 13200), set(kPaperWidth, 10200);  // 279.4 x 215.9 mm
  // Unchanged unit: nothing.
  set(kDspUnit, 0), set(kWorkDspUnit, 0);
  set(kInchLength, 5), set(kInchWidth, 5);
  FmSizeUnitConfirmed(ctx);
  EXPECT_EQ(raw(kInchLength), 5);
  // Millimetres to inches: the value shown in millimetres, truncated to
  // hundredths of an inch.
  set(kDspUnit, 1);
  FmSizeUnitConfirmed(ctx);
  EXPECT_EQ(raw(kWorkDspUnit), 1);
  EXPECT_EQ(raw(kInchLength), 1100);
  EXPECT_EQ(raw(kInchWidth), 850);
  // Inches to millimetres: the dots from the inch values.
  set(kInchLength, 1000), set(kInchWidth, 800);
  set(kDspUnit, 0);
  FmSizeUnitConfirmed(ctx);
  EXPECT_EQ(ItemGetInDisplayUnits(ctx, 0, static_cast<int32_t>(raw(kPaperLength))), 2540);
  EXPECT_EQ(ItemGetInDisplayUnits(ctx, 0, static_cast<int32_t>(raw(kPaperWidth))), 2032);
  // Unset or unusable inch values keep the dots.
  for (int32_t bad : {0, -4, 0x7FFFFFFF}) {
    set(kDspUnit, 1), set(kWorkDspUnit, 1);
    set(kPaperLength, 13200), set(kPaperWidth, 10200);
    set(kInchLength, bad), set(kInchWidth, bad);
    set(kDspUnit, 0);
    FmSizeUnitConfirmed(ctx);
    EXPECT_EQ(raw(kPaperLength), 13200) << bad;
    EXPECT_EQ(raw(kPaperWidth), 10200) << bad;
  }
}

// ---- The three libraries' rows ------------------------------------------------------------------

// Row 3's real hooks through each library's dispatch: zeltui answers the
// commands 200-205, the others none; every library claims the module's
// events (row 3 is the last row to see them), zeltgr all but 47.
TEST_F(FmSizeTest, EachLibrarysRowThreeAnswersItsCodes) {
  struct Table {
    int lib;
    const FeatureModule* rows;
  } tables[] = {{kFmLibUi, kFmStandardRows}, {kFmLibExc, kFmExclusionRows}, {kFmLibGr, kFmGraphicsRows}};
  const DWORD events[] = {38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 51, 55};
  for (const Table& t : tables) {
    SCOPED_TRACE(FmLibraryName(t.lib));
    const FeatureModule& row = t.rows[3];
    for (WORD code = 200; code <= 205; ++code)
      EXPECT_EQ(row.command(ctx, code, nullptr), t.lib == kFmLibUi ? 1 : 0) << code;
    for (DWORD code : events) {
      FmControlValueEvent rec{nullptr, 0};
      const int want = t.lib == kFmLibGr && code == 47 ? 0 : 1;
      EXPECT_EQ(row.event(ctx, code, code == 42 ? nullptr : &rec, nullptr), want) << code;
      EXPECT_EQ(FmRowAnswersEvent(t.lib, 3, code), want == 1) << code;
      if (want) { EXPECT_NE(FmEventTakes(row.event) & FmTakeBit(code), 0u) << code; }
    }
    EXPECT_EQ(row.event(ctx, kFmEventRecheck, nullptr, nullptr), 0);
  }
}

}  // namespace
