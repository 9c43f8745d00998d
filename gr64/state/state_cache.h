// The last graphics state sent on the current page, and the clip cache.
// Every page start invalidates them, so that a page's first use of each
// state sends its record.
#pragma once

#include <cstdint>

#include "state/graphics_state.h"
#include "zplat/zplat.h"

struct GrPdev;

// One valid bit per cached state, cleared at each page start.
constexpr uint32_t kGrSentRop = 0x1;
constexpr uint32_t kGrSentBackground = 0x2;

struct GrStateCache {
  uint32_t valid;
  BYTE rop3;
  BYTE backgroundMode;
};

// Clip kinds of the cache.
constexpr uint32_t kGrClipNone = 0;
constexpr uint32_t kGrClipRect = 1;
constexpr uint32_t kGrClipComplex = 3;

// The clip last sent: a pool block of the device.
struct GrClipCache {
  uint32_t valid;
  uint32_t clipId;       // the CLIPOBJ's iUniq
  const BYTE* marker;    // non-zero: the record sent
  uint32_t kind;         // kept across pages
  RECTL rect;
};

// Allocates the device's clip cache from its pool (valid 0, kind none).
// 0 when memory is short.
int GrClipCacheCreate(GrPdev* pdev);
void GrClipCacheFree(GrPdev* pdev);
// Sends the ROP3 as a 0x31 record when it differs from the last one sent on
// the page. 0 when the record could not be written.
int GrSetRop(GrPdev* pdev, BYTE rop3);
// Brings the printer's clip in line with `clip` (NULL: no clip). -1 on
// failure, otherwise 0 when no record was needed or another value.
int GrUpdateClip(GrPdev* pdev, CLIPOBJ* clip);
