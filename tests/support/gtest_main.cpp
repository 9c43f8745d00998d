#include <gtest/gtest.h>

#include "message_boxes.h"
#include "test_root.h"
#include "zplat/host.h"

namespace {
// Every test gets a folder of its own, as when each runs in its own process:
// a program run whole then passes exactly when its tests pass one by one.
// A suite's SetUpTestSuite runs in a folder of the suite's.
class RootPerTest : public ::testing::EmptyTestEventListener {
  void OnTestSuiteStart(const ::testing::TestSuite&) override {
    zelt::test::takeKeepSuiteRoot(true);
    zelt::test::useTestRoot();
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    if (!zelt::test::takeKeepSuiteRoot(false)) zelt::test::useTestRoot();
  }
};
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  zelt::test::useFreshRoot();
  if (!zelt::test::isChildOfTest()) testing::UnitTest::GetInstance()->listeners().Append(new RootPerTest);
  zelt::test::failOnUnexpectedMessageBoxes();
  // A message loop waiting for input that its script does not give fails the
  // test instead of hanging.
  zplat::ui::setStallHandler([](const std::string& why, void*) { ADD_FAILURE() << "user interface: " << why; },
                             nullptr);
  // A double free of a driver block fails the test instead of passing quietly.
  zplat::memory::abortOnBadFree(true);
  return RUN_ALL_TESTS();
}
