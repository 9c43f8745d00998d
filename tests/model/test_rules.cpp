// The rule evaluator and the rule queries on contexts of model texts.
#include <gtest/gtest.h>

#include "model/model_queries.h"
#include "model/rules.h"
#include "model_context.h"
#include "settings/item.h"

namespace {

using zelt::test::ModelContextTest;

TEST_F(ModelContextTest, FullSampleBuildsWithRules) {
  DrvContext* c = buildOnSample("zelt-full.zmd");
  ASSERT_NE(c, nullptr);
  const OptionNode* duplex = MdlFindOptionNode(ItemFind(c, 1) ? 1 : 1, c);
  (void)duplex;
  EXPECT_NE(RuleFindFeatureRules(MdlNodeFeatureKey(MdlFindOptionNode(8, c)), c), nullptr);
}

}  // namespace
