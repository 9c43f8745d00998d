// Engine bitmaps that live for one drawing call, and the translation
// accessor every colour lookup goes through.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct GrPdev;

struct GrTempBitmap {
  HSURF handle = nullptr;
  SURFOBJ* so = nullptr;
};

// A top-down, not zero-filled engine bitmap of cx x cy pixels in `format`,
// rows of GrGetScanlineBytes, associated with the device's engine device
// and locked. False (nothing left behind) when a size is not positive or
// too large, or any step fails.
bool GrCreateTempBitmap(GrPdev* pdev, int64_t cx, int64_t cy, ULONG format, GrTempBitmap* out);
// Unlocks and deletes the bitmap; an empty one is ignored.
void GrDeleteTempBitmap(GrTempBitmap* bitmap);

// Entry `index` of a translation: the table's entry only with XO_TABLE (an
// index past cEntries gives 0), else XLATEOBJ_iXlate. No translation: 0.
ULONG GrXlateEntry(XLATEOBJ* xlate, ULONG index);
// True when the translation is a table of at least `count` entries.
bool GrXlateHasTable(const XLATEOBJ* xlate, ULONG count);
