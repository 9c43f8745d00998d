// The resolution limit: the tint-block rule, the administrator's resolution
// lock (with locked codes that have no table row), the paper-size checks by
// load share, the scaled and poster sizes in 64 bits, and the check item
// ZLD_ResolutionOverCheck, which writes settings each time a rule reads it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/image_layout.h"
#include "model/judge_dispatch.h"
#include "model/judge_items.h"
#include "model/judge_resolution.h"
#include "model/rules.h"
#include "model_context.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "settings/name_tables.h"

namespace {

using zelt::test::ModelContextTest;

enum : WORD {
  kJudgeResolutionPaperSize = 8,
  kPrintQuality = 14,
  kDstResolutionW = 38,
  kSrcLength = 40,
  kSrcWidth = 41,
  kJudgeResolutionOutPaperSize = 46,
  kDstLength = 47,
  kDstWidth = 48,
  kScaleSwitch = 55,
  kJudgeResolutionNupSwitch = 56,
  kScaleType = 87,
  kScaleH = 89,
  kScaleV = 90,
  kNupPostKind = 91,
  kJudgeResolutionNupType = 92,
  kLoadShare = 227,
  kTintBlockUi = 540,
  kResolutionLockBit = 10425,
  kLockedResolution = 10434,
  kOverCheck = 855,
};

// No paper geometry: the recompute of the paper items finds no printable
// area and leaves the dot items as a test sets them. The rule group puts
// a judge reading ZLD_ResolutionOverCheck on dmCopies.
const char kModel[] = R"(*FileVersion: 9.00
*Judge 1=Over: ZLD_ResolutionOverCheck == 1
*Exclusive: {
 { ZLD_dmCopies Over NULL NULL NULL NULL NULL NULL }
}
)";

class ResolutionLimitTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOn(kModel);
    ASSERT_NE(ctx, nullptr);
    // A4 as source and output, printed by the host, fitting at any dpi.
    record()->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    record()->dmPaperSize = 9;
    set(kJudgeResolutionPaperSize, 9);
    set(kJudgeResolutionOutPaperSize, 9);
    set(kLoadShare, 0);
    set(kTintBlockUi, 0);
    set(kResolutionLockBit, 0);
    set(kScaleSwitch, 0);
    set(kJudgeResolutionNupSwitch, 0);
    setDst(9000, 6000);
    setSrc(9000, 6000);
  }
  DEVMODEW* record() { return reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes); }
  void set(WORD id, uint64_t raw) { ItemSetRaw(ctx, id, raw); }
  int64_t raw(WORD id) { return static_cast<int64_t>(ItemGetRaw(ctx, id, nullptr)); }
  void setDst(uint32_t length, uint32_t width) {
    set(kDstLength, length);
    set(kDstWidth, width);
  }
  void setSrc(uint32_t length, uint32_t width) {
    set(kSrcLength, length);
    set(kSrcWidth, width);
  }
  void lock(WORD code) {
    set(kResolutionLockBit, 1);
    set(kLockedResolution, code);
  }

  DrvContext* ctx = nullptr;
};

// ---- Without the lock ------------------------------------------------------------------

TEST_F(ResolutionLimitTest, LimitByQualityPaperAndLoadShare) {
  const struct {
    const char* what;
    int quality;
    int loadShare;
    int outPaper;
    uint32_t dstLength, dstWidth, srcLength, srcWidth;
    WORD expected;
  } cases[] = {
      {"600 dpi fits whatever the paper", 600, 0, 9, 90000, 90000, 90000, 90000, 0},
      {"a preset quality fits", -3, 0, 9, 90000, 90000, 90000, 90000, 0},
      {"1200: destination one dot over the wide limit", 1200, 0, 9, 9000, 32125, 100, 100, 600},
      {"1200: destination at the wide limit", 1200, 0, 9, 9000, 32124, 100, 100, 0},
      {"1200: the length counts as well", 1200, 0, 9, 32125, 100, 100, 100, 600},
      {"1200: the source is not asked", 1200, 1, 9, 100, 100, 40000, 40000, 0},
      {"output as source: the source decides", 1200, 2, 1024, 100, 100, 9000, 32125, 600},
      {"output as source: the destination is not asked", 1200, 2, 1024, 40000, 40000, 9000, 32124, 0},
      {"load share 3: one dot over 30708", 1200, 3, 9, 9000, 30709, 100, 100, 600},
      {"load share 3: at 30708", 1200, 3, 9, 9000, 30708, 100, 100, 0},
  };
  for (const auto& c : cases) {
    set(kPrintQuality, static_cast<uint16_t>(c.quality));
    set(kLoadShare, static_cast<uint64_t>(c.loadShare));
    set(kJudgeResolutionOutPaperSize, static_cast<uint16_t>(c.outPaper));
    setDst(c.dstLength, c.dstWidth);
    setSrc(c.srcLength, c.srcWidth);
    EXPECT_EQ(JudgeGetResolutionLimit(ctx, 0), c.expected) << c.what;
    EXPECT_EQ(JudgeGetResolutionLimitStrict(ctx, 0), c.expected) << c.what;
  }
}

TEST_F(ResolutionLimitTest, RecomputeFollowsTheResolutionOfTheMode) {
  // Mode 0 derives the resolution items from dmPrintQuality ...
  set(kPrintQuality, 1200);
  set(kDstResolutionW, 300);
  EXPECT_EQ(JudgeGetResolutionLimit(ctx, 0), 0);
  EXPECT_EQ(raw(kDstResolutionW), 1200);
  // ... mode 1 dmPrintQuality from rdmDstResolutionW, which then decides.
  set(kDstResolutionW, 1200);
  set(kPrintQuality, 300);
  setDst(9000, 32125);
  EXPECT_EQ(JudgeGetResolutionLimit(ctx, 1), 600);
  EXPECT_EQ(raw(kPrintQuality), 1200);
}

TEST_F(ResolutionLimitTest, TintBlockRaisesLowResolutionsAtOnce) {
  set(kTintBlockUi, 1);
  set(kDstResolutionW, 300);  // a recompute would make it 400
  for (int quality : {200, 400}) {
    set(kPrintQuality, static_cast<uint64_t>(quality));
    EXPECT_EQ(JudgeGetResolutionLimit(ctx, 0), 600) << quality;
    EXPECT_EQ(raw(kDstResolutionW), 300) << "nothing recomputed at " << quality;
  }
  // Other resolutions and mode 1 go the ordinary way.
  set(kPrintQuality, 300);
  EXPECT_EQ(JudgeGetResolutionLimit(ctx, 0), 0);
  EXPECT_EQ(raw(kDstResolutionW), 300);  // the recompute ran: 300 from 300
  set(kPrintQuality, 400);
  set(kDstResolutionW, 400);
  EXPECT_EQ(JudgeGetResolutionLimit(ctx, 1), 0);
}

// ---- With the lock -----------------------------------------------------------------------

TEST_F(ResolutionLimitTest, LockedResolutionStrictAndNonStrict) {
  lock(4);  // 1200 dpi
  setDst(9000, 32125);  // needs the 600 limit at 1200
  const struct {
    int strict;
    int old;
    WORD expected;
  } cases[] = {
      {1, 400, 0},     // the job was at most at the limit before the lock
      {0, 400, 600},   // non-strict answers only an old value equal to the limit
      {0, 600, 0},
      {1, 600, 0},
      {1, 1200, 600},  // the smaller of limit and locked
  };
  for (const auto& c : cases) {
    set(kPrintQuality, static_cast<uint64_t>(c.old));
    EXPECT_EQ(JudgeComputeResolutionLimit(ctx, 0, c.strict), c.expected) << c.strict << " " << c.old;
    EXPECT_EQ(raw(kPrintQuality), 1200) << "R keeps the locked value";
    EXPECT_EQ(raw(kDstResolutionW), 1200) << "derived from the locked value";
  }
  // A paper that fits: limit 0, the smaller of 0 and 1200.
  setDst(9000, 9000);
  set(kPrintQuality, 400);
  EXPECT_EQ(JudgeGetResolutionLimit(ctx, 0), 0);
  EXPECT_EQ(raw(kPrintQuality), 1200);
  // Build switch 2 is on in this build, so the lock bit alone decides.
  set(kResolutionLockBit, 0);
  set(kPrintQuality, 400);
  EXPECT_EQ(JudgeGetResolutionLimit(ctx, 0), 0);
  EXPECT_EQ(raw(kPrintQuality), 400);
}

// Codes 7 and 0 (and any code the table lacks) name no resolution: the lock
// does not apply, R is not written, and the answer is the one without it.
TEST_F(ResolutionLimitTest, LockedCodeWithoutRowDoesNotApply) {
  for (WORD code : {WORD(7), WORD(0), WORD(999)}) {
    lock(code);
    setDst(9000, 32125);
    set(kPrintQuality, 400);
    EXPECT_EQ(JudgeGetResolutionLimit(ctx, 0), 0) << code;
    EXPECT_EQ(raw(kPrintQuality), 400) << code;
    set(kPrintQuality, 1200);
    EXPECT_EQ(JudgeGetResolutionLimitStrict(ctx, 0), 600) << code;
    EXPECT_EQ(raw(kPrintQuality), 1200) << code;
    set(kDstResolutionW, 600);
    EXPECT_EQ(JudgeGetResolutionLimit(ctx, 1), 0) << code;
    EXPECT_EQ(raw(kDstResolutionW), 600) << code;
  }
  // The same setup with a code the table holds does apply the lock.
  lock(4);
  set(kPrintQuality, 400);
  EXPECT_EQ(JudgeGetResolutionLimit(ctx, 0), 600);
  EXPECT_EQ(raw(kPrintQuality), 1200);
}

TEST_F(ResolutionLimitTest, TintBlockOnLockedLowResolution) {
  set(kTintBlockUi, 1);
  lock(2);  // 400 dpi
  set(kPrintQuality, 1200);
  EXPECT_EQ(JudgeGetResolutionLimit(ctx, 0), 600);
  EXPECT_EQ(raw(kPrintQuality), 1200) << "answered before the lock writes R";
  // In mode 1 the tint-block rule does not apply: the lock writes R.
  set(kDstResolutionW, 1200);
  EXPECT_EQ(JudgeGetResolutionLimit(ctx, 1), 0);
  EXPECT_EQ(raw(kDstResolutionW), 400);
}

// ---- Size checks ---------------------------------------------------------------------------

TEST_F(ResolutionLimitTest, ScaledAndPosterSizes) {
  const struct {
    const char* what;
    uint32_t width, length;
    int scale, scaleType, scaleH, scaleV;
    int nup, postKind, nupType;
    int expected;
  } cases[] = {
      {"plain at the limit", 30708, 30708, 0, 0, 0, 0, 0, 0, 0, 1},
      {"plain one over", 30709, 100, 0, 0, 0, 0, 0, 0, 0, 0},
      {"160% of 20000 is 32000", 20000, 100, 1, 0, 160, 100, 0, 0, 0, 0},
      {"150% of 20000 is 30000", 20000, 100, 1, 0, 150, 100, 0, 0, 0, 1},
      {"type 0 scales the length by rdmScaleV", 100, 20000, 1, 0, 100, 160, 0, 0, 0, 0},
      {"type 1 scales the length by rdmScaleH", 100, 20000, 1, 1, 160, 100, 0, 0, 0, 0},
      {"type 2 does not scale", 20000, 100, 1, 2, 160, 160, 0, 0, 0, 1},
      {"scale switch clear", 20000, 100, 0, 0, 160, 160, 0, 0, 0, 1},
      {"truncated toward zero", 19193, 100, 1, 0, 160, 100, 0, 0, 0, 1},  // 30708.8
      {"poster k=1 doubles the width", 15354, 20000, 0, 0, 0, 0, 1, 9, 32769, 1},
      {"poster k=1 doubles the width, one over", 15355, 20000, 0, 0, 0, 0, 1, 9, 32769, 0},
      {"poster k=1 doubles the length", 20000, 15355, 0, 0, 0, 0, 1, 9, 32769, 0},
      {"poster k=1 square: the length", 20000, 20000, 0, 0, 0, 0, 1, 9, 32769, 0},
      {"poster k=2", 15354, 15354, 0, 0, 0, 0, 1, 9, 32770, 1},
      {"poster k=3", 15354, 100, 0, 0, 0, 0, 1, 9, 32771, 0},
      {"type 32768 is no poster", 20000, 20000, 0, 0, 0, 0, 1, 9, 32768, 1},
      {"not the poster kind", 20000, 20000, 0, 0, 0, 0, 1, 8, 32770, 1},
      {"scale wins over poster", 20000, 100, 1, 0, 100, 100, 1, 9, 32770, 1},
      {"scale type 2 leaves it to the poster", 20000, 100, 1, 2, 100, 100, 1, 9, 32770, 0},
      // A 32-bit product would wrap to a small or negative size and pass.
      {"poster k=32767 in 64 bits", 131073, 131073, 0, 0, 0, 0, 1, 9, 65535, 0},
      {"scale 65535% in 64 bits", 65540, 65540, 1, 1, 65535, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    setSrc(c.length, c.width);
    set(kScaleSwitch, static_cast<uint64_t>(c.scale));
    set(kScaleType, static_cast<uint64_t>(c.scaleType));
    set(kScaleH, static_cast<uint64_t>(c.scaleH));
    set(kScaleV, static_cast<uint64_t>(c.scaleV));
    set(kJudgeResolutionNupSwitch, static_cast<uint64_t>(c.nup));
    set(kNupPostKind, static_cast<uint64_t>(c.postKind));
    set(kJudgeResolutionNupType, static_cast<uint64_t>(c.nupType));
    EXPECT_EQ(JudgeIsScaledPaperWithinLimit(ctx), c.expected) << c.what;
  }
  // Through the limit: load share 3 asks the scaled size as well.
  setSrc(100, 20000);
  set(kJudgeResolutionNupSwitch, 0);
  set(kScaleSwitch, 1);
  set(kScaleType, 0);
  set(kScaleH, 160);
  set(kScaleV, 100);
  set(kLoadShare, 3);
  set(kPrintQuality, 1200);
  EXPECT_EQ(JudgeGetResolutionLimit(ctx, 0), 600);
  set(kScaleH, 150);
  EXPECT_EQ(JudgeGetResolutionLimit(ctx, 0), 0);
}

TEST_F(ResolutionLimitTest, PaperChecksAskBothSides) {
  const struct {
    uint32_t dstL, dstW, srcL, srcW;
    int dst, dstWide, srcWide;
  } cases[] = {
      {30708, 30708, 32124, 32124, 1, 1, 1},
      {30709, 100, 32125, 100, 0, 1, 0},
      {100, 30709, 100, 32125, 0, 1, 0},
      {32125, 100, 100, 100, 0, 0, 1},
      {0xFFFFFFFFu, 100, 100, 0x80000000u, 0, 0, 0},  // u32 items compare unsigned
  };
  for (const auto& c : cases) {
    setDst(c.dstL, c.dstW);
    setSrc(c.srcL, c.srcW);
    EXPECT_EQ(JudgeIsDstPaperWithinLimit(ctx), c.dst) << c.dstL << "x" << c.dstW;
    EXPECT_EQ(JudgeIsDstPaperWithinWideLimit(ctx), c.dstWide) << c.dstL << "x" << c.dstW;
    EXPECT_EQ(JudgeIsSrcPaperWithinWideLimit(ctx), c.srcWide) << c.srcL << "x" << c.srcW;
  }
}

TEST_F(ResolutionLimitTest, NullContextAnswersNone) {
  EXPECT_EQ(JudgeGetResolutionLimit(nullptr, 0), 0);
  EXPECT_EQ(JudgeGetResolutionLimitStrict(nullptr, 1), 0);
  EXPECT_EQ(JudgeDispatch(nullptr, kOverCheck), 1u);  // no limit: not over
}

// ---- ZLD_ResolutionOverCheck --------------------------------------------------------------

class OverCheckTest : public ResolutionLimitTest {
 protected:
  // The compiled judge "ZLD_ResolutionOverCheck == 1" of dmCopies' group.
  const RuleCell* overJudge() {
    const SymbolDef* copies = TblFindSymbolByName("ZLD_dmCopies");
    if (!copies) return nullptr;
    const RuleNode* node = RuleFindFeatureRules(copies->symbol, ctx);
    if (!node) return nullptr;
    return reinterpret_cast<const RuleCell*>(ImgPtr(node, offsetof(RuleNode, judgeA)));
  }
};

// Each read applies the lock again and recomputes the paper items: the rule
// evaluator's memo cannot hide a read.
TEST_F(OverCheckTest, EveryReadWritesTheSettings) {
  lock(4);
  setDst(9000, 9000);
  for (int read = 0; read < 3; ++read) {
    set(kDstResolutionW, 600);
    set(kPrintQuality, 300);
    EXPECT_EQ(JudgeDispatch(ctx, kOverCheck), 1u) << read;  // 0 limit: not over
    EXPECT_EQ(raw(kDstResolutionW), 1200) << read;
    EXPECT_EQ(raw(kPrintQuality), 1200) << "recomputed on read " << read;
  }
  // Strict: a job that was at 600 with a paper needing 600 is not over.
  setDst(9000, 32125);
  set(kDstResolutionW, 600);
  EXPECT_EQ(JudgeDispatch(ctx, kOverCheck), 1u);
  set(kDstResolutionW, 1200);
  EXPECT_EQ(JudgeDispatch(ctx, kOverCheck), 0u);
  // Without the lock nothing is written into R, but the items still follow it.
  set(kResolutionLockBit, 0);
  set(kDstResolutionW, 600);
  set(kPrintQuality, 300);
  EXPECT_EQ(JudgeDispatch(ctx, kOverCheck), 1u);
  EXPECT_EQ(raw(kDstResolutionW), 600);
  EXPECT_EQ(raw(kPrintQuality), 600);
}

TEST_F(OverCheckTest, RuleReadingTheItemWritesEachTime) {
  const RuleCell* judge = overJudge();
  ASSERT_NE(judge, nullptr);
  // The rule evaluator reaches the judges through JudgeEvaluateItem.
  ItemSetRaw(ctx, 7, 2);  // landscape: item 839 reads 1
  ASSERT_EQ(JudgeEvaluateItem(ctx, 839), JudgeDispatch(ctx, 839));
  lock(4);
  setDst(9000, 9000);
  for (int read = 0; read < 2; ++read) {
    set(kDstResolutionW, 600);
    set(kPrintQuality, 300);
    EXPECT_EQ(RuleEvaluate(judge, ctx), 1u) << read;
    EXPECT_EQ(raw(kDstResolutionW), 1200) << read;
    EXPECT_EQ(raw(kPrintQuality), 1200) << read;
  }
  set(kDstResolutionW, 1200);
  setDst(9000, 32125);
  EXPECT_EQ(RuleEvaluate(judge, ctx), 0u);
}

}  // namespace
