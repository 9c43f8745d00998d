// The model defaults kept per image: a context whose defaults are copied
// from a kept walk is byte for byte the context the walk builds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model_context.h"
#include "settings/devmode_records.h"
#include "settings/item.h"

namespace {

using zelt::test::ModelContextTest;
using zelt::test::sampleText;

struct Image {
  std::vector<BYTE> devmode, work, rows;
};

template <typename T>
std::vector<BYTE> bytesOf(const T* p, size_t n) {
  const auto* b = reinterpret_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n * sizeof(T));
}

Image imageOf(const DrvContext* c) {
  return {bytesOf(c->devmode, 1), bytesOf(c->work, 1),
          bytesOf(static_cast<const ContextItem*>(c->items->rows), c->items->count)};
}

// `got` equals `a` wherever two walks (`a`, `b`) agree; an 8-byte word in
// which they differ belongs to one context (its own blocks' addresses).
void expectSame(const std::vector<BYTE>& a, const std::vector<BYTE>& b, const std::vector<BYTE>& got,
                const char* what) {
  ASSERT_EQ(got.size(), a.size()) << what;
  ASSERT_EQ(b.size(), a.size()) << what;
  size_t differing = 0;
  for (size_t word = 0; word < a.size(); word += 8) {
    size_t end = word + 8 < a.size() ? word + 8 : a.size();
    if (std::memcmp(&a[word], &b[word], end - word) != 0) continue;
    for (size_t i = word; i < end; ++i)
      if (got[i] != a[i] && differing++ < 5) ADD_FAILURE() << what << " byte " << i;
  }
  EXPECT_EQ(differing, 0u) << what;
}

class DefaultsCacheTest : public ModelContextTest {
 protected:
  void TearDown() override {
    DmSetDefaultsCache(1);
    ModelContextTest::TearDown();
  }
  DrvContext* another(WORD flags) {
    DrvContext* c = CtxBuild(printer, printer, nullptr, flags, kKindGeneral, 0, nullptr, nullptr);
    if (c) built.push_back(c);
    return c;
  }
};

TEST_F(DefaultsCacheTest, KeptDefaultsGiveTheWalksBytes) {
  const struct {
    const char* sample;
    WORD flags;
  } cases[] = {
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
    Image walkA = imageOf(a), walkB = imageOf(b);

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
    for (DrvContext* c : {first, second}) {
      Image got = imageOf(c);
      expectSame(walkA.devmode, walkB.devmode, got.devmode, "DEVMODE buffer");
      expectSame(walkA.work, walkB.work, got.work, "work record");
      expectSame(walkA.rows, walkB.rows, got.rows, "item states");
    }
  }
}

}  // namespace
