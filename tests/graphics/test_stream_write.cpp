// The write path and the frames: pieces, failures, PJL frames and
// passthrough.
#include <gtest/gtest.h>

#include <string>

#include "stream/record_layout.h"
#include "stream_kit.h"
#include "zplat/host.h"

using zelt::test::StreamKit;

TEST(StreamWrite, PiecesOfAtMost4096AndAShortWriteStops) {
  struct Case {
    int failAt;
    DWORD shortBy;
    std::vector<uint32_t> calls;
    size_t accepted;
    bool ok;
  };
  const Case cases[] = {
      {-1, 0, {4096, 904}, 5000, true},
      {0, 96, {4096}, 0, false},   // the module reports 4,000 written: the second piece is not sent
      {1, 0, {4096, 904}, 4096, false},  // the second call fails
  };
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  for (const Case& c : cases) {
    StreamKit kit;
    kit.recorder.failAtCall = c.failAt;
    kit.recorder.shortBy = c.shortBy;
    EXPECT_EQ(GrWriteOutput(kit.stream, data.data(), data.size()), c.ok ? 1 : 0);
    EXPECT_EQ(kit.recorder.calls, c.calls);
    EXPECT_EQ(kit.recorder.bytes, std::vector<uint8_t>(data.begin(), data.begin() + static_cast<long>(c.accepted)));
    EXPECT_EQ(kit.outputFailed(), !c.ok);
  }
}

TEST(StreamWrite, LengthZeroAndAnUnboundWriterWriteNothing) {
  StreamKit kit;
  EXPECT_EQ(GrWriteOutput(kit.stream, nullptr, 0), 1);
  kit.stream->module = nullptr;  // as after the document's end
  EXPECT_EQ(GrWriteOutput(kit.stream, "abcd", 4), 1);
  kit.bind();
  kit.stream->write = nullptr;
  EXPECT_EQ(GrWriteOutput(kit.stream, "abcd", 4), 1);
  EXPECT_TRUE(kit.recorder.calls.empty());
  EXPECT_FALSE(kit.outputFailed());
}

namespace {

// A builder whose filling pass can misbehave.
struct BuilderScript {
  std::string text;
  int32_t measureResult = 0;
  int32_t fillResult = 0;
  int32_t fillExtra = 0;  // the fill writes and reports this many bytes more (or fewer) than measured
  bool sawZeroedBuffer = true;
};
BuilderScript* gScript = nullptr;

int32_t scriptedBuilder(DrvContext*, int32_t capacity, char* buffer, int32_t* length) {
  BuilderScript& s = *gScript;
  if (!buffer) {
    *length = static_cast<int32_t>(s.text.size());
    return s.measureResult;
  }
  for (int32_t i = 0; i < capacity + 4; ++i)
    if (buffer[i] != 0) s.sawZeroedBuffer = false;
  int32_t n = static_cast<int32_t>(s.text.size()) + s.fillExtra;
  if (n < 0) n = 0;
  std::memcpy(buffer, s.text.data(), static_cast<size_t>(std::min<int32_t>(n, capacity)));
  *length = n;
  return s.fillResult;
}

}  // namespace

TEST(StreamWrite, PjlFrameCarriesTheFillingPassCount) {
  struct Case {
    BuilderScript script;
    std::vector<uint8_t> frame;  // empty: no frame, result 0
  };
  Case cases[] = {
      {{"@PJL\r\n"}, {0xF3, 0, 0, 0, 6, 0, 0, 0, '@', 'P', 'J', 'L', '\r', '\n'}},
      {{""}, {0xF3, 0, 0, 0, 0, 0, 0, 0}},                              // empty payload
      {{"@PJL\r\n", 0, 0, -2}, {0xF3, 0, 0, 0, 4, 0, 0, 0, '@', 'P', 'J', 'L'}},  // a shorter fill
      {{"@PJL\r\n", 0, 0, 1}, {}},                                      // a fill past its measure
      {{"@PJL\r\n", -1, 0, 0}, {}},                                     // measuring fails
      {{"@PJL\r\n", 0, -1, 0}, {}},                                     // filling fails
  };
  for (Case& c : cases) {
    StreamKit kit;
    gScript = &c.script;
    int ok = GrWritePjlFrame(kit.stream, nullptr, grf::kJobStart, scriptedBuilder);
    EXPECT_EQ(ok, c.frame.empty() ? 0 : 1) << c.script.text << " " << c.script.fillExtra;
    EXPECT_EQ(kit.recorder.bytes, c.frame);
    EXPECT_TRUE(c.script.sawZeroedBuffer);
  }
  gScript = nullptr;
}

TEST(StreamWrite, PjlFrameFailsCleanlyWithoutMemory) {
  StreamKit kit;
  BuilderScript script{"@PJL\r\n"};
  gScript = &script;
  zplat::faults::arm("alloc");
  EXPECT_EQ(GrWritePjlFrame(kit.stream, nullptr, grf::kPageEnd, scriptedBuilder), 0);
  zplat::faults::clear();
  EXPECT_TRUE(kit.recorder.calls.empty());
  gScript = nullptr;
}

TEST(StreamWrite, PageStartIsFollowedByAnEmptyBodyFrame) {
  StreamKit kit;
  ASSERT_EQ(GrWritePageStartFrame(kit.stream, nullptr), 1);
  // The page-start text is empty until the PJL builder lands.
  EXPECT_EQ(kit.recorder.bytes, (std::vector<uint8_t>{0xF4, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0, 0, 0, 0, 0, 0, 0}));
  kit.recorder.failAtCall = static_cast<int>(kit.recorder.calls.size());
  EXPECT_EQ(GrWritePageStartFrame(kit.stream, nullptr), 0);
  EXPECT_EQ(kit.recorder.calls.size(), 3u);  // no body frame after a failed page start
}

TEST(StreamWrite, PassthroughFlushesFirstAndGoesRaw) {
  StreamKit kit;
  ASSERT_NE(GrEmitClipNone(kit.stream), nullptr);
  ASSERT_EQ(GrWritePassthrough(kit.stream, "RAW!", 4), 1);
  EXPECT_EQ(kit.recorder.bytes,
            (std::vector<uint8_t>{0xF5, 0, 0, 0, 4, 0, 0, 0, 0x37, 0, 0, 0, 'R', 'A', 'W', '!'}));
  EXPECT_EQ(kit.stream->bytesBuffered, 0u);

  StreamKit failing;
  ASSERT_NE(GrEmitClipNone(failing.stream), nullptr);
  failing.recorder.failAtCall = 0;
  EXPECT_EQ(GrWritePassthrough(failing.stream, "RAW!", 4), 0);
  EXPECT_EQ(failing.recorder.calls.size(), 1u);  // the raw bytes were not tried
  EXPECT_EQ(failing.stream->bytesBuffered, 0u);  // the flush still emptied the buffer
}

TEST(StreamWrite, PassthroughOnTheFirstPageHoldsDrawingFrames) {
  GrStreamDeviceFacts facts{};
  facts.holdDrawing = TRUE;
  StreamKit kit(facts);
  ASSERT_NE(GrEmitClipNone(kit.stream), nullptr);
  EXPECT_EQ(GrFlushCommandBuffer(kit.stream), 1);
  EXPECT_TRUE(kit.recorder.calls.empty());
  EXPECT_EQ(kit.stream->recordCount, 0u);
}
