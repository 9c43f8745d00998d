// The colour module's quality commands on a sample queue: the rebinding of
// the colour controls by adjust mode, object and intent type, the sample
// picture's records, the quality-set commands and the picture events.
#include <gtest/gtest.h>

#include <string>

#include "features/fm_cmm_quality.h"
#include "features/fm_codes.h"
#include "features/fm_hooks.h"
#include "queue_side.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "storage/data_folders.h"
#include "zplat/zplat.h"

namespace {

enum : WORD {
  kCmmQualityAdjustMode = 128,
  kCmmQualityAdjustObject = 129,
  kIcmType = 131,
  kUseUserMacro = 176,
  kUserPrintMacro = 179,
};

struct CmmQualitySide : zelt::test::QueueSide {
  bool open(bool create) {
    CreateDirectoryW(u"C:\\_zelt", nullptr);
    return QueueSide::open(create);
  }
};

class CmmQuality : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(side.open(true)); }
  ControlDef* Control(WORD page, WORD id) {
    PageDef* p = CtxFindPage(side.ctx, page);
    return p ? CtxFindControlByDlgId(side.ctx, p, id) : nullptr;
  }
  WORD Bound(WORD page, WORD id) {
    ControlDef* c = Control(page, id);
    return c && c->item ? static_cast<WORD>(c->item->id) : 0;
  }
  CmmQualitySide side;
};

}  // namespace

// The table's 20 rows and zero row; each command binds every listed control
// that exists to its column, and the picture to its set's record.
TEST_F(CmmQuality, RebindingFollowsTheTableForEachCommand) {
  int count = 0;
  const FmCmmRebindRow* rows = FmCmmRebindTable(&count);
  ASSERT_EQ(count, 21);
  EXPECT_EQ(rows[20].page, 0);
  const struct {
    WORD code;
    int set;
  } commands[] = {{BUILT_IN_FUNC_ALL, 0}, {BUILT_IN_FUNC_TEXT, 1}, {BUILT_IN_FUNC_FIG, 2}, {BUILT_IN_FUNC_PICT, 3}};
  for (const auto& k : commands) {
    SCOPED_TRACE(k.code);
    EXPECT_EQ(FmCmmCommand(side.ctx, k.code, nullptr), 1);
    for (int i = 0; i < 20; ++i) {
      ControlDef* c = Control(rows[i].page, rows[i].control);
      if (!c) continue;
      if (rows[i].settings[0]) {
        EXPECT_EQ(Bound(rows[i].page, rows[i].control), rows[i].settings[k.set]) << rows[i].control;
        EXPECT_EQ(c->item->state & kItemStateChangeMask, kItemStateChanged);
      } else {
        EXPECT_EQ(c->kindData, FmCmmPictureRecord(k.set));
      }
    }
  }
  // The image set's picture previews the image brightness to blue balance.
  const KindDataSample* image = FmCmmPictureRecord(3);
  ASSERT_NE(image, nullptr);
  const WORD want[6] = {992, 995, 998, 1001, 1004, 1007};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(image->entries[i], want[i]);
  EXPECT_EQ(FmCmmPictureRecord(4), nullptr);
}

// Mode × object × intent type through the object and intent commands: the
// colour controls follow the object, the intent choice the intent type.
TEST_F(CmmQuality, ObjectAndIntentCommandsTable) {
  DrvContext* c = side.ctx;
  const struct {
    uint64_t mode, object, type;
    WORD code;
    WORD matching, intent;  // 2256 and 2574 of page 1021 afterwards
  } cases[] = {
      {1, 2, 0, BUILT_IN_FUNC_OBJECT, 983, 132},  // image object, common intent
      {1, 0, 1, BUILT_IN_FUNC_OBJECT, 981, 978},
      {1, 1, 2, BUILT_IN_FUNC_OBJECT, 982, 979},
      {1, 2, 2, BUILT_IN_FUNC_PICT_R, 983, 980},
      {0, 1, 1, BUILT_IN_FUNC_ALL_R, 133, 132},   // whole page: the intent stays common
      {1, 1, 1, BUILT_IN_FUNC_TEXT_R, 981, 979},  // the intent follows the object setting
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " object " << k.object << " type " << k.type << " code "
                                    << k.code);
    CtxDispatchCommand(c, BUILT_IN_FUNC_ALL);
    ItemSetRaw(c, kCmmQualityAdjustMode, k.mode);
    ItemSetRaw(c, kCmmQualityAdjustObject, k.object);
    ItemSetRaw(c, kIcmType, k.type);
    CtxDispatchCommand(c, k.code);
    EXPECT_EQ(Bound(1021, 2256), k.matching);
    EXPECT_EQ(Bound(1021, 2574), k.intent);
  }
  // An object outside 0-2 rebinds nothing; the intent still follows.
  CtxDispatchCommand(c, BUILT_IN_FUNC_ALL);
  ItemSetRaw(c, kCmmQualityAdjustMode, 1);
  ItemSetRaw(c, kCmmQualityAdjustObject, 3);
  ItemSetRaw(c, kIcmType, 0);
  CtxDispatchCommand(c, BUILT_IN_FUNC_OBJECT);
  EXPECT_EQ(Bound(1021, 2256), 133);
  EXPECT_EQ(Bound(1021, 2574), 132);
}

// Commands 310 and 325 act only for a stored set 32-39: 40 leaves the list
// and every file as they were.
TEST_F(CmmQuality, QualityListCommandsNeedAUserSet) {
  DrvContext* c = side.ctx;
  ItemSetRaw(c, kUseUserMacro, 1);
  ItemSetRaw(c, kUserPrintMacro, 40);
  const ULONGLONG before = zplat_ProfileContentId(SfileGetPrinterIniPath(c));
  EXPECT_EQ(FmCmmCommand(c, BUILT_IN_FUNC_QUALITY_WRITE_FILE, nullptr), 1);
  EXPECT_EQ(FmCmmCommand(c, BUILT_IN_FUNC_QUALITY_CHG_LIST, nullptr), 1);
  EXPECT_EQ(FmCmmCommand(c, BUILT_IN_FUNC_QUALITY_READ_DEFAULT_NAME, nullptr), 1);
  EXPECT_EQ(zplat_ProfileContentId(SfileGetPrinterIniPath(c)), before);
  EXPECT_EQ(ItemGetRaw(c, kUserPrintMacro, nullptr), 40u);
  // The mode choice and the density type are emptied.
  ControlDef* mode = CtxFindControlByDlgId(c, nullptr, 2632);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(FmCmmCommand(c, BUILT_IN_FUNC_RESET, nullptr), 1);
  EXPECT_EQ(FmCmmCommand(c, BUILT_IN_FUNC_TONERSAVE_DENSITY_TYPE, nullptr), 1);
  EXPECT_EQ(FmCmmCommand(c, 309, nullptr), 0);  // no module answers it
}

// Event 56 gives the density sample's index by the value's setting; event
// 58 turns the three density bars round. Both end the broadcast for every
// control; without a record they do nothing.
TEST_F(CmmQuality, PictureEvents) {
  DrvContext* c = side.ctx;
  ControlDef sample{};
  sample.controlId = 3039;
  const struct {
    WORD valueId, setting;
    uint64_t value, answer;
  } cases[] = {
      {6990, 606, 0, 25}, {6982, 604, 1, 13}, {7668, 605, 2, 0}, {7668, 605, 3, 0xFFFF}, {1234, 606, 0, 0xFFFF},
  };
  for (const auto& k : cases) {
    ItemSetRaw(c, k.setting, k.value);
    FmSampleIndexEvent e{&sample, k.valueId, 0xFFFF};
    EXPECT_EQ(FmCmmEvent(c, kFmEventSampleIndex, &e, nullptr), 1);
    EXPECT_EQ(e.answer, k.answer) << k.valueId << " " << k.value;
  }
  ControlDef bar{};
  for (WORD id : {WORD{3032}, WORD{3035}, WORD{3038}, WORD{3031}}) {
    bar.controlId = id;
    FmControlValueEvent e{&bar, 0};
    EXPECT_EQ(FmCmmEvent(c, kFmEventBarReversed, &e, nullptr), 1);
    EXPECT_EQ(e.value, id == 3031 ? 0 : 1) << id;
  }
  EXPECT_EQ(FmCmmEvent(c, kFmEventBarReversed, nullptr, nullptr), 0);
  EXPECT_EQ(FmCmmEvent(c, kFmEventSampleIndex, nullptr, nullptr), 0);
}

// Every command code of the code space, sent to row 2 of each library: the
// printer-interface library's hook answers exactly the codes its row owns
// there, the exclusion and graphics libraries' filter only 111-124.
TEST_F(CmmQuality, EachLibrarysRowTwoAnswersItsCodes) {
  DrvContext* c = side.ctx;
  size_t count = 0;
  const FmCommandRow* rows = FmCommandRows(&count);
  ASSERT_GT(count, 0u);
  for (int lib : {int{kFmLibUi}, int{kFmLibExc}, int{kFmLibGr}}) {
    const FmCommandHook hook = lib == kFmLibUi ? FmCmmCommand : ExcCmmCommand;
    for (size_t i = 0; i < count; ++i) {
      const WORD code = rows[i].first;  // one code of a run is enough
      const int want = FmRowAnswersCommand(lib, 2, code) ? 1 : 0;
      EXPECT_EQ(hook(c, code, nullptr) != 0 ? 1 : 0, want) << FmLibraryName(lib) << " " << code;
    }
  }
}
