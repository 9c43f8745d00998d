// The masked block transfer of the user interface's drawing: MaskBlt and
// MAKEROP4, beside the raster operations of zplat/wingdi_paint.h.
#pragma once

#include "zplat/wingdi.h"

#ifdef __cplusplus
extern "C" {
#endif

// The mask is read one bit a pixel: a pixel that is not black is 1 and
// takes the foreground ROP3, a black one (or a place past the mask's
// edges) 0 and the background ROP3 (ours: Windows wants a monochrome
// mask; every bitmap here holds 32 bits). Without a mask: BitBlt with the
// foreground ROP3.
#define MAKEROP4(fore, back) ((DWORD)((((back) << 8) & 0xFF000000) | (fore)))
ZPLAT_API BOOL WINAPI MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc,
                              int ySrc, HBITMAP hbmMask, int xMask, int yMask, DWORD rop);

#ifdef __cplusplus
}
#endif
