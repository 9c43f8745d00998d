// The command buffer: where records land, when blocks are chained and
// flushed, and how an abandoned record leaves the buffer.
#include <gtest/gtest.h>

#include "stream/le_bytes.h"
#include "stream/record_layout.h"
#include "stream_decoder.h"
#include "stream_kit.h"
#include "zplat/host.h"

using zelt::test::StreamKit;

namespace {

// The frame lines of what the kit's writer received.
std::vector<std::string> frames(const StreamKit& kit) {
  zelt::stream::Decoded d = zelt::stream::decodeStream(kit.recorder.bytes.data(), kit.recorder.bytes.size());
  EXPECT_TRUE(d.ok) << d.reason;
  std::vector<std::string> out;
  for (const auto& item : d.items)
    if (item.kind == zelt::stream::Item::kFrame) out.push_back(zelt::stream::formatItem(item));
  return out;
}

// Fills a reserved record as a blank image record of its size, so that the
// frames decode.
BYTE* blankRecord(BYTE* r, uint32_t size) {
  if (!r) return r;
  std::memset(r, 0, size);
  r[grr::kOp] = grr::kImage;
  GrPut32(r + grr::kLength32, size);
  return r;
}

}  // namespace

TEST(CommandBuffer, RecordOfExactlyTheFreeRoomStartsANewBlock) {
  struct Case {
    uint32_t first, second;
    bool newBlock;
  };
  for (Case c : {Case{10240 - 64, 64, true}, Case{10240 - 64, 60, false}, Case{4, 10240, true}}) {
    StreamKit kit;
    ASSERT_NE(GrReserveRecord(kit.stream, c.first), nullptr);
    ASSERT_NE(GrReserveRecord(kit.stream, c.second), nullptr);
    EXPECT_EQ(kit.stream->current != &kit.stream->first.head, c.newBlock) << c.first << " + " << c.second;
    EXPECT_EQ(kit.stream->bytesBuffered, uint64_t(c.first) + c.second);
    EXPECT_EQ(kit.stream->recordCount, 2u);
  }
}

TEST(CommandBuffer, LargeRecordGetsWholeBlockUnits) {
  StreamKit kit;
  ASSERT_NE(GrReserveRecord(kit.stream, 25000), nullptr);
  GrCommandBlock* b = kit.stream->current;
  EXPECT_EQ(b->end - reinterpret_cast<BYTE*>(b + 1), 3 * 10240);
  EXPECT_EQ(kit.stream->first.head.next, b);
}

TEST(CommandBuffer, RefusesSizeZero) {
  StreamKit kit;
  EXPECT_EQ(GrReserveRecord(kit.stream, 0), nullptr);
  EXPECT_EQ(kit.stream->recordCount, 0u);
}

TEST(CommandBuffer, FlushOverOneMegabyteLeavesAnEmptyDrawingFrame) {
  StreamKit kit;
  // A block of 1,054,720 bytes nearly full; the next record needs a block
  // while more than 1 MB is buffered, so the buffer is flushed first and the
  // emptied embedded block stays empty in front of the new one.
  ASSERT_NE(blankRecord(GrReserveRecord(kit.stream, 1054716), 1054716), nullptr);
  ASSERT_NE(GrEmitPageEnd(kit.stream), nullptr);  // 4 bytes into a room of 4: a new block
  EXPECT_EQ(frames(kit), (std::vector<std::string>{"0 frame 0xF5 len 0", "8 frame 0xF5 len 1054716"}));
  EXPECT_EQ(kit.stream->bytesBuffered, 4u);
  EXPECT_EQ(kit.stream->first.head.next, kit.stream->current);
  EXPECT_EQ(kit.stream->first.head.position, kit.stream->first.records);
  kit.recorder.bytes.clear();
  ASSERT_TRUE(GrFlushCommandBuffer(kit.stream));
  EXPECT_EQ(frames(kit), (std::vector<std::string>{"0 frame 0xF5 len 0", "8 frame 0xF5 len 4"}));
}

TEST(CommandBuffer, FlushedBlocksServeTheNextPageWithoutAllocating) {
  StreamKit kit;
  for (uint32_t size : {10000u, 25000u, 9000u}) ASSERT_NE(blankRecord(GrReserveRecord(kit.stream, size), size), nullptr);
  ASSERT_TRUE(GrFlushCommandBuffer(kit.stream));
  zplat::faults::arm("alloc", 0, -1);
  for (uint32_t size : {9000u, 30000u, 10000u}) EXPECT_NE(GrReserveRecord(kit.stream, size), nullptr) << size;
  EXPECT_EQ(GrReserveRecord(kit.stream, 40000), nullptr);  // no spare that large
  zplat::faults::clear();
  // Returning the extra blocks returns the spares too.
  ASSERT_TRUE(GrFlushCommandBuffer(kit.stream));
  GrFreeExtraBlocks(kit.stream);
  EXPECT_EQ(kit.stream->spare, nullptr);
  zplat::faults::arm("alloc", 0, -1);
  EXPECT_EQ(GrReserveRecord(kit.stream, 20000), nullptr);
  zplat::faults::clear();
}

TEST(CommandBuffer, CloseRoundsUpAndZeroesThePadding) {
  StreamKit kit;
  BYTE* r = GrReserveRecord(kit.stream, 64);
  std::memset(r, 0xEE, 64);
  GrCloseRecord(kit.stream, r + 30);
  EXPECT_EQ(kit.stream->current->position, r + 32);
  EXPECT_EQ(r[30], 0);
  EXPECT_EQ(r[31], 0);
  EXPECT_EQ(kit.stream->bytesBuffered, 64u);  // the reservation is what counts
  GrCloseRecord(kit.stream, r + 40);          // past the used bytes: ignored
  EXPECT_EQ(kit.stream->current->position, r + 32);
}

TEST(CommandBuffer, UnalignedUpperBoundKeepsTheNextRecordAligned) {
  StreamKit kit;
  BYTE* r = GrReserveRecord(kit.stream, 30);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(kit.stream->bytesBuffered, 32u);
  r[30] = r[31] = 0xEE;
  GrCloseRecord(kit.stream, r + 30);
  EXPECT_EQ(r[30], 0);
  EXPECT_EQ(r[31], 0);
  EXPECT_EQ(GrEmitClipNone(kit.stream), r + 32);
  EXPECT_EQ(GrReserveRecord(kit.stream, 0xFFFFFFFDu), nullptr);  // rounds past 32 bits
}

TEST(CommandBuffer, AbandonedRecordLeavesNothing) {
  StreamKit kit;
  ASSERT_NE(GrEmitClipNone(kit.stream), nullptr);
  GrRecordMark mark = GrMarkRecord(kit.stream);
  ASSERT_NE(GrReserveRecord(kit.stream, 10000), nullptr);
  ASSERT_NE(GrReserveRecord(kit.stream, 30000), nullptr);  // a pool block
  GrAbandonRecord(kit.stream, &mark);
  EXPECT_EQ(kit.stream->current, &kit.stream->first.head);
  EXPECT_EQ(kit.stream->first.head.next, nullptr);
  EXPECT_EQ(kit.usedInCurrent(), 4u);
  EXPECT_EQ(kit.stream->bytesBuffered, 4u);
  EXPECT_EQ(kit.stream->recordCount, 1u);
  EXPECT_FALSE(kit.outputFailed());
}

TEST(CommandBuffer, AbandonAfterAFlushMarksTheOutputFailed) {
  StreamKit kit;
  GrRecordMark mark = GrMarkRecord(kit.stream);
  ASSERT_NE(GrEmitClipNone(kit.stream), nullptr);
  ASSERT_TRUE(GrFlushCommandBuffer(kit.stream));
  GrAbandonRecord(kit.stream, &mark);
  EXPECT_TRUE(kit.outputFailed());
}

TEST(CommandBuffer, AllocationFaultsFailEachRecordCleanly) {
  // A page of records: fail each pool allocation in turn; a failed record
  // leaves the buffer as it was, the others stay whole.
  for (int k = 0; k < 8; ++k) {
    StreamKit kit;
    zplat::faults::arm("alloc", k, 1);
    int failed = 0;
    for (int i = 0; i < 6; ++i) {
      GrRecordMark before = GrMarkRecord(kit.stream);
      if (!GrReserveRecord(kit.stream, 9000)) {
        ++failed;
        GrRecordMark after = GrMarkRecord(kit.stream);
        EXPECT_EQ(after.block, before.block);
        EXPECT_EQ(after.position, before.position);
        EXPECT_EQ(after.bytesBuffered, before.bytesBuffered);
        EXPECT_EQ(after.recordCount, before.recordCount);
      }
    }
    zplat::faults::clear();
    EXPECT_EQ(kit.stream->recordCount, 6u - failed);
    EXPECT_EQ(kit.stream->bytesBuffered, 9000u * (6 - failed));
  }
}

TEST(CommandBuffer, MovedStreamUsesTheNewDevicesBlock) {
  StreamKit from, to;
  ASSERT_NE(blankRecord(GrReserveRecord(from.stream, 30000), 30000), nullptr);  // a block of the old pool
  ASSERT_TRUE(GrMoveStream(to.stream, from.stream));
  EXPECT_EQ(to.stream->head, &to.stream->first.head);
  EXPECT_EQ(to.stream->current, &to.stream->first.head);
  EXPECT_EQ(to.stream->job, &from.recorder);
  EXPECT_EQ(from.stream->module, nullptr);
  EXPECT_EQ(from.stream->first.head.next, nullptr);
  ASSERT_NE(GrEmitClipNone(to.stream), nullptr);
  ASSERT_TRUE(GrFlushCommandBuffer(to.stream));
  // Both flushes reached the one writer the stream carried.
  EXPECT_EQ(from.recorder.bytes.size(), 8u + 8u + 30000u + 8u + 4u);
  EXPECT_TRUE(to.recorder.bytes.empty());
}
