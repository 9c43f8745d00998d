// The model queries on contexts of model texts.
#include <gtest/gtest.h>

#include "model/model_queries.h"
#include "model_context.h"

namespace {
using zelt::test::ModelContextTest;
TEST_F(ModelContextTest, Placeholder) {}
}  // namespace
