// The sheet and dialog tests start from the full sample installed as the
// queue "Full".
#pragma once

#include <string>

#include "zeltctl_run.h"

namespace zelt::test {

inline Outcome addFullQueue() {
  return run("printer add Full --replace --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
}

class FullQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto added = addFullQueue();
    ASSERT_EQ(added.code, 0) << added.out;
  }
};

}  // namespace zelt::test
