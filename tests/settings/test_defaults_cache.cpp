// The model defaults kept per image: a context whose defaults are copied
// from a kept walk is byte for byte the context the walk builds.
#include <gtest/gtest.h>

#include <string>

#include "context_bytes.h"

namespace {

using zelt::test::contextBytesOf;
using zelt::test::sampleText;

class DefaultsCacheTest : public zelt::test::TwoWayBuildTest {
 protected:
  void TearDown() override {
    DmSetDefaultsCache(1);
    TwoWayBuildTest::TearDown();
  }
};

TEST_F(DefaultsCacheTest, KeptDefaultsGiveTheWalksBytes) {
  const zelt::test::SampleBuild cases[] = {
      {"zelt-full.zmd", 0x0300}, {"zelt-full.zmd", 0x0303}, {"zelt-full.zmd", 0x0000},
      {"zelt-small.zmd", 0x0300}, {"zelt-small.zmd", 0x0303},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.sample) + " flags " + std::to_string(k.flags));
    const std::string text = sampleText(k.sample);
    DmSetDefaultsCache(0);
    DrvContext* a = buildOn(text, k.flags);
    DrvContext* b = another(k.flags);
    ASSERT_TRUE(a && b);
    const auto walkA = contextBytesOf(a), walkB = contextBytesOf(b);

    DmSetDefaultsCache(1);
    const long hits = DmDefaultsCacheHits();
    // The image is freed and built again: what was kept for the old one
    // (maybe at the same address) must not be used.
    DrvContext* first = buildOn(text, k.flags);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(DmDefaultsCacheHits(), hits);
    DrvContext* second = another(k.flags);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(DmDefaultsCacheHits(), hits + 1);
    for (DrvContext* c : {first, second}) zelt::test::expectSameContext(walkA, walkB, contextBytesOf(c));
  }
}

}  // namespace
