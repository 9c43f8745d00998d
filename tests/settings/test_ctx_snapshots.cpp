// The snapshot stack of the working DEVMODE (order, depth limit, what a
// restore clears, what a pop without restore keeps), the ownership of the
// variable tables and of the kept font-substitution table across push and
// pop, allocation failure during a push, and item-table snapshots.
//
// Driver blocks live in the platform's handle table, which keeps them
// reachable, so the leak checker cannot see a lost block; and the platform
// refuses a second free of a block quietly. These tests therefore compare
// the sanitizer's count of allocated bytes around each scenario and watch
// for ERROR_INVALID_HANDLE, which a refused free leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "hand_context.h"
#include "settings/ctx_services.h"
#include "settings/devmode_fonts.h"
#include "test_library.h"
#include "zplat/host.h"

namespace {

using zelt::test::HandContext;
using zelt::test::LiveBytes;

int g_pushed = 0, g_restored = 0;
int CountEvent(DrvContext*, DWORD code, void*, void*) {
  if (code == kFmEventSnapshotPushed) ++g_pushed;
  if (code == kFmEventSnapshotRestored) ++g_restored;
  return 0;
}
const FeatureModule kCounterRow[1] = {{0, nullptr, nullptr, nullptr, CountEvent}};

constexpr size_t kMarkAt = 100;  // a byte of the public DEVMODE part

struct TableKind {
  WORD item;
  size_t countAt;
  size_t rowBytes;
};
constexpr TableKind kKinds[4] = {
    {kItemFontTable, 1248, 128},
    {kItemDeviceFont, 1256, 68},
    {kItemOptionFont, 1264, 68},
    {kItemInstOptionFont, 1272, 68},
};

void SetCount(DevmodeBuffer* dm, size_t at, int16_t n) {
  BYTE b[2] = {static_cast<BYTE>(n & 0xFF), static_cast<BYTE>((n >> 8) & 0xFF)};
  std::memcpy(dm->bytes + at, b, 2);
}

// A table of `rows` rows filled with `fill`, installed as the context's
// table (releasing the one it replaces) with its count in the buffer.
void* Install(DrvContext* ctx, const TableKind& k, int16_t rows, BYTE fill) {
  void* t = SysAllocZero(static_cast<size_t>(rows) * k.rowBytes);
  std::memset(t, fill, static_cast<size_t>(rows) * k.rowBytes);
  EXPECT_EQ(CtxSetVarTable(ctx, k.item, t, rows), 1);
  SetCount(ctx->devmode, k.countAt, rows);
  return t;
}

bool Filled(const void* t, size_t bytes, BYTE fill) {
  const BYTE* p = static_cast<const BYTE*>(t);
  for (size_t i = 0; i < bytes; ++i)
    if (p[i] != fill) return false;
  return true;
}

// Whether a block is still allocated; leaves the last error as it was, since
// the teardown reads it.
bool Live(const void* block) {
  DWORD error = GetLastError();
  bool live = GlobalSize(const_cast<void*>(block)) != 0;
  SetLastError(error);
  return live;
}

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zelt::test::setModuleTable(kCounterRow, 1);
    g_pushed = g_restored = 0;
    zelt::test::SettleBookkeeping();
    baseline_ = LiveBytes();
    hc_ = std::make_unique<HandContext>();
    SetLastError(0);
  }
  void TearDown() override {
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << "a block was freed twice";
    hc_.reset();
    EXPECT_EQ(LiveBytes(), baseline_) << "blocks leaked";
    zelt::test::setModuleTable(nullptr, 0);
  }
  DrvContext* ctx() { return hc_->ctx; }
  WorkRecord& work() { return hc_->work(); }
  BYTE& mark() { return hc_->bytes()[kMarkAt]; }

  size_t baseline_ = 0;
  std::unique_ptr<HandContext> hc_;
};

TEST_F(SnapshotTest, PopsRestoreInReverseOrderOfPushes) {
  ASSERT_EQ(CtxCreateModules(ctx()), 1);
  const char states[] = "ABCD";
  for (int i = 0; i < 4; ++i) {
    mark() = static_cast<BYTE>(states[i]);
    work().changeFlags = 0x10000u * (i + 1) | i;
    EXPECT_EQ(CtxPushSnapshot(ctx()), 1);  // the one module heard event 26
    EXPECT_EQ(CtxSnapshotDepth(ctx()), i + 1);
  }
  EXPECT_EQ(g_pushed, 4);
  EXPECT_NE(work().snapshots[3], nullptr);  // the fourth level was allocated on reach
  mark() = 'E';
  for (int i = 3; i >= 0; --i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CtxPopSnapshot(ctx(), 1), 1);
    EXPECT_EQ(mark(), static_cast<BYTE>(states[i]));
    EXPECT_EQ(work().changeFlags, 0x10000u * (i + 1) | i);
    mark() = 'E';
  }
  EXPECT_EQ(g_restored, 4);
  EXPECT_EQ(CtxSnapshotDepth(ctx()), 0);
  EXPECT_EQ(CtxPopSnapshot(ctx(), 1), 0);  // an empty stack restores nothing
  EXPECT_EQ(mark(), 'E');
  EXPECT_EQ(g_restored, 4);
}

TEST_F(SnapshotTest, NinthPushIsRefusedAndNothingIsLost) {
  ASSERT_EQ(CtxCreateModules(ctx()), 1);
  for (int i = 1; i <= kSnapshotLevels; ++i) {
    mark() = static_cast<BYTE>(i);
    ASSERT_EQ(CtxPushSnapshot(ctx()), 1) << i;
  }
  mark() = 9;
  EXPECT_EQ(CtxPushSnapshot(ctx()), 0);
  EXPECT_EQ(CtxSnapshotDepth(ctx()), kSnapshotLevels);
  EXPECT_EQ(g_pushed, kSnapshotLevels);
  for (int i = kSnapshotLevels; i >= 1; --i) {
    ASSERT_EQ(CtxPopSnapshot(ctx(), 1), 1);
    EXPECT_EQ(mark(), i);
  }
}

TEST_F(SnapshotTest, RestoreClearsChangeStatesAndDirtyWhileKeepingTheEdits) {
  ASSERT_EQ(CtxCreateModules(ctx()), 1);
  for (int restore : {1, 0}) {
    SCOPED_TRACE(restore);
    mark() = 'A';
    work().changeFlags = 0x20000u;
    work().dirty = 0;
    ASSERT_EQ(CtxPushSnapshot(ctx()), 1);
    ASSERT_EQ(CtxSnapshotDepth(ctx()), 1);
    // Edits after the push: a value, change states (with preset and
    // watermark bits beside them), the dirty flag and the change word.
    mark() = 'B';
    hc_->item(0).state = kItemStateChanged | kItemStatePreset;
    hc_->item(2).state = 0x2 | kItemStateWatermark;
    work().dirty = 1;
    work().changeFlags = 0x1030000u | 7;

    EXPECT_EQ(CtxPopSnapshot(ctx(), restore), 1);
    EXPECT_EQ(g_restored, 1) << "event 27 comes with a restore only";
    if (restore) {
      EXPECT_EQ(mark(), 'A');
      EXPECT_EQ(hc_->item(0).state, kItemStatePreset);
      EXPECT_EQ(hc_->item(2).state, kItemStateWatermark);
      EXPECT_EQ(work().dirty, 0);
      EXPECT_EQ(work().changeFlags, 0x20000u);
    } else {
      EXPECT_EQ(mark(), 'B');
      EXPECT_EQ(hc_->item(0).state, kItemStateChanged | kItemStatePreset);
      EXPECT_EQ(hc_->item(2).state, 0x2 | kItemStateWatermark);
      EXPECT_EQ(work().dirty, 1);
      EXPECT_EQ(work().changeFlags, 0x1030000u | 7);
    }
    EXPECT_EQ(CtxSnapshotDepth(ctx()), 0);
  }
}

// The level is copied in slices and the rows are cleared several at a
// time: a restore must bring back every byte (the first, the slices' edges,
// the last) and clear every row, the rows past the last full group too.
TEST_F(SnapshotTest, RestoreBringsBackEveryByteAndClearsEveryRow) {
  hc_ = std::make_unique<HandContext>(WORD{7});
  ASSERT_EQ(CtxCreateModules(ctx()), 1);
  for (size_t i = 0; i < kDmBufferSize; ++i) hc_->bytes()[i] = static_cast<BYTE>(i * 7 + 3);
  // The table slots hold the context's own tables, as a restore leaves them.
  CtxSyncVarSlots(ctx());
  std::vector<BYTE> pushed(hc_->bytes(), hc_->bytes() + kDmBufferSize);
  ASSERT_EQ(CtxPushSnapshot(ctx()), 1);
  for (size_t at : {size_t{0}, size_t{1023}, size_t{1024}, size_t{10239}, size_t{10240}, kDmBufferSize - 1})
    hc_->bytes()[at] ^= 0xFF;
  for (WORD i = 0; i < 7; ++i) hc_->item(i).state = kItemStateChangeMask | kItemStatePreset;
  ASSERT_EQ(CtxPopSnapshot(ctx(), 1), 1);
  EXPECT_EQ(std::memcmp(hc_->bytes(), pushed.data(), kDmBufferSize), 0);
  for (WORD i = 0; i < 7; ++i) EXPECT_EQ(hc_->item(i).state, kItemStatePreset) << i;
}

TEST_F(SnapshotTest, LevelsCopyBytesOnlyAndRestorePutsTheOwnedTablesBack) {
  DevmodeBuffer* dm = ctx()->devmode;
  void* original[4];
  for (int i = 0; i < 4; ++i) original[i] = Install(ctx(), kKinds[i], static_cast<int16_t>(i + 2), BYTE(0x10 + i));
  size_t held = LiveBytes();
  ASSERT_EQ(CtxPushSnapshot(ctx()), 0);
  ASSERT_EQ(CtxPushSnapshot(ctx()), 0);
  EXPECT_EQ(LiveBytes(), held) << "a level copies no table";

  // Between push and pop every table is replaced; the store releases the
  // old one, though both levels' slots still name it.
  void* replacement[4];
  for (int i = 0; i < 4; ++i) {
    replacement[i] = SysAllocZero(kKinds[i].rowBytes);
    std::memset(replacement[i], 0x70 + i, kKinds[i].rowBytes);
    ASSERT_EQ(CtxSetVarTable(ctx(), kKinds[i].item, replacement[i], 1), 1);
    EXPECT_FALSE(Live(original[i])) << i;
  }

  ASSERT_EQ(CtxPopSnapshot(ctx(), 0), 1);
  ASSERT_EQ(CtxPopSnapshot(ctx(), 1), 1);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The restored bytes carry the old pointers and counts; the slots name
    // the context's tables again, and the old counts read within them.
    EXPECT_EQ(DmGetVarTable(dm, kKinds[i].item), replacement[i]);
    EXPECT_EQ(CtxGetVarTable(ctx(), kKinds[i].item, nullptr), replacement[i]);
    EXPECT_EQ(CtxVarTableRows(ctx(), kKinds[i].item), 1);
    EXPECT_TRUE(Filled(replacement[i], kKinds[i].rowBytes, BYTE(0x70 + i)));
  }
  // A level still held when the context goes owns nothing to free (the
  // fixture's teardown checks the balance).
  ASSERT_EQ(CtxPushSnapshot(ctx()), 0);
}

// A dialog replaced the substitution table after the push: the table in
// force at the push is kept for rollback.
TEST_F(SnapshotTest, KeptSubstitutionTableIsRestoredOrFreed) {
  DevmodeBuffer* dm = ctx()->devmode;
  for (int restore : {1, 0}) {
    SCOPED_TRACE(restore);
    void* first = Install(ctx(), kKinds[0], 2, 0x11);
    ASSERT_EQ(CtxPushSnapshot(ctx()), 0);
    void* second = SysAllocZero(3 * 128);
    std::memset(second, 0x22, 3 * 128);
    ASSERT_EQ(DmSetFontSubstTable(ctx(), 3, second), 1);
    EXPECT_EQ(work().firstSubstTable, first);
    EXPECT_EQ(work().firstSubstCount, 2u);

    ASSERT_EQ(CtxPopSnapshot(ctx(), restore), 1);
    EXPECT_EQ(work().firstSubstTable, nullptr);
    EXPECT_EQ(work().firstSubstHeld, 0);
    void* now = CtxGetVarTable(ctx(), kItemFontTable, nullptr);
    EXPECT_EQ(DmGetVarTable(dm, kItemFontTable), now);
    if (restore) {
      EXPECT_EQ(now, first);
      EXPECT_FALSE(Live(second));
      EXPECT_EQ(CtxVarTableRows(ctx(), kItemFontTable), 2);
    } else {
      EXPECT_EQ(now, second);
      EXPECT_FALSE(Live(first));
      EXPECT_EQ(CtxVarTableRows(ctx(), kItemFontTable), 3);
    }
    CtxSetVarTable(ctx(), kItemFontTable, nullptr, 0);
    SetCount(dm, 1248, 0);
  }
}

// The table kept before a push was not in force at it: restoring that level
// leaves the context's table in place (never the pointer in the level's
// bytes, whose table is gone) and keeps the rollback for the outer level.
TEST_F(SnapshotTest, RestoreNeverFollowsAPointerFromTheLevel) {
  void* first = Install(ctx(), kKinds[0], 2, 0x11);
  void* second = SysAllocZero(128);
  ASSERT_EQ(DmSetFontSubstTable(ctx(), 1, second), 1);
  ASSERT_EQ(CtxPushSnapshot(ctx()), 0);
  void* third = SysAllocZero(128);
  ASSERT_EQ(DmSetFontSubstTable(ctx(), 1, third), 1);
  EXPECT_FALSE(Live(second));
  ASSERT_EQ(CtxPopSnapshot(ctx(), 1), 1);
  EXPECT_EQ(DmGetVarTable(ctx()->devmode, kItemFontTable), third);
  EXPECT_EQ(work().firstSubstTable, first);
  EXPECT_TRUE(Live(first));
  // The context's end frees the kept table once (teardown balance).
}

TEST_F(SnapshotTest, PushFailingForItsBufferChangesNothing) {
  for (int i = 0; i < 4; ++i) Install(ctx(), kKinds[i], 2, BYTE(0x30 + i));
  // Three levels held, so the next push needs a buffer of its own.
  for (int i = 0; i < kSnapshotPrebuilt; ++i) ASSERT_EQ(CtxPushSnapshot(ctx()), 0);
  mark() = 'N';
  work().changeFlags = 0x40000u;

  zplat::faults::arm("alloc", 0, 1);
  EXPECT_EQ(CtxPushSnapshot(ctx()), 0);
  zplat::faults::disarm("alloc");
  EXPECT_EQ(CtxSnapshotDepth(ctx()), kSnapshotPrebuilt);
  EXPECT_EQ(work().snapshots[kSnapshotPrebuilt], nullptr);
  // A push and pop leave that buffer behind for the next push, which then
  // needs no allocation at all.
  ASSERT_EQ(CtxPushSnapshot(ctx()), 0);
  ASSERT_EQ(CtxPopSnapshot(ctx(), 0), 1);
  ASSERT_NE(work().snapshots[kSnapshotPrebuilt], nullptr);
  zplat::faults::arm("alloc", 0, 1);
  CtxPushSnapshot(ctx());
  zplat::faults::disarm("alloc");
  EXPECT_EQ(CtxSnapshotDepth(ctx()), kSnapshotPrebuilt + 1);
  mark() = 'X';
  ASSERT_EQ(CtxPopSnapshot(ctx(), 1), 1);
  EXPECT_EQ(mark(), 'N');
  EXPECT_EQ(work().changeFlags, 0x40000u);
  EXPECT_TRUE(Filled(DmGetVarTable(ctx()->devmode, kItemOptionFont), 2 * 68, 0x32));
}

TEST_F(SnapshotTest, ItemTableSnapshotRestoresEveryRecord) {
  hc_->item(1).state = kItemStateChanged;
  hc_->item(1).attributes = 0x10000u;
  TableRef* copy = ItemSnapshotTable(ctx());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->count, 3);
  hc_->item(1).state = 0x2 | kItemStateQuality;
  hc_->item(1).attributes = 0;
  hc_->item(2).id = 999;
  ItemRestoreTable(ctx(), copy);
  EXPECT_EQ(hc_->item(1).state, kItemStateChanged);
  EXPECT_EQ(hc_->item(1).attributes, 0x10000u);
  EXPECT_EQ(hc_->item(2).id, 102u);

  ItemRestoreTable(ctx(), nullptr);                // nothing to restore
  ItemRestoreTable(nullptr, ItemSnapshotTable(ctx()));  // nowhere to restore: freed
  EXPECT_EQ(ItemSnapshotTable(nullptr), nullptr);

  for (int k = 0; k < 2; ++k) {
    zplat::faults::arm("alloc", k, 1);
    EXPECT_EQ(ItemSnapshotTable(ctx()), nullptr) << k;
    zplat::faults::disarm("alloc");
  }
}

}  // namespace
