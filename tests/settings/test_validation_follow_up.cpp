// The follow-up work around validation: every item's transacts, the user
// quality set a DEVMODE selects, and the two re-check events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model_image.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/devmode_records.h"
#include "settings/item_predicates.h"
#include "step_log.h"
#include "settings/public_model.h"
#include "settings/validation.h"
#include "test_library.h"
#include "validation_fixture.h"
#include "zplat/host.h"

namespace {

std::vector<DWORD> g_events;
int recordEvent(DrvContext*, DWORD code, void*, void*) {
  g_events.push_back(code);
  return 0;
}
const FeatureModule kValidationFollowUpRecorder[1] = {{0, nullptr, nullptr, nullptr, recordEvent}};

class FollowUpTest : public zelt::test::ValidationTest {
 protected:
  void SetUp() override {
    zelt::test::setModuleTable(kValidationFollowUpRecorder, 1);
    ValidationTest::SetUp();
  }
  void TearDown() override {
    ValidationTest::TearDown();
    zelt::test::setModuleTable(nullptr, 0);
  }
};

enum : WORD { kCopies = 12, kCollate = 19, kUseUserMacro = 176, kUserPrintMacro = 179 };

// Transact list 1 of dmCopies turns collation on for several copies.
TEST_F(FollowUpTest, TransactsRunForEveryItemWithANode) {
  ASSERT_NE(full(), nullptr);
  ItemSetRaw(ctx, kCopies, 5);
  ItemSetRaw(ctx, kCollate, 0);
  EXPECT_EQ(ItemRunAllTransacts(ctx), static_cast<int>(ctx->items->count));
  EXPECT_EQ(raw(kCollate), 1);
  // One item: no node gives 0 and changes nothing.
  ItemSetRaw(ctx, kCollate, 0);
  EXPECT_EQ(ItemRunTransact(ctx, 37), 0);
  EXPECT_EQ(raw(kCollate), 0);
  ItemRunTransact(ctx, kCopies);
  EXPECT_EQ(raw(kCollate), 1);
  // A single copy leaves it.
  ItemSetRaw(ctx, kCopies, 1);
  ItemSetRaw(ctx, kCollate, 0);
  ItemRunAllTransacts(ctx);
  EXPECT_EQ(raw(kCollate), 0);
  EXPECT_EQ(ItemRunAllTransacts(nullptr), 0);
}

// The image's follow-up bits say, for every id, whether the node the id
// finds has follow-up changes; they are built once per image and a new
// image (another model) gets its own.
TEST_F(FollowUpTest, TransactBitsFollowTheImageNodes) {
  ASSERT_NE(full(), nullptr);
  const uint64_t* bits = MdlTransactIds(ctx->image);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(MdlTransactIds(ctx->image), bits);
  auto bit = [&](WORD id) { return (bits[id >> 6] >> (id & 63)) & 1; };
  std::vector<WORD> ids;
  const ContextItem* rows = TableRows<const ContextItem>(ctx->items);
  for (WORD i = 0; i < ctx->items->count; ++i) ids.push_back(static_cast<WORD>(rows[i].id));
  for (const OptionNode* n = MdlFirstNode(ctx); n; n = MdlNodeNext(n)) ids.push_back(MdlNodeOptionId(n));
  int set = 0;
  for (WORD id : ids) {
    if (!id) continue;
    EXPECT_EQ(bit(id) != 0, RuleNodeHasTransacts(MdlFindOptionSlot(id, ctx))) << id;
    set += bit(id) != 0;
  }
  EXPECT_GT(set, 0);
  EXPECT_NE(bit(kCopies), 0u);
  // Another model: its own bits, without dmCopies's follow-up changes.
  ASSERT_NE(on(""), nullptr);
  bits = MdlTransactIds(ctx->image);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(bit(kCopies), 0u);
  EXPECT_EQ(MdlTransactIds(nullptr), nullptr);
}

// The image's described bits say, for every id, whether the id finds a node
// without judges (the fallback walk passes over the others); a new image
// gets its own.
TEST_F(FollowUpTest, DescribedBitsFollowTheImageNodes) {
  for (const char* model : {"full", ""}) {
    SCOPED_TRACE(model);
    ASSERT_NE(*model ? full() : on(""), nullptr);
    const uint64_t* bits = MdlDescribedIds(ctx->image);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(MdlDescribedIds(ctx->image), bits);
    auto bit = [&](WORD id) { return ((bits[id >> 6] >> (id & 63)) & 1) != 0; };
    int set = 0, clear = 0;
    for (unsigned id = 1; id <= 10434; ++id) {
      const bool has = MdlFindOptionSlot(static_cast<WORD>(id), ctx) != nullptr;
      EXPECT_EQ(bit(static_cast<WORD>(id)), has) << id;
      (has ? set : clear) += 1;
    }
    if (*model) {
      EXPECT_GT(set, 0);  // the bare model describes nothing
    }
    EXPECT_GT(clear, 0);
  }
  EXPECT_EQ(MdlDescribedIds(nullptr), nullptr);
}

TEST_F(FollowUpTest, BroadcastsRaiseTheirEvents) {
  ASSERT_NE(on(""), nullptr);
  g_events.clear();
  CtxBroadcastRecheck(ctx);
  CtxBroadcastPublicApplied(ctx);
  EXPECT_EQ(g_events, (std::vector<DWORD>{11, 13}));
}

// The user quality set loads only for a selected set 32-39 or 160, its name
// only under merge flag 0x80000; no memory for the path skips the load.
TEST_F(FollowUpTest, UserQualitySetLoadsWhenSelected) {
  ASSERT_NE(on(""), nullptr);
  struct Row {
    int use;
    int macro;
    DWORD flags;
    bool loads;  // the settings-file load ran: it starts from a fresh status
    const char* log;
  } rows[] = {
      {1, 32, 0, true, ""},
      {1, 39, 0, true, ""},
      // The set's name is read too (storage_user_presets covers it).
      {1, 160, kMergeKeepExcluded, true, ""},
      {1, 31, 0, false, ""},
      {1, 40, 0, false, ""},
      {1, 128, 0, false, ""},
      {0, 32, kMergeKeepExcluded, false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.use << " " << r.macro);
    ItemSetRaw(ctx, kUseUserMacro, r.use);
    ItemSetRaw(ctx, kUserPrintMacro, r.macro);
    ctx->work->mergeFlags = r.flags;
    CtxSetLoadStatus(ctx, 3);
    zelt::test::StepLogClear();
    ItemApplyUserMacro(ctx);
    EXPECT_EQ(std::string(zelt::test::StepLogText()), r.log);
    EXPECT_EQ(CtxGetLoadStatus(ctx), r.loads ? 0u : 3u);
  }
  ItemSetRaw(ctx, kUseUserMacro, 1);
  ItemSetRaw(ctx, kUserPrintMacro, 33);
  CtxSetLoadStatus(ctx, 3);
  zelt::test::StepLogClear();
  zplat::faults::arm("alloc", 0, 1);
  ItemApplyUserMacro(ctx);
  zplat::faults::disarm("alloc");
  EXPECT_EQ(std::string(zelt::test::StepLogText()), "");
  EXPECT_EQ(CtxGetLoadStatus(ctx), 3u);
}

}  // namespace
