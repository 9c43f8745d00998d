// The exclusion library's translation of a failed query's Windows error.
#include <gtest/gtest.h>

#include "device/bidi_errors.h"

namespace {

TEST(BidiErrors, MapTable) {
  struct Row {
    int32_t error;
    // Error 102 maps to 0, which is a real answer and differs from the 200 given without a map.
    int32_t value;
  } rows[] = {{14, 201}, {56, 201}, {10, 202}, {102, 0}, {5, 200}, {0, 200}, {-1, 200}};
  for (const Row& r : rows) EXPECT_EQ(ApiLookupError(r.error, kBidiErrorMap), r.value) << r.error;
  EXPECT_EQ(ApiLookupError(14, nullptr), 200);
}

TEST(BidiErrors, OnlyARegisteredHandleRecordsTheError) {
  WorkRecord work{};
  DrvContext ctx{};
  ctx.work = &work;
  // No row maps to 7, so an unwanted write would show.
  DWORD slot = 7;
  SetLastError(56);
  ApiMapBidiError(&ctx, nullptr);  // an exclusion session: nothing recorded
  EXPECT_EQ(slot, 7u);
  ApiSetErrorSlot(&ctx, &slot);
  SetLastError(10);
  ApiMapBidiError(&ctx, nullptr);
  EXPECT_EQ(slot, 202u);
  // The mapped 0 is stored too, replacing the earlier 202.
  SetLastError(102);
  ApiMapBidiError(&ctx, nullptr);
  EXPECT_EQ(slot, 0u);
  // Null unregisters the slot: error 14 would have stored 201, but the 0 stays.
  ApiSetErrorSlot(&ctx, nullptr);
  SetLastError(14);
  ApiMapBidiError(&ctx, nullptr);
  EXPECT_EQ(slot, 0u);
}

}  // namespace
