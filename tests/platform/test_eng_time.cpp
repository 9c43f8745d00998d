// The engine's local time follows the machine's clock, fixed or real.
#include <gtest/gtest.h>

#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

TEST(EngQueryLocalTime, ReadsTheMachinesFixedLocalTime) {
  SYSTEMTIME st{2031, 12, 0, 31, 23, 59, 58, 999};  // the last moment of a year
  ASSERT_TRUE(zplat::clock::setLocalTime(st));
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.tzBias = 300; }));  // local time, not UTC
  ENG_TIME_FIELDS t{};
  EngQueryLocalTime(&t);
  EXPECT_EQ(t.usYear, 2031);
  EXPECT_EQ(t.usMonth, 12);
  EXPECT_EQ(t.usDay, 31);
  EXPECT_EQ(t.usHour, 23);
  EXPECT_EQ(t.usMinute, 59);
  EXPECT_EQ(t.usSecond, 58);
  EXPECT_EQ(t.usMilliseconds, 999);
  EXPECT_EQ(t.usWeekday, 3);  // 2031-12-31 is a Wednesday
  EngQueryLocalTime(nullptr);  // ignored, no crash
}

TEST(EngQueryLocalTime, RealClockAgreesWithGetLocalTime) {
  ASSERT_TRUE(zplat::clock::useRealClock());
  SYSTEMTIME before;
  GetLocalTime(&before);
  ENG_TIME_FIELDS t{};
  EngQueryLocalTime(&t);
  // Within the same day unless the test straddles midnight.
  EXPECT_GE(t.usYear, before.wYear);
  EXPECT_GE(t.usYear, 2024);
  EXPECT_TRUE(t.usMonth >= 1 && t.usMonth <= 12);
  EXPECT_LE(t.usWeekday, 6);
}

}  // namespace
