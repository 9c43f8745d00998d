// The device pool: blocks come and go one by one or all at once.
#include <gtest/gtest.h>

#include "live_bytes.h"
#include "pdev/gr_pool.h"
#include "zplat/host.h"

TEST(GrPool, FreesOneBlockAndIgnoresForeignPointers) {
  GrPoolDestroy(GrPoolCreate());  // the platform's handle table grows once
  size_t before = zelt::test::LiveBytes();
  GrPool* pool = GrPoolCreate();
  ASSERT_NE(pool, nullptr);
  void* a = GrPoolAlloc(pool, 16);
  void* b = GrPoolAlloc(pool, 32);
  void* c = GrPoolAlloc(pool, 0);
  ASSERT_TRUE(a && b && c);
  GrPoolFree(pool, b);
  int foreign = 0;
  GrPoolFree(pool, &foreign);  // not the pool's: ignored
  GrPoolFree(pool, b);         // already gone: ignored
  GrPoolFree(pool, nullptr);
  GrPoolDestroy(pool);  // frees a and c
  EXPECT_EQ(zelt::test::LiveBytes(), before);
}

TEST(GrPool, RefusesWhatItCannotHold) {
  GrPool* pool = GrPoolCreate();
  EXPECT_EQ(GrPoolAlloc(pool, UINT64_MAX), nullptr);
  EXPECT_EQ(GrPoolAlloc(pool, UINT64_MAX - 4), nullptr);
  EXPECT_EQ(GrPoolAlloc(nullptr, 8), nullptr);
  zplat::faults::arm("alloc");
  EXPECT_EQ(GrPoolAlloc(pool, 8), nullptr);
  zplat::faults::clear();
  GrPoolDestroy(pool);
  GrPoolDestroy(nullptr);
}
