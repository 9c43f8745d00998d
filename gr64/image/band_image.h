// The image core: bitmaps sent as image records, through temporary engine
// bitmaps when they need scaling, a format change, a mask or a part.
// Every function answers 1 or 0 unless said; an empty destination or
// source part answers 1 with nothing sent.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct GrPdev;

// Image-record flags of the format word beyond the format code.
constexpr DWORD kGrImageFromBitBlt = 0x80;
constexpr DWORD kGrImageHostIcm = 0x800;
constexpr DWORD kGrImageReduced = 0x20000;

// Sends the part of `source` at `sourcePoint` covering `dest` (also every
// band of a raster page, source point (0, 0)).
BOOL GrCopyBitsCore(GrPdev* pdev, XLATEOBJ* xlate, SURFOBJ* source, const POINTL* sourcePoint, const RECTL* dest);
// Sends `sourceRect` of `source` stretched to `dest` (mirrored when its
// edges are swapped). `rop4` 0xAACC with a mask draws the source where the
// mask is 1, 0xCCAA where it is 0.
int GrStretchBltCore(GrPdev* pdev, XLATEOBJ* xlate, SURFOBJ* source, COLORADJUSTMENT* adjustment,
                     POINTL* halftoneOrigin, const RECTL* dest, const RECTL* sourceRect, SURFOBJ* mask,
                     POINTL* maskPoint, ROP4 rop4);
// The block-transfer form: no source clipping or reduction, flag 0x80.
int GrBitBltCore(GrPdev* pdev, XLATEOBJ* xlate, SURFOBJ* source, const RECTL* dest, POINTL* sourcePoint,
                 SURFOBJ* mask, POINTL* maskPoint, ROP4 rop4);
// A 24-bit part of `source` at `sourcePoint`, dest's size, as one 0x24
// image without conversion. NULL when the part leaves the bitmap or the
// record cannot be had.
const BYTE* GrEmitDirectImage24(GrPdev* pdev, SURFOBJ* source, const POINTL* sourcePoint, const RECTL* dest);
// `sourceRect` of an 8-, 24- or 32-bit source at its own resolution (a
// 32-bit one at half when it is large or shrunk), row by row. NULL for
// other formats or when a record cannot be had.
const BYTE* GrEmitScaledImage(GrPdev* pdev, SURFOBJ* source, const RECTL* sourceRect, const RECTL* dest,
                              XLATEOBJ* xlate, int greyPalette);
