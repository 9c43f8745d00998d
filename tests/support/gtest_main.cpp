#include <gtest/gtest.h>

#include "test_root.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  zelt::test::useFreshRoot();
  return RUN_ALL_TESTS();
}
