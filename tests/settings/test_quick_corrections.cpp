// Codes of a quick-settings block outside its tables write -1, and a scale
// code any number; the merge's validation and fallback walk correct those,
// and where the model does not describe the item (so nothing would) the
// item takes its model default when written.
#include <gtest/gtest.h>

#include "model_context.h"
#include "settings/item.h"
#include "settings/quick_settings.h"
#include "settings/validation.h"

namespace {

using zelt::test::ModelContextTest;

TEST_F(ModelContextTest, QuickCodesOutsideTheTablesEndCorrected) {
  const WORD ids[] = {38, 46, 53, 55, 56, 58, 61, 62, 63, 87, 89, 91, 92, 94, 119, 120, 121, 173};
  for (WORD id : ids) {
    for (int32_t bad : {-1, 5000, 0}) {
      if (bad != -1 && id != 89) continue;  // only the scale takes a number
      SCOPED_TRACE(testing::Message() << "item " << id << " value " << bad);
      DrvContext* ctx = buildOnSample("zelt-full.zmd");
      ASSERT_NE(ctx, nullptr);
      ContextItem* item = ItemFind(ctx, id);
      ASSERT_NE(item, nullptr);
      const uint64_t modelDefault = ItemGetRaw(ctx, id, nullptr);  // a fresh context holds the defaults
      ASSERT_NE(QuickSetItem(ctx, id, bad), 0u);
      // The merge's step 12: the fallback walk, validating every model-linked item.
      ItemApplyFallbackRules(nullptr, ctx, 2);
      const uint64_t now = ItemGetRaw(ctx, id, nullptr);
      const int check = ItemCheckValue(id, static_cast<int32_t>(now), ctx);
      if (check == 3) {
        EXPECT_EQ(now, modelDefault) << "not described: the model default, at write time";
      } else {
        // Described: valid now, or refused only because the rules exclude
        // the value (an excluded finisher position stays the model default).
        EXPECT_TRUE(check == 1 || now == modelDefault) << "check " << check << " value " << now;
      }
      const uint64_t asWritten = ItemSize(item) == 1 ? 0xFFu : ItemSize(item) == 2 ? 0xFFFFu : 0xFFFFFFFFu;
      if (bad == -1 && ItemType(item) < 16) {
        EXPECT_NE(now, asWritten) << "-1 never stays";
      }
    }
  }
}

}  // namespace
