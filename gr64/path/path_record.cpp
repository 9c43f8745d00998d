// Path records, built in place: the path is enumerated once to measure it
// and check its shape, then the exact size is reserved and the path
// enumerated again to fill it. The writer checks every field against the
// reservation, so an engine that answered differently the second time
// leaves no record rather than one past its end.
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "path/path_record.h"
#include "pdev/gr_pdev.h"
#include "stream/le_bytes.h"
#include "stream/record_layout.h"

namespace {

constexpr uint64_t kHeadBytes = 28;
constexpr uint64_t kFigureBytes = 12;
constexpr uint64_t kLineBytes = 12;
constexpr uint64_t kBezierBytes = 28;
constexpr BYTE kClosed = 0x08;
constexpr BYTE kSeveral = 0x10;

// A little-endian field in one store where the host is little-endian (the
// byte-wise form costs most of a long path's time).
inline void Put32(BYTE* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(p, &v, 4);
  else
    GrPut32(p, v);
}

struct Measure {
  uint64_t figures = 0;
  uint64_t lines = 0;
  uint64_t beziers = 0;
  bool anyClosed = false;
  uint64_t Bytes() const { return kHeadBytes + figures * kFigureBytes + lines * kLineBytes + beziers * kBezierBytes; }
};

// Walks the path's batches, checking its shape. `figure` (optional) is
// told of each figure's end with its bytes and closed flag.
template <class OnFigure>
bool Walk(PATHOBJ* path, Measure* m, OnFigure&& figure) {
  PATHOBJ_vEnumStart(path);
  bool open = false;
  bool closed = false;
  uint64_t bytes = 0;
  bool bezier = false;
  BOOL more = TRUE;
  while (more) {
    PATHDATA pd{};
    more = PATHOBJ_bEnum(path, &pd);
    ULONG first = 0;
    if (pd.count && !pd.pptfx) return false;
    if (pd.flags & PD_BEGINSUBPATH) {
      if (open || pd.count == 0) return false;
      open = true;
      closed = false;
      bezier = false;
      bytes = kFigureBytes;
      ++m->figures;
      first = 1;
    } else if (pd.count && !open) {
      return false;
    }
    const uint64_t points = pd.count - first;
    if (pd.flags & PD_BEZIERS) {
      if (points % 3) return false;
      m->beziers += points / 3;
      bytes += points / 3 * kBezierBytes;
      if (points) bezier = true;
    } else {
      m->lines += points;
      bytes += points * kLineBytes;
    }
    if ((pd.flags & PD_ENDSUBPATH) && open) {
      closed = (pd.flags & PD_CLOSEFIGURE) != 0;
      m->anyClosed = m->anyClosed || closed;
      open = false;
      figure(bytes, closed, bezier);
    }
  }
  if (open) figure(bytes, false, bezier);  // a last figure the engine did not end
  return true;
}

// Line segments {0, x, y} for `count` points at `o` (count x 12 bytes).
BYTE* PutLines(BYTE* o, const POINTFIX* pts, uint64_t count) {
  uint64_t k = 0;
#if defined(__SSE2__)
  // Four points (two loads) become three stores of 16 bytes: {0 x0 y0 0},
  // {x1 y1 0 x2}, {y2 0 x3 y3}, little-endian as the record is.
  const __m128i keepMiddle = _mm_setr_epi32(0, -1, -1, 0);
  const __m128i dropSecond = _mm_setr_epi32(-1, 0, -1, -1);
  for (; k + 4 <= count; k += 4, o += 48) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pts + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pts + k + 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_and_si128(_mm_slli_si128(a, 4), keepMiddle));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpackhi_epi64(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32),
                     _mm_and_si128(_mm_shuffle_epi32(b, _MM_SHUFFLE(3, 2, 0, 1)), dropSecond));
  }
#endif
  for (; k < count; ++k, o += kLineBytes) {
    Put32(o, 0);
    Put32(o + 4, static_cast<uint32_t>(pts[k].x));
    Put32(o + 8, static_cast<uint32_t>(pts[k].y));
  }
  return o;
}

// Fills figures within [at, end); false when the path would pass `end`.
struct Writer {
  BYTE* at;
  BYTE* end;
  BYTE* countField = nullptr;
  uint32_t segments = 0;
  bool put32(uint32_t v) {
    if (end - at < 4) return false;
    GrPut32(at, v);
    at += 4;
    return true;
  }
  bool point(const POINTFIX& p) { return put32(static_cast<uint32_t>(p.x)) && put32(static_cast<uint32_t>(p.y)); }
  void endFigure() {
    if (countField) GrPut32(countField, segments);
    countField = nullptr;
  }
};

void FillHead(BYTE* r, BYTE op, BYTE flags, uint64_t length, const RECTFX& b, uint64_t values) {
  std::memset(r, 0, kHeadBytes);
  r[grr::kOp] = op;
  r[grPath::kFlags] = flags;
  GrPut32(r + grr::kLength32, static_cast<uint32_t>(length));
  GrPut32(r + grr::kBounds, static_cast<uint32_t>(b.xLeft >> 4));
  GrPut32(r + grr::kBounds + 4, static_cast<uint32_t>(b.yTop >> 4));
  GrPut32(r + grr::kBounds + 8, static_cast<uint32_t>(b.xRight >> 4));
  GrPut32(r + grr::kBounds + 12, static_cast<uint32_t>(b.yBottom >> 4));
  GrPut32(r + grPath::kValueCount, static_cast<uint32_t>(values));
}

// Second walk: writes the figures. With `perFigure`, each figure gets a
// record of its own, reserved for at most what is left of the path.
bool Fill(GrOutputStream* stream, PATHOBJ* path, BYTE kind, const Measure& m, bool perFigure, const RECTFX& bounds,
          BYTE* whole, const BYTE** first) {
  PATHOBJ_vEnumStart(path);
  Writer w{whole ? whole + kHeadBytes : nullptr, whole ? whole + m.Bytes() : nullptr};
  uint64_t left = m.Bytes() - kHeadBytes;  // figure bytes not yet written
  BYTE* record = nullptr;
  bool stickyBezier = false;
  bool figureBezier = false;
  uint64_t figureValues = 0;
  auto closeFigure = [&](bool closed) {
    w.endFigure();
    if (!perFigure) return true;
    stickyBezier = stickyBezier || figureBezier;
    const uint64_t length = uint64_t(w.at - record);
    FillHead(record, stickyBezier ? grr::kPathBezier : grr::kPathLines, kind | (closed ? kClosed : 0), length,
             bounds, figureValues);
    left -= length - kHeadBytes;
    GrCloseRecord(stream, w.at);
    return true;
  };
  BOOL more = TRUE;
  while (more) {
    PATHDATA pd{};
    more = PATHOBJ_bEnum(path, &pd);
    ULONG i = 0;
    if (pd.count && !pd.pptfx) return false;
    if (pd.flags & PD_BEGINSUBPATH) {
      if (pd.count == 0 || w.countField) return false;
      if (perFigure) {
        record = GrReserveRecord(stream, static_cast<uint32_t>(left + kHeadBytes));
        if (!record) return false;
        if (!*first) *first = record;
        w.at = record + kHeadBytes;
        w.end = record + kHeadBytes + left;
        figureBezier = false;
        figureValues = 3;
      }
      w.countField = w.at;
      w.segments = 0;
      if (!w.put32(0) || !w.point(pd.pptfx[0])) return false;
      i = 1;
    } else if (pd.count && !w.countField) {
      return false;
    }
    // A batch's segments are checked against the room once, then written
    // in one tight pass.
    const uint64_t points = pd.count - i;
    if (pd.flags & PD_BEZIERS) {
      if (points % 3) return false;
      if (uint64_t(w.end - w.at) < points / 3 * kBezierBytes) return false;
      BYTE* o = w.at;
      for (; i < pd.count; i += 3, o += kBezierBytes) {
        Put32(o, 1);
        for (int k = 0; k < 3; ++k) {
          Put32(o + 4 + 8 * k, static_cast<uint32_t>(pd.pptfx[i + k].x));
          Put32(o + 8 + 8 * k, static_cast<uint32_t>(pd.pptfx[i + k].y));
        }
      }
      w.at = o;
      w.segments += static_cast<uint32_t>(points / 3);
      figureValues += points / 3 * 7;
      if (points) figureBezier = true;
    } else {
      if (uint64_t(w.end - w.at) < points * kLineBytes) return false;
      w.at = PutLines(w.at, pd.pptfx + i, points);
      i = pd.count;
      w.segments += static_cast<uint32_t>(points);
      figureValues += points * 3;
    }
    if ((pd.flags & PD_ENDSUBPATH) && w.countField) closeFigure((pd.flags & PD_CLOSEFIGURE) != 0);
  }
  if (w.countField) closeFigure(false);
  // The whole record must come out exactly as measured.
  return perFigure || w.at == w.end;
}

}  // namespace

int GrEmitPathRecord(GrPdev* pdev, PATHOBJ* path, BYTE kind, const BYTE** record) {
  *record = nullptr;
  if (!path) return kGrPathEmpty;
  Measure m;
  bool bezier = false;
  if (!Walk(path, &m, [&](uint64_t, bool, bool b) { bezier = bezier || b; })) return kGrPathInvalid;
  if (m.figures == 0) return kGrPathEmpty;
  const uint64_t bytes = m.Bytes();
  if (bytes > UINT32_MAX - 3) return kGrPathInvalid;
  RECTFX bounds{};
  PATHOBJ_vGetBounds(path, &bounds);
  GrOutputStream* stream = &pdev->stream;
  const GrRecordMark mark = GrMarkRecord(stream);
  // A stroke of several figures with a closed one goes figure by figure,
  // each record with its own closed flag.
  const bool perFigure = kind == kGrPathStroke && m.figures > 1 && m.anyClosed;
  BYTE* whole = nullptr;
  if (!perFigure) {
    whole = GrReserveRecord(stream, static_cast<uint32_t>(bytes));
    if (!whole) return kGrPathFailed;
    const uint64_t values = 3 * m.figures + 3 * m.lines + 7 * m.beziers + (m.figures > 1 ? 1 : 0);
    FillHead(whole, bezier ? grr::kPathBezier : grr::kPathLines,
             kind | (m.anyClosed ? kClosed : 0) | (m.figures > 1 ? kSeveral : 0), bytes, bounds, values);
  }
  const BYTE* first = whole;
  if (!Fill(stream, path, kind, m, perFigure, bounds, whole, &first)) {
    GrAbandonRecord(stream, &mark);
    return kGrPathFailed;
  }
  *record = first;
  return kGrPathSent;
}

const BYTE* GrEmitPath(GrPdev* pdev, PATHOBJ* path, BYTE kind) {
  const BYTE* r = nullptr;
  return GrEmitPathRecord(pdev, path, kind, &r) == kGrPathSent ? r : nullptr;
}

int GrCanSendPath(GrPdev* pdev, PATHOBJ* path) {
  return pdev->pathCurveLimit && path && path->cCurves > kGrPathCurveLimit ? 0 : 1;
}
