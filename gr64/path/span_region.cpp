// Clip regions as rows of spans, for fills whose clip path is too long to
// send: each clip rectangle is cut to the target and sent row by row.
#include <cstring>
#include <utility>

#include "path/path_record.h"
#include "pdev/gr_pdev.h"
#include "stream/le_bytes.h"
#include "stream/record_layout.h"

namespace {

// Expands a clip region into one span per pixel row and sends the spans in batches.
// GrBuildSpanRegion takes rectangles one at a time, orders and cuts their edges, and collects rows
// in a pool buffer that SendPart writes out whenever it is full and once more at the end. The
// stream is marked before the first part, so a failure part-way withdraws the parts already sent.
// The buffer is freed on success and failure alike.
constexpr BYTE kFirst = 0x02, kLater = 0x04, kLast = 0x08, kWide = 0x10;

// Held as 32-bit values whatever the record's width; SendPart narrows them. `right` is the last
// pixel covered, not one past it.
struct Span {
  int32_t row, left, right;
};

// Testing the four bounds is enough to choose the width, since every span is cut to them first. A
// right bound of 40000 makes all parts of the region wide.
bool Fits16(LONG v) { return v >= -32768 && v <= 32767; }

// One part record of `count` spans.
BYTE* SendPart(GrOutputStream* stream, const RECTL& bounds, const Span* spans, uint32_t count, BYTE flags) {
  const bool wide = (flags & kWide) != 0;
  const uint64_t spanBytes = uint64_t(count) * (wide ? 12 : 6);
  // Rounds up to a multiple of 4. Three narrow spans take 24 + 18 = 42 bytes, so the record is 44
  // long; wide spans need no padding.
  const uint64_t length = (24 + spanBytes + 3) & ~uint64_t(3);
  BYTE* r = GrReserveRecord(stream, static_cast<uint32_t>(length));
  if (!r) return nullptr;
  // Also zeroes the padding after the last span, which the loop below does not write.
  std::memset(r, 0, static_cast<size_t>(length));
  r[grr::kOp] = grr::kSpans;
  r[grPath::kFlags] = flags;
  GrPut32(r + grr::kLength32, static_cast<uint32_t>(length));
  GrPut32(r + grr::kBounds, static_cast<uint32_t>(bounds.left));
  GrPut32(r + grr::kBounds + 4, static_cast<uint32_t>(bounds.top));
  GrPut32(r + grr::kBounds + 8, static_cast<uint32_t>(bounds.right));
  GrPut32(r + grr::kBounds + 12, static_cast<uint32_t>(bounds.bottom));
  BYTE* p = r + grPath::kSpans;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t v[3] = {spans[i].row, spans[i].left, spans[i].right};
    for (int32_t x : v) {
      if (wide) {
        GrPut32(p, static_cast<uint32_t>(x));
        p += 4;
      } else {
        GrPut16(p, static_cast<uint32_t>(x));
        p += 2;
      }
    }
  }
  return r;
}

}  // namespace

int GrBuildSpanRegion(GrOutputStream* stream, CLIPOBJ* clip, const RECTL* bounds) {
  if (!clip || !bounds) return kGrSpansNone;
  // Spans are 32-bit when any bound of the target leaves the 16-bit range,
  // on either side.
  const bool wide = !Fits16(bounds->left) || !Fits16(bounds->top) || !Fits16(bounds->right) ||
                    !Fits16(bounds->bottom);
  GrPool* pool = GrPdevPool(stream->owner);
  auto* spans = static_cast<Span*>(GrPoolAlloc(pool, kGrSpansPerRecord * sizeof(Span)));
  if (!spans) return kGrSpansNone;
  const GrRecordMark mark = GrMarkRecord(stream);
  uint32_t count = 0;
  uint32_t parts = 0;
  bool failed = false;
  const BYTE wideFlag = wide ? kWide : 0;
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, 0);
  BOOL more = TRUE;
  while (more && !failed) {
    struct {
      ULONG c;
      RECTL arcl[1];
    } batch{};
    // The call that returns FALSE can still deliver the last rectangle, so the batch is handled
    // before `more` is tested again. The structure has room for one rectangle per call.
    more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG*>(&batch));
    for (ULONG k = 0; k < batch.c && k < 1 && !failed; ++k) {
      RECTL rc = batch.arcl[k];
      if (rc.left > rc.right) std::swap(rc.left, rc.right);
      if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
      // Only what lies inside the target is drawn.
      if (rc.left < bounds->left) rc.left = bounds->left;
      if (rc.top < bounds->top) rc.top = bounds->top;
      if (rc.right > bounds->right) rc.right = bounds->right;
      if (rc.bottom > bounds->bottom) rc.bottom = bounds->bottom;
      // A rectangle wholly outside the target has crossed or equal edges after the cut and adds no
      // rows.
      if (rc.left >= rc.right || rc.top >= rc.bottom) continue;
      for (int64_t row = rc.top; row < rc.bottom; ++row) {
        // A full buffer is sent only when another span is waiting, so the closing part is never
        // empty. 4,500 narrow rows go out as 2,000 (0x02), 2,000 (0x04) and 500 (0x0C); exactly
        // 2,000 go as one 0x0A record.
        if (count == kGrSpansPerRecord) {
          if (!SendPart(stream, *bounds, spans, count, (parts ? kLater : kFirst) | wideFlag)) {
            failed = true;
            break;
          }
          ++parts;
          count = 0;
        }
        // The rectangle's right edge is exclusive and the span's is inclusive: 10 to 20 becomes 10
        // to 19.
        spans[count++] = Span{static_cast<int32_t>(row), rc.left, rc.right - 1};
      }
    }
  }
  if (!failed && count) {
    if (SendPart(stream, *bounds, spans, count, (parts ? kLater | kLast : kFirst | kLast) | wideFlag))
      ++parts;
    else
      failed = true;
  }
  GrPoolFree(pool, spans);
  if (failed) {
    GrAbandonRecord(stream, &mark);
    // With no part sent yet the answer is the same as for an empty region, so callers cannot tell
    // the two apart.
    return parts ? kGrSpansFailed : kGrSpansNone;
  }
  return parts ? kGrSpansSent : kGrSpansNone;
}
