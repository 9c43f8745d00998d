// The write path and the frames: every byte for the printer goes through
// GrWriteOutput in pieces the spool-side module or filter accepts.
#include <cstring>

#include "pdev/gr_pool.h"
#include "pjl/pjl_text.h"
#include "stream/gr_stream.h"
#include "stream/le_bytes.h"
#include "stream/record_layout.h"

namespace {

void frameHead(BYTE* out, BYTE type, uint32_t length) {
  out[grf::kType] = type;
  out[1] = out[2] = out[3] = 0;
  GrPut32(out + grf::kLength, length);
}

}  // namespace

int GrWriteOutput(GrOutputStream* stream, const void* bytes, uint64_t length) {
  const BYTE* p = static_cast<const BYTE*>(bytes);
  while (length > 0) {
    DWORD piece = length > kGrWritePiece ? kGrWritePiece : static_cast<DWORD>(length);
    // Without a bound writer the bytes are dropped as written.
    if (stream->module && stream->write) {
      DWORD written = 0;
      if (!stream->write(stream->job, const_cast<BYTE*>(p), piece, &written) || written != piece) {
        GrPdevSetOutputFailed(stream->owner);
        return 0;
      }
    }
    p += piece;
    length -= piece;
  }
  return 1;
}

int GrWriteDrawingFrames(GrOutputStream* stream) {
  GrStreamDeviceFacts facts;
  GrPdevStreamFacts(stream->owner, &facts);
  if (facts.holdDrawing) return 1;
  for (GrCommandBlock* block = stream->head; block; block = block->next) {
    BYTE* start = block == &stream->first.head ? stream->first.records : reinterpret_cast<BYTE*>(block + 1);
    uint64_t used = uint64_t(block->position - start);
    if (used > UINT32_MAX) return 0;  // cannot be told in a frame head
    BYTE head[grf::kHeadBytes];
    frameHead(head, grf::kDrawing, static_cast<uint32_t>(used));
    if (!GrWriteOutput(stream, head, sizeof head)) return 0;
    if (!GrWriteOutput(stream, start, used)) return 0;
  }
  return 1;
}

int GrWritePjlFrame(GrOutputStream* stream, DrvContext* ctx, BYTE type, GrPjlTextBuilder builder) {
  int32_t measured = 0;
  if (builder(ctx, 0, nullptr, &measured) < 0 || measured < 0) return 0;
  GrPool* pool = GrPdevPool(stream->owner);
  // Four bytes beyond the text: the builder copies each text with its zero.
  uint64_t blockBytes = grf::kHeadBytes + uint64_t(measured) + 4;
  auto* block = static_cast<BYTE*>(GrPoolAlloc(pool, blockBytes));
  if (!block) return 0;
  // A builder that writes less than it measured must not send stale pool bytes.
  std::memset(block, 0, blockBytes);
  int32_t filled = 0;
  int ok = 0;
  char* text = reinterpret_cast<char*>(block + grf::kHeadBytes);
  if (builder(ctx, measured, text, &filled) >= 0 && filled >= 0 && filled <= measured) {
    frameHead(block, type, static_cast<uint32_t>(filled));
    ok = GrWriteOutput(stream, block, grf::kHeadBytes + uint64_t(filled));
  }
  GrPoolFree(pool, block);
  return ok;
}

int GrWriteJobStartFrame(GrOutputStream* stream, DrvContext* ctx) {
  return GrWritePjlFrame(stream, ctx, grf::kJobStart, GrPjlJobStartText);
}

int GrWritePageStartFrame(GrOutputStream* stream, DrvContext* ctx) {
  if (!GrWritePjlFrame(stream, ctx, grf::kPageStart, GrPjlPageStartText)) return 0;
  BYTE head[grf::kHeadBytes];
  frameHead(head, grf::kPageBody, 0);
  return GrWriteOutput(stream, head, sizeof head);
}

int GrWritePageEndFrame(GrOutputStream* stream, DrvContext* ctx) {
  return GrWritePjlFrame(stream, ctx, grf::kPageEnd, GrPjlPageEndText);
}

int GrWritePassthrough(GrOutputStream* stream, const void* bytes, uint64_t length) {
  if (!GrFlushCommandBuffer(stream)) return 0;
  return GrWriteOutput(stream, bytes, length);
}
