#include <gtest/gtest.h>

#include "message_boxes.h"
#include "test_root.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  zelt::test::useFreshRoot();
  zelt::test::failOnUnexpectedMessageBoxes();
  return RUN_ALL_TESTS();
}
