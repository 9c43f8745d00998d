// A build and a merge read the machine, the spooler and the ini files once
// per operation: the contexts they make are byte for byte the contexts made
// when every read checks its source.
#include <gtest/gtest.h>

#include <string>

#include "context_bytes.h"
#include "settings/sys_env.h"

namespace {

using zelt::test::contextBytesOf;
using zelt::test::sampleText;

class ReadPassBuildTest : public zelt::test::TwoWayBuildTest {
 protected:
  void TearDown() override {
    SysSetReadPasses(1);
    TwoWayBuildTest::TearDown();
  }
};

TEST_F(ReadPassBuildTest, ContextsAreTheSameWithAndWithoutPasses) {
  const zelt::test::SampleBuild cases[] = {
      {"zelt-full.zmd", 0x0300}, {"zelt-full.zmd", 0x0000}, {"zelt-full.zmd", 0x0303},
      {"zelt-small.zmd", 0x0300}, {"zelt-small.zmd", 0x0000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.sample) + " flags " + std::to_string(k.flags));
    const std::string text = sampleText(k.sample);
    ASSERT_FALSE(text.empty());
    SysSetReadPasses(0);
    ASSERT_NE(buildOn(text, k.flags), nullptr);
    DrvContext* a = anotherMerged(k.flags);
    DrvContext* b = anotherMerged(k.flags);
    ASSERT_TRUE(a && b);
    const auto plainA = contextBytesOf(a), plainB = contextBytesOf(b);
    SysSetReadPasses(1);
    for (int round = 0; round < 2; ++round) {
      DrvContext* c = anotherMerged(k.flags);
      ASSERT_NE(c, nullptr);
      zelt::test::expectSameContext(plainA, plainB, contextBytesOf(c));
    }
  }
}

}  // namespace
