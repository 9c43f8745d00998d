// What the engine's parts share inside the platform library: the records
// behind the objects handed to drivers, and the device facts the raster
// engine reads.
#pragma once

#include <cstdint>
#include <vector>

#include "zplat/gdi_host.h"
#include "zplat/winddi.h"

namespace zplat::gdi::detail {

// A clip region: disjoint rectangles in bands. Each band is rows [top,
// bottom) and ascending, non-touching column intervals [left, right).
struct Band {
  LONG top = 0;
  LONG bottom = 0;
  std::vector<LONG> xs;  // pairs left, right
};

struct ClipRecord {
  CLIPOBJ co{};  // first: the CLIPOBJ pointer is the record's address
  std::vector<Band> bands;
  // Enumeration state.
  size_t cursor = 0;
  std::vector<RECTL> order;  // the rectangles in the order asked for
};

struct PathBatch {
  FLONG flags = 0;
  size_t first = 0;  // index into points
  ULONG count = 0;
};

struct PathRecord {
  PATHOBJ po{};
  std::vector<PathBatch> batches;
  std::vector<POINTFIX> points;
  size_t cursor = 0;
  // Worked out once when the path is made (its points never change), so
  // that PATHOBJ_vGetBounds costs nothing however often a driver asks.
  RECTFX bounds{0, 0, 0, 0};
};

enum class BrushKind { solid, hatch, pattern };

struct BrushRecord {
  BRUSHOBJ bo{};
  BrushKind kind = BrushKind::solid;
  ULONG hatch = 0;
  HSURF hatchSurface = nullptr;  // the engine's 8 x 8 hatch pattern
  SURFOBJ* pattern = nullptr;    // hatch: the engine's; pattern: the caller's
  XLATEOBJ* xlate = nullptr;     // pattern: the caller's; hatch: xlateOwned
  XLATEOBJ* xlateOwned = nullptr;
  SURFOBJ* target = nullptr;
  PFN_DrvRealizeBrush realize = nullptr;
  bool realized = false;  // DrvRealizeBrush was asked
  int realizeCalls = 0;
  std::vector<void*> blocks;  // BRUSHOBJ_pvAllocRbrush memory
};

struct XlateRecord {
  XLATEOBJ xo{};
  std::vector<ULONG> table;
};

struct XformRecord {
  XFORMOBJ xo{};
  XFORML m{};
  ULONG kind = GX_IDENTITY;
};

// Look-ups: NULL for a pointer the engine did not hand out.
ClipRecord* findClip(const CLIPOBJ* pco);
PathRecord* findPath(const PATHOBJ* ppo);
BrushRecord* findBrush(const BRUSHOBJ* pbo);
XformRecord* findXform(const XFORMOBJ* pxo);

// An engine path from batches; NULL when memory fails.
PATHOBJ* makePath(std::vector<PathBatch> batches, std::vector<POINTFIX> points);
// An engine clip of the region (DC_COMPLEX, the given iUniq); NULL when
// memory fails.
CLIPOBJ* makeRegionClip(std::vector<Band> bands, ULONG iUniq);
void deleteClip(CLIPOBJ* pco);
// Bands from rectangles (any order, overlapping allowed).
std::vector<Band> bandsFromRects(const std::vector<RECTL>& rects);
// A fresh non-zero clip identity.
ULONG freshClipUniq();

// The device a surface is associated with: its hooks and halftone size.
struct DeviceFacts {
  DeviceHooks hooks;
  ULONG htPatternSize = HT_PATSIZE_DEFAULT;
};
bool deviceFacts(const SURFOBJ* so, DeviceFacts* out);

int bitsPerPixel(ULONG format);

}  // namespace zplat::gdi::detail

namespace zplat::gdi::detail {

// A surface's bits as checked once: rows of `rowBytes` at scan0 + y x delta,
// every one inside the bits the SURFOBJ names.
struct View {
  BYTE* scan0 = nullptr;
  int64_t delta = 0;
  LONG cx = 0;
  LONG cy = 0;
  int bpp = 0;
  ULONG format = 0;
  int64_t rowBytes = 0;
};
bool viewOf(const SURFOBJ* so, View* out);

inline BYTE* rowOf(const View& v, LONG y) { return v.scan0 + static_cast<int64_t>(y) * v.delta; }

inline ULONG readPixel(const View& v, LONG x, LONG y) {
  const BYTE* row = rowOf(v, y);
  switch (v.bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    case 8: return row[x];
    case 16: {
      const BYTE* p = row + 2 * static_cast<int64_t>(x);
      return static_cast<ULONG>(p[0] | (p[1] << 8));
    }
    case 24: {
      const BYTE* p = row + 3 * static_cast<int64_t>(x);
      return static_cast<ULONG>(p[0] | (p[1] << 8) | (p[2] << 16));
    }
    default: {
      const BYTE* p = row + 4 * static_cast<int64_t>(x);
      return static_cast<ULONG>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<ULONG>(p[3]) << 24);
    }
  }
}

inline void writePixel(const View& v, LONG x, LONG y, ULONG value) {
  BYTE* row = rowOf(v, y);
  switch (v.bpp) {
    case 1: {
      const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
      if (value & 1)
        row[x >> 3] |= bit;
      else
        row[x >> 3] &= static_cast<BYTE>(~bit);
      return;
    }
    case 4: {
      BYTE& b = row[x >> 1];
      b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | (value & 0x0F)) : static_cast<BYTE>((b & 0x0F) | ((value & 0x0F) << 4));
      return;
    }
    case 8: row[x] = static_cast<BYTE>(value); return;
    case 16: {
      BYTE* p = row + 2 * static_cast<int64_t>(x);
      p[0] = static_cast<BYTE>(value);
      p[1] = static_cast<BYTE>((value >> 8) & 0x7F);
      return;
    }
    case 24: {
      BYTE* p = row + 3 * static_cast<int64_t>(x);
      p[0] = static_cast<BYTE>(value);
      p[1] = static_cast<BYTE>(value >> 8);
      p[2] = static_cast<BYTE>(value >> 16);
      return;
    }
    default: {
      BYTE* p = row + 4 * static_cast<int64_t>(x);
      p[0] = static_cast<BYTE>(value);
      p[1] = static_cast<BYTE>(value >> 8);
      p[2] = static_cast<BYTE>(value >> 16);
      p[3] = static_cast<BYTE>(value >> 24);
      return;
    }
  }
}

}  // namespace zplat::gdi::detail
