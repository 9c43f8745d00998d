// The change-flag word, load status, signed-adjustment control, lock bits,
// CalcMulDiv and the decimal-comma test.
#include <gtest/gtest.h>

#include <climits>

#include "item_context_kit.h"
#include "settings/item_predicates.h"

namespace {

using zelt::test::ItemContext;

TEST(ChangeFlags, AddAndClearSequence) {
  ItemContext c;
  DrvContext* ctx = c.get();
  for (int i = 0; i < kSnapshotLevels; ++i) c.work()->snapshotChangeFlags[i] = 0xF4000000u | DWORD(i);
  c.work()->snapshotDepth = 3;
  struct Step {
    char op;  // 'a' add, 'c' clear
    DWORD arg;
    DWORD word;  // the word after the step
  } steps[] = {
      {'a', 0x10000, 0x10000},
      {'a', 0x20005, 0x30005},      // brings a number
      {'a', 0x400000, 0x430005},    // a class without a number keeps it
      {'a', 0x1000007, 0x1430007},  // a new number replaces the old one
      {'a', 0, 0},                  // adding nothing resets the whole word
      {'a', 0x14000009, 0x14000009},
      {'c', 0x4000000, 0x10000009},  // below bit 28: the snapshots keep it
      {'c', 0x10000000, 0x9},
      {'c', 0xFFFF, 0},
  };
  for (const Step& s : steps) {
    if (s.op == 'a')
      EXPECT_EQ(CtxAddChangeFlags(ctx, s.arg), s.word) << std::hex << s.arg;
    else
      CtxClearChangeFlags(ctx, s.arg);
    EXPECT_EQ(CtxGetChangeFlags(ctx), s.word) << s.op << std::hex << s.arg;
  }
  // 0x4000000 stayed in the copies; 0x10000000 left every level.
  for (int i = 0; i < kSnapshotLevels; ++i) EXPECT_EQ(c.work()->snapshotChangeFlags[i], 0xE4000000u | DWORD(i)) << i;
  CtxClearChangeFlags(ctx, 0xC0000000u);
  for (int i = 0; i < kSnapshotLevels; ++i) EXPECT_EQ(c.work()->snapshotChangeFlags[i], 0x24000000u | DWORD(i)) << i;
}

TEST(ChangeFlags, NoContextIsHarmless) {
  EXPECT_EQ(CtxAddChangeFlags(nullptr, 0x10000), 0u);
  EXPECT_EQ(CtxGetChangeFlags(nullptr), 0u);
  CtxClearChangeFlags(nullptr, ~0u);
  DrvContext bare{};
  EXPECT_EQ(CtxAddChangeFlags(&bare, 0x10000), 0u);
}

TEST(LoadStatus, StoresZeroToThreeOnly) {
  ItemContext c;
  for (DWORD s : {3u, 0u, 2u}) {
    EXPECT_TRUE(CtxSetLoadStatus(c.get(), s));
    EXPECT_EQ(CtxGetLoadStatus(c.get()), s);
  }
  EXPECT_FALSE(CtxSetLoadStatus(c.get(), 4));
  EXPECT_EQ(CtxGetLoadStatus(c.get()), 2u);
  EXPECT_FALSE(CtxSetLoadStatus(nullptr, 1));
  EXPECT_EQ(CtxGetLoadStatus(nullptr), 0u);
}

TEST(SignedAdjust, RemembersOnlyThePositionAdjustments) {
  ItemContext c;
  ControlDef vertical{}, creep{}, empty{};
  vertical.item = ItemFind(c.get(), 701);
  creep.item = ItemFind(c.get(), 691);
  CtxNoteSignedAdjustControl(c.get(), &vertical);
  EXPECT_EQ(CtxGetSignedAdjustControl(c.get()), 701);
  CtxNoteSignedAdjustControl(c.get(), &creep);  // not an adjustment: unchanged
  CtxNoteSignedAdjustControl(c.get(), &empty);
  CtxNoteSignedAdjustControl(c.get(), nullptr);
  EXPECT_EQ(CtxGetSignedAdjustControl(c.get()), 701);
  ControlDef cut{};
  cut.item = ItemFind(c.get(), 708);
  CtxNoteSignedAdjustControl(c.get(), &cut);
  EXPECT_EQ(CtxGetSignedAdjustControl(c.get()), 708);
  CtxClearSignedAdjustControl(c.get());
  EXPECT_EQ(CtxGetSignedAdjustControl(c.get()), 0);
}

TEST(LockBits, EachPredicateReadsItsOwnBit) {
  using Pred = int (*)(DrvContext*);
  const struct {
    WORD id;
    Pred pred;
  } preds[] = {{10418, ItemIsDefaultLocked},     {10419, ItemIsTrayLocked},       {10420, ItemIsMediaLocked},
               {10421, ItemIsNupKindLocked},     {10422, ItemIsNupKindAllLocked}, {10423, ItemIsDuplexLocked},
               {10424, ItemIsPrintTypeLocked},   {10425, ItemIsResolutionLocked}, {10426, ItemIsColorLocked},
               {10427, ItemIsHeaderFooterLocked}};
  for (auto& p : preds) {
    ItemContext c;
    ItemSetRaw(c.get(), p.id, 1);
    for (auto& q : preds) EXPECT_EQ(q.pred(c.get()), q.id == p.id ? 1 : 0) << p.id << " asked " << q.id;
    EXPECT_EQ(ItemAnyLockSet(c.get()), 1);
  }
  EXPECT_EQ(ItemIsTrayLocked(nullptr), 0);
}

TEST(LockBits, AnyLockSetCountsTheLastBitAndNotTheLockInfo) {
  ItemContext c;
  EXPECT_EQ(ItemAnyLockSet(c.get()), 0);
  ItemSetRaw(c.get(), 10386, 0xFFFFFFFF);
  EXPECT_EQ(ItemGetLockInfo(c.get()), 0xFFFFFFFFu);
  EXPECT_EQ(ItemAnyLockSet(c.get()), 0);
  ItemSetRaw(c.get(), 10433, 1);  // rdmLock001InfoBit7
  EXPECT_EQ(ItemAnyLockSet(c.get()), 1);
}

TEST(LockBits, ControlLockMark) {
  ItemContext c;
  ControlDef control{};
  control.lockItemId = 10423;
  EXPECT_EQ(ItemControlIsLocked(c.get(), &control), 0);  // no lock string: no mark
  control.lockStringId = 10204;
  EXPECT_EQ(ItemControlIsLocked(c.get(), &control), 0);
  ItemSetRaw(c.get(), 10423, 1);
  EXPECT_EQ(ItemControlIsLocked(c.get(), &control), 1);
  control.lockItemId = 0;
  EXPECT_EQ(ItemControlIsLocked(c.get(), &control), 0);
  EXPECT_EQ(ItemControlIsLocked(c.get(), nullptr), 0);
}

TEST(CalcMulDiv, Table) {
  const struct {
    int32_t a, b, c, result;
    int error;
  } cases[] = {
      {210, 100, 297, 70, 0},
      {297, 100, 210, 141, 0},
      {-210, 100, 297, -70, 0},  // truncation toward zero
      {5, 5, 0, -1, 1},
      {INT_MAX, 100, 100, INT_MAX, 0},  // the product needs 64 bits
      {INT_MAX, 2, 1, INT_MAX, 1},
      {INT_MIN, 2, 1, INT_MIN, 1},
      {INT_MIN, 1, -1, INT_MAX, 1},
      {INT_MIN, INT_MIN, INT_MIN, INT_MIN, 0},
  };
  for (auto& k : cases) {
    int error = -1;
    EXPECT_EQ(CalcMulDiv(k.a, k.b, k.c), k.result) << k.a << "*" << k.b << "/" << k.c;
    EXPECT_EQ(CalcMulDivChecked(k.a, k.b, k.c, &error), k.result);
    EXPECT_EQ(error, k.error) << k.a << "*" << k.b << "/" << k.c;
  }
}

TEST(DecimalComma, LanguagesTwoToFifteen) {
  ItemContext c;
  for (unsigned lang : {0u, 1u, 2u, 4u, 15u, 16u, 21u, 255u}) {
    ItemSetRaw(c.get(), 169, lang);
    EXPECT_EQ(ItemUsesDecimalComma(c.get()), lang >= 2 && lang <= 15 ? 1 : 0) << lang;
  }
}

}  // namespace
