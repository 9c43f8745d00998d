// A build and a merge read the machine, the spooler and the ini files once
// per operation: the contexts they make are byte for byte the contexts made
// when every read checks its source.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model_context.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/sys_env.h"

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

// `got` equals `a` wherever two builds without passes (`a`, `b`) agree; an
// 8-byte word in which they differ belongs to one context (its own blocks'
// addresses).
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

class ReadPassBuildTest : public ModelContextTest {
 protected:
  void TearDown() override {
    SysSetReadPasses(1);
    ModelContextTest::TearDown();
  }
  // A context built on the current model with an application's DEVMODE
  // merged into it, as a document call makes it.
  DrvContext* buildAndMerge(WORD flags) {
    DrvContext* c = CtxBuild(printer, printer, nullptr, flags, kKindGeneral, 0, nullptr, nullptr);
    if (!c) return nullptr;
    built.push_back(c);
    std::vector<BYTE> app(c->devmode->bytes, c->devmode->bytes + kDmDevmodeSize);
    auto* dm = reinterpret_cast<DEVMODEW*>(app.data());
    dm->dmOrientation = 2;
    dm->dmCopies = 3;
    dm->dmPaperSize = 8;
    EXPECT_EQ(DmMergeIncoming(c, dm, kMergeInBuffer | kMergeDocument | kMergeNoSheet), 1);
    return c;
  }
};

TEST_F(ReadPassBuildTest, ContextsAreTheSameWithAndWithoutPasses) {
  const struct {
    const char* sample;
    WORD flags;
  } cases[] = {
      {"zelt-full.zmd", 0x0300}, {"zelt-full.zmd", 0x0000}, {"zelt-full.zmd", 0x0303},
      {"zelt-small.zmd", 0x0300}, {"zelt-small.zmd", 0x0000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.sample) + " flags " + std::to_string(k.flags));
    const std::string text = sampleText(k.sample);
    ASSERT_FALSE(text.empty());
    SysSetReadPasses(0);
    ASSERT_NE(buildOn(text, k.flags), nullptr);
    DrvContext* a = buildAndMerge(k.flags);
    DrvContext* b = buildAndMerge(k.flags);
    ASSERT_TRUE(a && b);
    const Image plainA = imageOf(a), plainB = imageOf(b);
    SysSetReadPasses(1);
    for (int round = 0; round < 2; ++round) {
      DrvContext* c = buildAndMerge(k.flags);
      ASSERT_NE(c, nullptr);
      const Image got = imageOf(c);
      expectSame(plainA.devmode, plainB.devmode, got.devmode, "DEVMODE buffer");
      expectSame(plainA.work, plainB.work, got.work, "work record");
      expectSame(plainA.rows, plainB.rows, got.rows, "item states");
    }
  }
}

}  // namespace
