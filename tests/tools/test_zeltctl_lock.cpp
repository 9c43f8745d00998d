// zeltctl lock show: the locks of a freshly installed queue (none stored),
// with and without the listed files, and bad command lines.
#include <gtest/gtest.h>

#include <string>

#include "zeltctl_run.h"

using zelt::test::run;

namespace {

TEST(ZeltctlLock, ShowsTheStoredLocks) {
  ASSERT_EQ(run(std::string("printer add P --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  for (const char* args : {"lock show P", "lock show P --files"}) {
    const auto r = run(args, true);
    EXPECT_EQ(r.code, 0) << args << "\n" << r.err;
    EXPECT_NE(r.out.find("lock bits: rdmLock000InfoBit="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tray           off LockTrayData="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("header/footer  off"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("lock defaults  "), std::string::npos) << r.out;
  }
  struct Case {
    const char* args;
    int code;
  } bad[] = {{"lock show", 2}, {"lock show P --nope", 2}, {"lock open P", 2}, {"lock show NoSuchPrinter", 1}};
  for (const Case& c : bad) {
    const auto r = run(c.args, true);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_TRUE(r.out.empty()) << c.args << "\n" << r.out;
  }
}

}  // namespace
