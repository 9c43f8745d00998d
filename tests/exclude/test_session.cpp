// The live-session set and the answer protocol of the exclusion exports.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "session/exc_session.h"

namespace {

// A result of 0 means the whole answer was delivered, and 1 means the caller must come back with a
// larger buffer. The needed size is reported either way, and a short buffer is left untouched, not
// partly filled.
TEST(ExcAnswer, TwoCallProtocol) {
  const char list[] = "A4\0A3\0";  // 7 bytes with the final NUL
  char buffer[16];
  struct Case {
    const char* what;
    int64_t length;
    int32_t size;
    bool withBuffer;
    int32_t result;
    // Kept apart from the result because an empty answer returns 0 without writing a byte.
    bool copied;
  } cases[] = {
      {"ask the size", 7, 0, true, 1, false},
      {"exact size", 7, 7, true, 0, true},
      {"larger", 7, 16, true, 0, true},
      {"one short", 7, 6, true, 1, false},
      {"negative size counts as 0", 7, -5, true, 1, false},
      {"NULL buffer with room", 7, 16, false, 1, false},
      {"nothing to copy", 0, 0, true, 0, false},
      {"nothing, NULL buffer", 0, 16, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Refilled for each case, so bytes copied by an earlier case can't pass for this one's.
    std::memset(buffer, 'x', sizeof buffer);
    // No case has this length, so an output left unwritten shows up.
    int32_t needed = -7;
    EXPECT_EQ(ExcAnswer(list, c.length, c.size, c.withBuffer ? buffer : nullptr, &needed), c.result);
    EXPECT_EQ(needed, c.length);
    EXPECT_EQ(std::memcmp(buffer, list, 7) == 0, c.copied);
    if (!c.copied) {
      EXPECT_EQ(buffer[0], 'x');
    }
    // The needed size may be left out.
    EXPECT_EQ(ExcAnswer(list, c.length, c.size, c.withBuffer ? buffer : nullptr, nullptr), c.result);
  }
}

TEST(ExcSessionSet, DeadHandlesAreAnsweredAsNull) {
  ExcSession a{}, b{}, never{};
  ASSERT_EQ(ExcSessionAdmit(&a), 0);
  ASSERT_EQ(ExcSessionAdmit(&b), 0);
  EXPECT_EQ(ExcSessionLive(&a), &a);
  EXPECT_EQ(ExcSessionLive(&b), &b);
  EXPECT_EQ(ExcSessionLive(&never), nullptr);
  EXPECT_EQ(ExcSessionLive(nullptr), nullptr);
  EXPECT_EQ(ExcSessionRetire(&a), 1);
  EXPECT_EQ(ExcSessionLive(&a), nullptr);
  EXPECT_EQ(ExcSessionRetire(&a), 0);  // a second free does nothing
  EXPECT_EQ(ExcSessionRetire(&never), 0);
  // Retiring one session must not lose another that was admitted beside it.
  EXPECT_EQ(ExcSessionLive(&b), &b);
  EXPECT_EQ(ExcSessionRetire(&b), 1);
}

TEST(ExcSessionSet, ManySessionsOnManyThreads) {
  // Admitted and retired in a mixed order from four threads; every live one
  // stays found and every retired one is gone, through the table's growth
  // and its removals.
  constexpr int kPerThread = 500;
  // Sized up front so the addresses handed to the set stay fixed. Each thread owns its own 500
  // elements, for example 1000 to 1499 for t = 2.
  std::vector<ExcSession> sessions(4 * kPerThread);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(ExcSessionAdmit(&sessions[t * kPerThread + i]), 0);
      for (int i = 0; i < kPerThread; i += 2) ASSERT_EQ(ExcSessionRetire(&sessions[t * kPerThread + i]), 1);
    });
  // The threads use the vector by reference, and the checks below need every admit and retire
  // finished.
  for (auto& th : threads) th.join();
  for (size_t i = 0; i < sessions.size(); ++i)
    EXPECT_EQ(ExcSessionLive(&sessions[i]) != nullptr, (i % kPerThread) % 2 == 1) << i;
  // 500 is even, so the survivors are exactly the odd indexes of the whole vector.
  for (size_t i = 1; i < sessions.size(); i += 2) EXPECT_EQ(ExcSessionRetire(&sessions[i]), 1);
  ExcSessionSetRelease();
  EXPECT_EQ(ExcSessionLive(&sessions[1]), nullptr);
}

// Positions count from 1, so position 744 reads index 743.
TEST(ExcSessionSet, PositionsOutOfRangeAreNeverGiven) {
  uint8_t given[kExcPositionCount] = {};
  int32_t values[kExcPositionCount] = {};
  ExcSession s{nullptr, nullptr, kExcPositionCount, given, values, 0, nullptr, 0, nullptr};
  given[0] = given[743] = 1;
  values[743] = 2;
  int32_t v = 0;
  EXPECT_EQ(ExcPositionGiven(&s, 1, &v), 1);
  EXPECT_EQ(ExcPositionGiven(&s, 744, &v), 1);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(ExcPositionGiven(&s, 0, &v), 0);
  EXPECT_EQ(ExcPositionGiven(&s, 745, &v), 0);
  // Cut to 16 bits this would be position 1, which is given, so the range check must see the full
  // value.
  EXPECT_EQ(ExcPositionGiven(&s, 0x10000 + 1, &v), 0);
  EXPECT_EQ(ExcPositionGiven(nullptr, 1, &v), 0);
}

}  // namespace
