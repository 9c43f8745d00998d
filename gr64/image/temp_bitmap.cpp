/*
 * Creates, locks and frees engine bitmaps, and looks up entries of colour translations. Creation
 * fills the output only after its last step succeeds, so a failed call leaves an empty value that
 * deletion accepts.
 */
#include "image/temp_bitmap.h"

#include "image/scanline.h"
#include "pdev/gr_pdev.h"

bool GrCreateTempBitmap(GrPdev* pdev, int64_t cx, int64_t cy, ULONG format, GrTempBitmap* out) {
  *out = GrTempBitmap{};
  if (cx <= 0 || cy <= 0 || cx > INT32_MAX || cy > INT32_MAX) return false;
  const int64_t stride = GrGetScanlineBytes(cx, format);
  // Sizes are worked in 64 bits: the engine takes no bitmap past 2^31 bytes.
  if (stride <= 0 || stride > INT32_MAX || stride * cy > INT32_MAX) return false;
  HBITMAP bitmap = EngCreateBitmap(SIZEL{static_cast<LONG>(cx), static_cast<LONG>(cy)}, static_cast<LONG>(stride),
                                   format, BMF_TOPDOWN, nullptr);
  if (!bitmap) return false;
  HSURF handle = reinterpret_cast<HSURF>(bitmap);
  if (!EngAssociateSurface(handle, pdev->engineDevice, 0)) {
    // From here on the surface exists, so each failing step has to delete it before returning.
    EngDeleteSurface(handle);
    return false;
  }
  SURFOBJ* so = EngLockSurface(handle);
  if (!so) {
    EngDeleteSurface(handle);
    return false;
  }
  out->handle = handle;
  out->so = so;
  return true;
}

void GrDeleteTempBitmap(GrTempBitmap* b) {
  // The lock goes before the surface it belongs to, the reverse of creation.
  if (b->so) EngUnlockSurface(b->so);
  if (b->handle) EngDeleteSurface(b->handle);
  *b = GrTempBitmap{};
}

ULONG GrXlateEntry(XLATEOBJ* xlate, ULONG index) {
  if (!xlate) return 0;
  // A translation flagged as a table but without a pointer gives 0; it does not fall through to
  // XLATEOBJ_iXlate.
  if (xlate->flXlate & XO_TABLE) return xlate->pulXlate && index < xlate->cEntries ? xlate->pulXlate[index] : 0;
  return XLATEOBJ_iXlate(xlate, index);
}

bool GrXlateHasTable(const XLATEOBJ* xlate, ULONG count) {
  return xlate && (xlate->flXlate & XO_TABLE) && xlate->pulXlate && xlate->cEntries >= count;
}
