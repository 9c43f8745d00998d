// The PJL texts of the sample models: the small sample's worked out by
// hand, every group of both samples filled to exactly its measure, and the
// full sample's JobStart frame under an allocation fault at each
// allocation in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live_bytes.h"
#include "model_context.h"
#include "pjl/pjl_text.h"
#include "settings/item.h"
#include "stream/le_bytes.h"
#include "stream_kit.h"
#include "zplat/host.h"

namespace zelt::test {
namespace {

// Measured, then filled into exactly the measured size; the lengths equal.
std::string filled(DrvContext* ctx, GrPjlTextBuilder builder) {
  int32_t measured = -1;
  if (builder(ctx, 0, nullptr, &measured) < 0) return "<failed>";
  std::vector<char> buffer(static_cast<size_t>(measured) + 1, '#');
  int32_t length = -1;
  EXPECT_GE(builder(ctx, measured, measured ? buffer.data() : nullptr, &length), 0);
  EXPECT_EQ(length, measured);
  EXPECT_EQ(buffer.back(), '#');
  return std::string(buffer.data(), static_cast<size_t>(length < 0 ? 0 : length));
}

class PjlSamplesTest : public ModelContextTest {};

TEST_F(PjlSamplesTest, SmallSampleTexts) {
  DrvContext* ctx = buildOnSample("zelt-small.zmd");
  ASSERT_NE(ctx, nullptr);
  // Command string 1, then copies (1 x 1 / 1) between "<1B>&l" and "X";
  // the duplex block's judge does not hold.
  EXPECT_EQ(filled(ctx, GrPjlJobStartText), "\x1b%-12345X\x1b" "E\x1b&l1X");
  ItemSetRaw(ctx, 58, 1);   // rdmFuncSelectDuplex
  ItemSetRaw(ctx, 12, 3);   // dmCopies
  EXPECT_EQ(filled(ctx, GrPjlJobStartText), "\x1b%-12345X\x1b" "E\x1b&l3X\x1b&l1S");
  EXPECT_EQ(filled(ctx, GrPjlPageStartText), "");
  EXPECT_EQ(filled(ctx, GrPjlPageEndText), "");
}

TEST_F(PjlSamplesTest, EveryGroupFillsExactlyItsMeasure) {
  for (const char* file : {"zelt-small.zmd", "zelt-full.zmd"}) {
    SCOPED_TRACE(file);
    DrvContext* ctx = buildOnSample(file);
    ASSERT_NE(ctx, nullptr);
    for (uint64_t duplex : {0, 1}) {
      ItemSetRaw(ctx, 58, duplex);
      for (GrPjlTextBuilder b : {GrPjlJobStartText, GrPjlPageStartText, GrPjlPageEndText})
        EXPECT_NE(filled(ctx, b), "<failed>");
    }
  }
}

TEST_F(PjlSamplesTest, JobStartFrameUnderAnAllocationFault) {
  DrvContext* ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  std::string whole;
  {
    StreamKit kit;  // also builds the model's node index once
    ASSERT_EQ(GrWriteJobStartFrame(kit.stream, ctx), 1);
    whole.assign(kit.recorder.bytes.begin() + 8, kit.recorder.bytes.end());
  }
  ASSERT_FALSE(whole.empty());
  for (int k = 0;; ++k) {
    SCOPED_TRACE(k);
    auto kit = std::make_unique<StreamKit>();
    const size_t before = LiveBytes();
    zplat::faults::arm("alloc", k, 1);
    const int ok = GrWriteJobStartFrame(kit->stream, ctx);
    const bool hit = zplat::faults::calls("alloc") > k;
    zplat::faults::disarm("alloc");
    EXPECT_EQ(LiveBytes(), before);
    const std::vector<uint8_t>& out = kit->recorder.bytes;
    if (ok) {
      // One frame whose length field is its payload, every byte written by
      // the builder: a conversion refused in one pass only shortens it.
      ASSERT_GE(out.size(), 8u);
      EXPECT_EQ(out[0], 0xF3);
      EXPECT_EQ(GrGet32(out.data() + 4), out.size() - 8);
      EXPECT_LE(out.size() - 8, whole.size());
    } else {
      EXPECT_TRUE(out.empty());
    }
    if (!hit) {
      EXPECT_EQ(std::string(out.begin() + 8, out.end()), whole);
      break;
    }
  }
}

}  // namespace
}  // namespace zelt::test
