// Contexts built two ways (a path with a shortcut on and off) compared byte
// for byte: the DEVMODE buffer, the work record and the item states.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model_context.h"
#include "settings/devmode_records.h"
#include "settings/item.h"

namespace zelt::test {

// The bytes of a context that a build decides.
struct ContextBytes {
  std::vector<BYTE> devmode, work, rows;
};

template <typename T>
std::vector<BYTE> bytesOf(const T* p, size_t n) {
  const auto* b = reinterpret_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n * sizeof(T));
}

inline ContextBytes contextBytesOf(const DrvContext* c) {
  return {bytesOf(c->devmode, 1), bytesOf(c->work, 1),
          bytesOf(static_cast<const ContextItem*>(c->items->rows), c->items->count)};
}

// `got` equals `a` wherever two plain builds (`a`, `b`) agree; an 8-byte
// word in which they differ belongs to one context (its own blocks'
// addresses).
inline void expectSameWhereStable(const std::vector<BYTE>& a, const std::vector<BYTE>& b,
                                  const std::vector<BYTE>& got, const char* what) {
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

// `got` is the context two plain builds `a` and `b` made, in all three parts.
inline void expectSameContext(const ContextBytes& a, const ContextBytes& b, const ContextBytes& got) {
  expectSameWhereStable(a.devmode, b.devmode, got.devmode, "DEVMODE buffer");
  expectSameWhereStable(a.work, b.work, got.work, "work record");
  expectSameWhereStable(a.rows, b.rows, got.rows, "item states");
}

// The sample models and build modes the two-way tests go over.
struct SampleBuild {
  const char* sample;
  WORD flags;
};

// Builds more contexts on the model of the last buildOn, each kept until
// the test ends.
class TwoWayBuildTest : public ModelContextTest {
 protected:
  DrvContext* another(WORD flags) {
    DrvContext* c = CtxBuild(printer, printer, nullptr, flags, kKindGeneral, 0, nullptr, nullptr);
    if (c) built.push_back(c);
    return c;
  }
  // Another context with an application's DEVMODE merged into it, as a
  // document call makes it.
  DrvContext* anotherMerged(WORD flags) {
    DrvContext* c = another(flags);
    if (!c) return nullptr;
    std::vector<BYTE> app(c->devmode->bytes, c->devmode->bytes + kDmDevmodeSize);
    auto* dm = reinterpret_cast<DEVMODEW*>(app.data());
    dm->dmOrientation = 2;
    dm->dmCopies = 3;
    dm->dmPaperSize = 8;
    EXPECT_EQ(DmMergeIncoming(c, dm, kMergeInBuffer | kMergeDocument | kMergeNoSheet), 1);
    return c;
  }
};

}  // namespace zelt::test
