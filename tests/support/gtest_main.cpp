#include <gtest/gtest.h>

#include "message_boxes.h"
#include "test_root.h"
#include "zplat/host.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  zelt::test::useFreshRoot();
  zelt::test::failOnUnexpectedMessageBoxes();
  // A message loop waiting for input that its script does not give fails the
  // test instead of hanging.
  zplat::ui::setStallHandler([](const std::string& why, void*) { ADD_FAILURE() << "user interface: " << why; },
                             nullptr);
  // A double free of a driver block fails the test instead of passing quietly.
  zplat::memory::abortOnBadFree(true);
  return RUN_ALL_TESTS();
}
