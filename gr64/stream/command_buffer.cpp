// The command buffer: records are written in place into the embedded block
// and into pool blocks chained behind it, and go out as drawing frames.
#include <cstring>

#include "pdev/gr_pool.h"
#include "stream/gr_stream.h"

namespace {

BYTE* recordsOf(GrCommandBlock* block) { return reinterpret_cast<BYTE*>(block + 1); }

}  // namespace

void GrResetCommandBuffer(GrOutputStream* stream) {
  GrCommandBlock* first = &stream->first.head;
  first->next = nullptr;
  first->position = stream->first.records;
  first->end = stream->first.records + kGrBlockRecordBytes;
  stream->head = first;
  stream->current = first;
  stream->bytesBuffered = 0;
  stream->recordCount = 0;
}

GrDrawRecord* GrReserveRecord(GrOutputStream* stream, uint32_t size) {
  if (size == 0) return nullptr;
  GrCommandBlock* block = stream->current;
  // A record that would end exactly at the block's end does not fit either.
  if (uint64_t(block->end - block->position) <= size) {
    uint64_t room = (uint64_t(size - 1) / kGrBlockRecordBytes + 1) * kGrBlockRecordBytes;
    if (stream->bytesBuffered > kGrFlushAbove) {
      // After the flush the current block is the emptied embedded block; it
      // stays empty and the new block follows it.
      if (!GrFlushCommandBuffer(stream)) return nullptr;
    }
    auto* fresh = static_cast<GrCommandBlock*>(GrPoolAlloc(GrPdevPool(stream->owner), sizeof(GrCommandBlock) + room));
    if (!fresh) return nullptr;
    fresh->next = nullptr;
    fresh->position = recordsOf(fresh);
    fresh->end = recordsOf(fresh) + room;
    stream->current->next = fresh;
    stream->current = fresh;
    block = fresh;
  }
  BYTE* record = block->position;
  block->position += size;
  stream->bytesBuffered += size;
  ++stream->recordCount;
  return record;
}

void GrCloseRecord(GrOutputStream* stream, BYTE* recordEnd) {
  GrCommandBlock* block = stream->current;
  BYTE* start = block == &stream->first.head ? stream->first.records : recordsOf(block);
  if (recordEnd < start || recordEnd > block->position) return;
  size_t pad = (4 - size_t(recordEnd - start) % 4) % 4;
  // The reservation was an upper bound; its unused tail may hold anything,
  // but the padding reaches the printer.
  if (pad > size_t(block->position - recordEnd)) pad = size_t(block->position - recordEnd);
  std::memset(recordEnd, 0, pad);
  block->position = recordEnd + pad;
}

GrRecordMark GrMarkRecord(const GrOutputStream* stream) {
  return GrRecordMark{stream->current, stream->current->position, stream->bytesBuffered, stream->recordCount,
                      stream->flushes};
}

void GrAbandonRecord(GrOutputStream* stream, const GrRecordMark* mark) {
  if (mark->flushes != stream->flushes) {
    // Part of the record is already with the printer: what remains would
    // follow a torn record, so the device stops sending.
    GrPdevSetOutputFailed(stream->owner);
    return;
  }
  GrCommandBlock* block = mark->block->next;
  while (block) {
    GrCommandBlock* next = block->next;
    GrPoolFree(GrPdevPool(stream->owner), block);
    block = next;
  }
  mark->block->next = nullptr;
  mark->block->position = mark->position;
  stream->current = mark->block;
  stream->bytesBuffered = mark->bytesBuffered;
  stream->recordCount = mark->recordCount;
}

void GrFreeExtraBlocks(GrOutputStream* stream) {
  GrCommandBlock* block = stream->first.head.next;
  while (block) {
    GrCommandBlock* next = block->next;
    GrPoolFree(GrPdevPool(stream->owner), block);
    block = next;
  }
  stream->first.head.next = nullptr;
}

int GrFlushCommandBuffer(GrOutputStream* stream) {
  if (stream->bytesBuffered == 0) return 1;
  int ok = GrWriteDrawingFrames(stream);
  GrFreeExtraBlocks(stream);
  GrResetCommandBuffer(stream);
  ++stream->flushes;
  return ok;
}

int GrMoveStream(GrOutputStream* to, GrOutputStream* from) {
  int ok = GrFlushCommandBuffer(from);
  to->module = from->module;
  to->job = from->job;
  to->write = from->write;
  // The new device's chain starts at its own embedded block: the old
  // device's blocks go with its pool.
  GrResetCommandBuffer(to);
  from->module = nullptr;
  from->job = nullptr;
  from->write = nullptr;
  return ok;
}
