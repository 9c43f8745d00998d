// The job-time settings upkeep on a fixture queue's contexts: the collate
// flag and the fit rules with their slots, the StartDoc reload keeping the
// identity texts, and the DEVMODE merge at a device reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixture_queue.h"
#include "page/job_settings.h"
#include "settings/ctx_services.h"
#include "settings/devmode_buffer.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/item.h"

namespace {

constexpr WORD kOutPaper = 46, kSelectScale = 55, kSelectNup = 56, kSelectDuplex = 58, kSelectSort = 61,
               kScaleType = 87, kDuplexType = 94, kPreviewFlag = 561, kTelLine = 232, kOwner = 204,
               kUserCode = 203, kDocument = 206;

std::string ansiSetting(DrvContext* ctx, WORD id) {
  WCHAR text[300] = {};
  ItemGetTextN(ctx, ItemFind(ctx, id), text, 300);
  std::string out;
  for (const WCHAR* p = text; *p; ++p) out.push_back(static_cast<char>(*p));
  return out;
}
void setText(DrvContext* ctx, WORD id, const char16_t* text) { ItemSetText(ctx, ItemFind(ctx, id), text); }
int32_t raw(DrvContext* ctx, WORD id) { return static_cast<int32_t>(ItemGetRaw(ctx, id, nullptr)); }

class JobSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    SysInitLocks();
    printer_ = zelt::test::openFixtureQueue(u"JS");
    ASSERT_NE(printer_, nullptr);
    ctx_ = CtxBuild(printer_, printer_, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    CtxFree(ctx_, 5);
    CtxCacheFlush(1);
    ClosePrinter(printer_);
    SysDeleteLocks();
  }
  DEVMODEW* record() { return reinterpret_cast<DEVMODEW*>(ctx_->devmode->bytes); }
  // The context's public and private part as a caller's DEVMODE.
  std::vector<BYTE> devmode() const {
    return std::vector<BYTE>(ctx_->devmode->bytes, ctx_->devmode->bytes + kDmDevmodeSize);
  }
  HANDLE printer_ = nullptr;
  DrvContext* ctx_ = nullptr;
};

// ---- The collate flag --------------------------------------------------------
TEST_F(JobSettings, CollateFlagIntoTheSortSwitch) {
  struct Case {
    const char* name;
    bool collateField;
    short collate;
    uint64_t sortBefore, sortAfter;
  } cases[] = {
      {"no DM_COLLATE clears", false, 1, 1, 0},
      {"collate 1 sets", true, 1, 0, 1},
      {"collate 0 keeps on", true, 0, 1, 1},
      {"collate 0 keeps off", true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemSetRaw(ctx_, kSelectSort, c.sortBefore);
    DEVMODEW* dm = record();
    dm->dmFields = c.collateField ? (dm->dmFields | DM_COLLATE) : (dm->dmFields & ~DWORD{DM_COLLATE});
    dm->dmCollate = c.collate;
    GrPrepareJobPaper(ctx_);
    EXPECT_EQ(ItemGetRaw(ctx_, kSelectSort, nullptr), c.sortAfter);
  }
}

// ---- The fit rules and their slots --------------------------------------------
// This build's region list is empty, so the automatic fit never applies:
// rule A only clears its slot, rule B only saves its slot, and each only for
// the fit output papers.
TEST_F(JobSettings, FitRulesOnlyForTheFitPapersAndTheirSlots) {
  struct Case {
    const char* name;
    uint32_t front;      // rdmFrontFunc
    int32_t outPaper;
    DWORD flagA, flagB;  // before
    DWORD afterA, afterB;
  } cases[] = {
      {"A outside the fit papers: flag untouched", 0x8, 9, 1, 0, 1, 0},
      {"A on a fit paper: no automatic fit clears its slot", 0x8, 1025, 1, 0, 0, 0},
      {"B outside the fit papers: flag untouched", 0x20, 1029, 0, 0, 0, 0},
      {"B on a fit paper saves its slot", 0x20, 1024, 0, 0, 0, 1},
      {"B on the last fit paper", 0x20, 1028, 0, 0, 0, 1},
      {"both rules", 0x28, 1026, 1, 0, 0, 1},
      {"no rule bit: nothing", 0, 1026, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemSetRaw(ctx_, kItemFrontFunc, c.front);
    ItemSetRaw(ctx_, kOutPaper, static_cast<uint32_t>(c.outPaper));
    ItemSetRaw(ctx_, kSelectScale, 0);
    ItemSetRaw(ctx_, kScaleType, 3);
    GrSetFitSlotAFlag(ctx_, c.flagA);
    GrSetFitSlotBFlag(ctx_, c.flagB);
    const std::vector<BYTE> before = devmode();
    GrPrepareJobPaper(ctx_);
    EXPECT_EQ(GrGetFitSlotAFlag(ctx_), c.afterA);
    EXPECT_EQ(GrGetFitSlotBFlag(ctx_), c.afterB);
    // The rules change no setting here (the collate flag aside).
    std::vector<BYTE> after = devmode();
    for (size_t i = 0; i < after.size(); ++i)
      if (i != 436 && before[i] != after[i]) ADD_FAILURE() << "byte " << i << " changed";
    EXPECT_EQ(raw(ctx_, kOutPaper), c.outPaper);
    EXPECT_EQ(raw(ctx_, kScaleType), 3);
  }
  // Rule B's slot holds the values it saw.
  EXPECT_EQ(ctx_->work->fitSlotB.outPaperSize, 1026u);
  EXPECT_EQ(ctx_->work->fitSlotB.scaleType, 3u);
}

TEST_F(JobSettings, SlotSaveRestoreAndClear) {
  ItemSetRaw(ctx_, kOutPaper, 1025);
  ItemSetRaw(ctx_, kSelectScale, 1);
  ItemSetRaw(ctx_, kScaleType, 2);
  GrSaveFitSlotA(ctx_, 1);
  GrSaveFitSlotB(ctx_, 1);
  ItemSetRaw(ctx_, kOutPaper, 9);
  ItemSetRaw(ctx_, kSelectScale, 0);
  ItemSetRaw(ctx_, kScaleType, 1);
  GrSaveFitSlotB(ctx_, 0);  // a clear keeps the values but drops the flag
  GrRestoreFitSlotB(ctx_);
  EXPECT_EQ(raw(ctx_, kOutPaper), 9);
  GrRestoreFitSlotA(ctx_);
  EXPECT_EQ(raw(ctx_, kOutPaper), 1025);
  EXPECT_EQ(raw(ctx_, kSelectScale), 1);
  EXPECT_EQ(raw(ctx_, kScaleType), 2);
  EXPECT_EQ(GrGetFitSlotAFlag(ctx_), 1u);
  // Without a context every operation does nothing.
  GrSaveFitSlotA(nullptr, 1);
  GrRestoreFitSlotA(nullptr);
  GrFitRuleA(nullptr);
  GrFitRuleB(nullptr);
  GrPrepareJobPaper(nullptr);
  EXPECT_EQ(GrGetFitSlotAFlag(nullptr), 0u);
  EXPECT_EQ(GrReloadJobSettings(nullptr, nullptr, 0x20008, printer_, 0), 0);
}

// ---- The StartDoc reload -------------------------------------------------------
// The identity texts the device held (an escape may set them before the
// document) survive the rebuild from the document's DEVMODE; a text that
// fills its setting to the last byte does not fit and is not kept; an
// empty one leaves the DEVMODE's; the line number is put back in any case.
TEST_F(JobSettings, ReloadKeepsTheIdentityTextsThatFit) {
  setText(ctx_, kOwner, u"Bob");
  setText(ctx_, kUserCode, u"4321");
  setText(ctx_, kDocument, u"FromDevmode");
  ItemSetRaw(ctx_, kTelLine, 5);
  ItemSetRaw(ctx_, kPreviewFlag, 0);
  std::vector<BYTE> document = devmode();

  setText(ctx_, kOwner, u"Ann");      // kept
  setText(ctx_, kDocument, u"");      // empty: the DEVMODE's stays
  ContextItem* code = ItemFind(ctx_, kUserCode);
  std::memset(ItemFieldPtr(ctx_, code), '7', ItemSize(code));  // no room for a terminator: not kept
  ItemSetRaw(ctx_, kTelLine, 0);      // put back even as 0
  ASSERT_EQ(GrReloadJobSettings(ctx_, reinterpret_cast<const DEVMODEW*>(document.data()), 0x20008, printer_, 0), 1);
  EXPECT_EQ(ansiSetting(ctx_, kOwner), "Ann");
  EXPECT_EQ(ansiSetting(ctx_, kUserCode), "4321");
  EXPECT_EQ(ansiSetting(ctx_, kDocument), "FromDevmode");
  EXPECT_EQ(ItemGetRaw(ctx_, kTelLine, nullptr), 0u);
  EXPECT_EQ(ItemGetRaw(ctx_, kPreviewFlag, nullptr), 1u);
}

// The document's collate choice reaches the settings through the reload.
TEST_F(JobSettings, ReloadAppliesTheCollateFlag) {
  ItemSetRaw(ctx_, kSelectSort, 1);
  std::vector<BYTE> document = devmode();
  auto* dm = reinterpret_cast<DEVMODEW*>(document.data());
  dm->dmFields &= ~DWORD{DM_COLLATE};
  ASSERT_EQ(GrReloadJobSettings(ctx_, dm, 0x20008, printer_, 0), 1);
  EXPECT_EQ(ItemGetRaw(ctx_, kSelectSort, nullptr), 0u);
}

// ---- The DEVMODE merge at a device reset ----------------------------------------
struct Field {
  size_t at;
  size_t size;
};
constexpr Field kPaperSize{78, 2}, kColor{92, 2}, kQuality{90, 2}, kDefaultSource{88, 2}, kOutPaperSize{400, 2},
    kOwnerName{615, 4}, kTonerSave{595, 1}, kCharBlackByte{563, 1}, kQualityWord{576, 2};

void put(std::vector<BYTE>& dm, Field f, uint32_t value) { std::memcpy(dm.data() + f.at, &value, f.size); }
uint32_t get(const std::vector<BYTE>& dm, Field f) {
  uint32_t v = 0;
  std::memcpy(&v, dm.data() + f.at, f.size);
  return v;
}

TEST_F(JobSettings, ResetMergeTakesThePageSettingsOfTheNewDevmode) {
  const std::vector<BYTE> base = devmode();
  struct Case {
    const char* name;
    uint32_t oldOutPaper;
    std::vector<std::pair<Field, uint32_t>> newChanges;  // the application's new DEVMODE
    int result;
    std::vector<std::pair<Field, uint32_t>> expected;   // in the merged DEVMODE
  } cases[] = {
      {"paper only: the new paper, every other byte the old",
       9,
       {{kPaperSize, 8}, {kOwnerName, 'X'}, {kDefaultSource, 15}},
       1,
       {{kPaperSize, 8}, {kOwnerName, 0}, {kDefaultSource, 7}}},
      {"colour, toner and quality bits come from the new",
       9,
       {{kTonerSave, 2}, {kCharBlackByte, 0xF1}, {kQualityWord, 0x8001}},
       1,
       {{kTonerSave, 2}, {kCharBlackByte, 0xF1}, {kQualityWord, 0x8001}}},
      {"an output paper as the source takes the new source",
       1024,
       {{kDefaultSource, 15}, {kOutPaperSize, 1025}},
       1,
       {{kDefaultSource, 15}, {kOutPaperSize, 1025}}},
      {"another colour leaves the new untouched", 9, {{kColor, 9}, {kPaperSize, 8}}, 0, {{kPaperSize, 8}}},
      {"another quality leaves the new untouched", 9, {{kQuality, 1200}}, 0, {{kQuality, 1200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> oldDm = base;
    put(oldDm, kDefaultSource, 7);
    put(oldDm, kOutPaperSize, c.oldOutPaper);
    put(oldDm, kOwnerName, 0);
    std::vector<BYTE> newDm = oldDm;
    for (auto [f, v] : c.newChanges) put(newDm, f, v);
    const std::vector<BYTE> newBefore = newDm;
    ASSERT_EQ(GrMergeResetDevmode(reinterpret_cast<const DEVMODEW*>(oldDm.data()),
                                  reinterpret_cast<DEVMODEW*>(newDm.data())),
              c.result);
    if (c.result == 0) {
      EXPECT_TRUE(newDm == newBefore);
    }
    for (auto [f, v] : c.expected) EXPECT_EQ(get(newDm, f), v) << "byte " << f.at;
  }
}

TEST_F(JobSettings, ResetMergeOfTheDuplexSwitchAndOfCopiesOfOtherSizes) {
  const std::vector<BYTE> base = devmode();
  auto merge = [](std::vector<BYTE>& o, std::vector<BYTE>& n) {
    return GrMergeResetDevmode(reinterpret_cast<const DEVMODEW*>(o.data()), reinterpret_cast<DEVMODEW*>(n.data()));
  };
  {
    std::vector<BYTE> o = base, n = base;
    n[436] ^= 0x08;  // rdmFuncSelectDuplex
    EXPECT_EQ(merge(o, n), 0);
  }
  // Copies of different sizes never merge: a smaller new copy would be
  // overrun, one without our private part read past its end.
  struct Case {
    const char* name;
    WORD oldSize, oldExtra, newSize, newExtra;
    bool breakNewTag;
    int result;
  } cases[] = {
      {"same sizes", 220, 1016, 220, 1016, false, 1},
      {"both larger private parts", 220, 1100, 220, 1100, false, 1},
      {"new smaller", 220, 1100, 220, 1016, false, 0},
      {"new without private part", 220, 1016, 220, 0, false, 0},
      {"new with a shorter public part", 220, 1016, 156, 1016, false, 0},
      {"new private part not ours", 220, 1016, 220, 1016, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> o(c.oldSize + c.oldExtra + 64, 0xAB), n(c.newSize + c.newExtra + 64, 0xCD);
    std::memcpy(o.data(), base.data(), std::min(o.size(), base.size()));
    std::memcpy(n.data(), base.data(), std::min(n.size(), base.size()));
    reinterpret_cast<DEVMODEW*>(o.data())->dmSize = c.oldSize;
    reinterpret_cast<DEVMODEW*>(o.data())->dmDriverExtra = c.oldExtra;
    reinterpret_cast<DEVMODEW*>(n.data())->dmSize = c.newSize;
    reinterpret_cast<DEVMODEW*>(n.data())->dmDriverExtra = c.newExtra;
    if (c.breakNewTag) n[kDmPrivateTagAt] ^= 0xFF;
    const std::vector<BYTE> before = n;
    EXPECT_EQ(merge(o, n), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(n == before);
    }
    // Nothing past the copy's own bytes is written.
    const size_t end = size_t{c.newSize} + c.newExtra;
    EXPECT_TRUE(std::equal(n.begin() + end, n.end(), before.begin() + end));
    if (c.result == 1) {
      EXPECT_TRUE(std::equal(n.begin() + 1236, n.begin() + end, o.begin() + 1236));
    }
  }
  EXPECT_EQ(GrMergeResetDevmode(nullptr, nullptr), 0);
}

}  // namespace
