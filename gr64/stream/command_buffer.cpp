// The command buffer: records are written in place into the embedded block
// and into pool blocks chained behind it, and go out as drawing frames.
#include <cstring>
#include <initializer_list>

#include "pdev/gr_pool.h"
#include "stream/gr_stream.h"

namespace {

BYTE* recordsOf(GrCommandBlock* block) { return reinterpret_cast<BYTE*>(block + 1); }
uint64_t roomOf(GrCommandBlock* block) { return uint64_t(block->end - recordsOf(block)); }

// A block with at least `room` bytes: a spare one when there is, else a new
// one from the pool. Its head is set; NULL when memory is short.
GrCommandBlock* takeBlock(GrOutputStream* stream, uint64_t room) {
  for (GrCommandBlock** link = &stream->spare; *link; link = &(*link)->next) {
    GrCommandBlock* block = *link;
    if (roomOf(block) >= room) {
      *link = block->next;
      block->next = nullptr;
      block->position = recordsOf(block);
      return block;
    }
  }
  auto* block = static_cast<GrCommandBlock*>(GrPoolAlloc(GrPdevPool(stream->owner), sizeof(GrCommandBlock) + room));
  if (!block) return nullptr;
  block->next = nullptr;
  block->position = recordsOf(block);
  block->end = recordsOf(block) + room;
  return block;
}

// Keeps emptied blocks as spares while their room stays within the bound;
// the others go back to the pool.
void releaseBlocks(GrOutputStream* stream, GrCommandBlock* block) {
  uint64_t kept = 0;
  for (GrCommandBlock* s = stream->spare; s; s = s->next) kept += roomOf(s);
  while (block) {
    GrCommandBlock* next = block->next;
    if (kept + roomOf(block) <= kGrSpareRoom) {
      kept += roomOf(block);
      block->next = stream->spare;
      stream->spare = block;
    } else {
      GrPoolFree(GrPdevPool(stream->owner), block);
    }
    block = next;
  }
}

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

GrDrawRecord* GrReserveRecord(GrOutputStream* stream, uint32_t asked) {
  // Every record starts at a multiple of 4: an upper bound that is not one
  // is rounded up, so that the record's closing padding stays inside it.
  uint64_t size = (uint64_t(asked) + 3) & ~uint64_t(3);
  if (size == 0 || size > UINT32_MAX) return nullptr;
  GrCommandBlock* block = stream->current;
  // A record that would end exactly at the block's end does not fit either.
  if (uint64_t(block->end - block->position) <= size) {
    uint64_t room = ((size - 1) / kGrBlockRecordBytes + 1) * kGrBlockRecordBytes;
    if (stream->bytesBuffered > kGrFlushAbove) {
      // After the flush the current block is the emptied embedded block; it
      // stays empty and the new block follows it.
      if (!GrFlushCommandBuffer(stream)) return nullptr;
    }
    GrCommandBlock* fresh = takeBlock(stream, room);
    if (!fresh) return nullptr;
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
  releaseBlocks(stream, mark->block->next);
  mark->block->next = nullptr;
  mark->block->position = mark->position;
  stream->current = mark->block;
  stream->bytesBuffered = mark->bytesBuffered;
  stream->recordCount = mark->recordCount;
}

void GrFreeExtraBlocks(GrOutputStream* stream) {
  for (GrCommandBlock* list : {stream->first.head.next, stream->spare}) {
    while (list) {
      GrCommandBlock* next = list->next;
      GrPoolFree(GrPdevPool(stream->owner), list);
      list = next;
    }
  }
  stream->first.head.next = nullptr;
  stream->spare = nullptr;
}

int GrFlushCommandBuffer(GrOutputStream* stream) {
  if (stream->bytesBuffered == 0) return 1;
  int ok = GrWriteDrawingFrames(stream);
  releaseBlocks(stream, stream->first.head.next);
  stream->first.head.next = nullptr;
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
  // device's blocks, spares included, go with its pool.
  GrResetCommandBuffer(to);
  from->module = nullptr;
  from->job = nullptr;
  from->write = nullptr;
  return ok;
}
