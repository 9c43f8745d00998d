// Drawing for the user interface: memory and window device contexts over
// 32-bit surfaces, bitmaps, brushes, pens, fonts, palettes, paths and clip
// rectangles, with the documented names and semantics.
//
// Deviations from Windows, all ours:
// - Every surface holds 32 bits per pixel (0x00RRGGBB, blue in the low
//   byte); a compatible bitmap reports 32 bits per pixel. Monochrome
//   bitmaps are 32-bit too; a colour meets another only through ROP3s.
// - A window's pixels are its own surface of its client size (children are
//   not clipped out; the host composes them, zplat/paint_host.h). A new
//   surface starts as COLOR_BTNFACE.
// - Text is drawn as one filled box per character cell (no glyph shapes):
//   the box covers the character's B width and the cell from a quarter of
//   the ascent below the top down to the baseline, rotated by the font's
//   escapement. Spaces draw nothing. Metrics are fixed numbers from the
//   font's height, weight and italic flag (see GetTextMetricsW below), the
//   same on every host.
// - The palette-display switch (zplat::paint::setPaletteDisplay) makes the
//   "DISPLAY" device and the windows a 256-colour palette device: RC_PALETTE,
//   8 bits per pixel, and GetNearestColor answers the nearest of the 20
//   static colours and the DC's realised palette. Pixels stay 32-bit.
// - Regions are rectangles (CreateRectRgn); SelectClipRgn takes one or NULL.
#pragma once

#include <stddef.h>

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"
#include "zplat/winddi.h"

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
} BITMAPFILEHEADER, *PBITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *LPLOGPALETTE;

typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;

// Font enumeration (EnumFontFamiliesW). For a TrueType font the metric
// record is a NEWTEXTMETRICW, for the others a TEXTMETRICW (doc); the
// logical font is an ENUMLOGFONTW.
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004
#define LF_FULLFACESIZE 64
#define NTM_REGULAR 0x00000040

typedef struct tagNEWTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
} NEWTEXTMETRICW, *PNEWTEXTMETRICW, *LPNEWTEXTMETRICW;

typedef struct tagENUMLOGFONTW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
} ENUMLOGFONTW, *LPENUMLOGFONTW;

typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW* lplf, const TEXTMETRICW* lptm, DWORD fontType, LPARAM lParam);

typedef struct _ABC {
  int abcA;
  UINT abcB;
  int abcC;
} ABC, *PABC, *LPABC;

typedef struct tagLOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN;

typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
} LOGBRUSH;

#ifdef __cplusplus
static_assert(sizeof(BITMAP) == 32 && sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPINFO) == 44);
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(TEXTMETRICW) == 60 && sizeof(ABC) == 12);
static_assert(sizeof(NEWTEXTMETRICW) == 76 && sizeof(ENUMLOGFONTW) == 284);
#endif

// ---- Constants -----------------------------------------------------------------
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
#define CLR_INVALID 0xFFFFFFFF

#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define SRCERASE 0x00440328
#define NOTSRCCOPY 0x00330008
#define NOTSRCERASE 0x001100A6
#define MERGECOPY 0x00C000CA
#define MERGEPAINT 0x00BB0226
#define PATCOPY 0x00F00021
#define PATPAINT 0x00FB0A09
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

#define R2_BLACK 1
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_COPYPEN 13
#define R2_WHITE 16

#define TRANSPARENT 1
#define OPAQUE 2

#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_PALETTE 15
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5
#define PS_INSIDEFRAME 6

#define BS_SOLID 0
#define BS_NULL 1

#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000

#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define RASTERCAPS 38
#define SIZEPALETTE 104
#define RC_PALETTE 0x0100

#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_COPY 5

#ifndef COLOR_MENUTEXT
#define COLOR_MENUTEXT 7
#endif
#ifndef COLOR_HIGHLIGHT
#define COLOR_HIGHLIGHT 13
#endif
#ifndef COLOR_HIGHLIGHTTEXT
#define COLOR_HIGHLIGHTTEXT 14
#endif
#ifndef COLOR_BTNSHADOW
#define COLOR_BTNSHADOW 16
#endif
#ifndef COLOR_BTNHIGHLIGHT
#define COLOR_BTNHIGHLIGHT 20
#endif
#ifndef COLOR_3DDKSHADOW
#define COLOR_3DDKSHADOW 21
#endif
#ifndef COLOR_3DLIGHT
#define COLOR_3DLIGHT 22
#endif

// ---- Objects ---------------------------------------------------------------------
// Handles are never reused while the process lives; a handle that is no live
// object of the kind a call wants fails it (NULL, 0 or FALSE, and
// ERROR_INVALID_HANDLE). Creations pass the "alloc" fault point.
ZPLAT_API HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// Any planes and bit count above 0 make a 32-bit bitmap; lpBits (rows of the
// given format, word-aligned) is read for 1, 8, 24 and 32 bits.
ZPLAT_API HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
// A device bitmap from a DIB: 1, 4, 8, 16 (5-5-5, or BI_BITFIELDS), 24 or 32
// bits, bottom-up or top-down (a negative height), uncompressed.
ZPLAT_API HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                                       const BITMAPINFO* pbmi, UINT iUsage);
ZPLAT_API HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush);
ZPLAT_API HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
// Metrics follow lfHeight (its magnitude; 0 means 16), lfWeight and
// lfItalic; lfEscapement (tenths of a degree, counter-clockwise) turns the
// text. The face name is kept, not matched.
ZPLAT_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
ZPLAT_API HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal);
ZPLAT_API UINT WINAPI SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY* pPalEntries);
ZPLAT_API UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);
ZPLAT_API HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2);
ZPLAT_API HGDIOBJ WINAPI GetStockObject(int i);
// BITMAP, LOGFONTW, LOGPEN, LOGBRUSH or a palette's entry count (WORD).
ZPLAT_API int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
ZPLAT_API DWORD WINAPI GetObjectType(HGDIOBJ h);

// ---- Device contexts ---------------------------------------------------------------
// A memory DC holding a 1 x 1 bitmap until one is selected. hdc may be NULL
// (the display) or any DC.
ZPLAT_API HDC WINAPI CreateCompatibleDC(HDC hdc);
// Selecting a bitmap that another DC holds fails (NULL); a region selects
// as SelectClipRgn and answers SIMPLEREGION.
ZPLAT_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
ZPLAT_API HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
ZPLAT_API int WINAPI SaveDC(HDC hdc);
ZPLAT_API BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);
ZPLAT_API int WINAPI GetDeviceCaps(HDC hdc, int index);
ZPLAT_API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
ZPLAT_API COLORREF WINAPI GetTextColor(HDC hdc);
ZPLAT_API COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
ZPLAT_API COLORREF WINAPI GetBkColor(HDC hdc);
ZPLAT_API int WINAPI SetBkMode(HDC hdc, int mode);
ZPLAT_API int WINAPI GetBkMode(HDC hdc);
ZPLAT_API int WINAPI SetROP2(HDC hdc, int rop2);
ZPLAT_API int WINAPI SetStretchBltMode(HDC hdc, int mode);
ZPLAT_API HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
ZPLAT_API UINT WINAPI RealizePalette(HDC hdc);
ZPLAT_API COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color);

// ---- Clipping --------------------------------------------------------------------------
ZPLAT_API int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
ZPLAT_API int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
ZPLAT_API int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
ZPLAT_API int WINAPI GetClipBox(HDC hdc, LPRECT lprect);

// ---- Raster operations -------------------------------------------------------------------
// Any ROP3 (the high word's low byte indexes the truth table of pattern,
// source and destination bits); a ROP that uses no source takes none.
ZPLAT_API BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// Nearest-pixel sampling whatever the stretch mode.
ZPLAT_API BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                                 int wSrc, int hSrc, DWORD rop);
ZPLAT_API BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
// The mask is read one bit a pixel: a pixel that is not black is 1 and
// takes the foreground ROP3, a black one (or a place past the mask's
// edges) 0 and the background ROP3 (ours: Windows wants a monochrome
// mask; every bitmap here holds 32 bits). Without a mask: BitBlt with the
// foreground ROP3.
#define MAKEROP4(fore, back) ((DWORD)((((back) << 8) & 0xFF000000) | (fore)))
ZPLAT_API BOOL WINAPI MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc,
                              int ySrc, HBITMAP hbmMask, int xMask, int yMask, DWORD rop);
// The lines answered are the scan lines drawn; 0 on failure.
ZPLAT_API int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                                       UINT StartScan, UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi,
                                       UINT ColorUse);
ZPLAT_API int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                                   int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi,
                                   UINT iUsage, DWORD rop);
ZPLAT_API COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
ZPLAT_API COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);

// ---- Lines, shapes and paths ---------------------------------------------------------------
// Pens draw their width centred on the line (PS_NULL draws nothing); the
// ROP2 applies. Between BeginPath and EndPath these calls add to the path.
ZPLAT_API BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
ZPLAT_API BOOL WINAPI LineTo(HDC hdc, int x, int y);
ZPLAT_API BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
ZPLAT_API BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt);
ZPLAT_API BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
ZPLAT_API BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
// Counter-clockwise from the start radial to the end radial; equal radials
// draw the whole ellipse.
ZPLAT_API BOOL WINAPI Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
ZPLAT_API BOOL WINAPI BeginPath(HDC hdc);
ZPLAT_API BOOL WINAPI EndPath(HDC hdc);
ZPLAT_API BOOL WINAPI AbortPath(HDC hdc);
ZPLAT_API BOOL WINAPI StrokePath(HDC hdc);
ZPLAT_API BOOL WINAPI FillPath(HDC hdc);
ZPLAT_API BOOL WINAPI StrokeAndFillPath(HDC hdc);

// ---- Text --------------------------------------------------------------------------------
// Metrics of a font of cell height h (|lfHeight|, 16 for 0): ascent
// h - h / 5, descent h / 5, average width max(1, h / 2), B width of a
// character: the average width, 'i' 'l' '.' ',' '\'' half of it (at least
// 1), 'M' 'W' one and a half; bold adds 1. Italic fonts have A 0 and C
// -(h / 6); others A = C = 0. Extents are sums of A + B + C.
ZPLAT_API BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
// The installed font families of the emulated machine (MachineState::fonts,
// docs/platform-fonts.md), in the machine's order. lpszFamily NULL: one font
// per family, each "@" face a family of its own (doc); a name: the fonts of
// that family (case aside). The face name is cut to LF_FACESIZE - 1 units,
// the full name to LF_FULLFACESIZE - 1. A callback answering 0 stops the
// enumeration; the answer is the callback's last (doc), 1 when nothing was
// enumerated (ours). A DC that is not one, or no callback: 0 with
// ERROR_INVALID_PARAMETER (ours).
ZPLAT_API int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpszFamily, FONTENUMPROCW lpProc, LPARAM lParam);
ZPLAT_API BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
ZPLAT_API BOOL WINAPI GetCharABCWidthsW(HDC hdc, UINT wFirst, UINT wLast, LPABC lpABC);
// The reference point is the cell's top-left corner (TA_TOP | TA_LEFT).
ZPLAT_API BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
ZPLAT_API BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                                  const INT* lpDx);
// Single lines and word breaks, DT_CENTER / DT_RIGHT / DT_VCENTER /
// DT_BOTTOM, DT_CALCRECT and DT_END_ELLIPSIS ("..." replacing the end that
// does not fit). '&' is a prefix unless DT_NOPREFIX. Answers the height.
ZPLAT_API int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);

// ---- User-interface helpers --------------------------------------------------------------
ZPLAT_API int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
ZPLAT_API BOOL WINAPI InvertRect(HDC hDC, const RECT* lprc);
ZPLAT_API BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* lprc);
ZPLAT_API BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
ZPLAT_API BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy);
ZPLAT_API BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy);
ZPLAT_API BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);

// ---- Themes and common controls (built-in "UxTheme.DLL" and "comctl32.dll") --------------
// "UxTheme.DLL" loads only after zplat::paint::installTheme; its theme
// draws the "Tab" class's pane (part 9) as a vertical gradient from
// 0xFCFCFC at the top to 0xF4F4F4 at the bottom of the given rectangle.

ZPLAT_API HTHEME WINAPI OpenThemeData(HWND hwnd, LPCWSTR pszClassList);
ZPLAT_API HRESULT WINAPI CloseThemeData(HTHEME hTheme);
ZPLAT_API HRESULT WINAPI DrawThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, const RECT* pRect,
                                             const RECT* pClipRect);
ZPLAT_API BOOL WINAPI IsThemeActive(void);
typedef struct _DllVersionInfo {
  DWORD cbSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformID;
} DLLVERSIONINFO;
// comctl32's: 6.0, build 7601.
ZPLAT_API HRESULT WINAPI ZplatComctlDllGetVersion(DLLVERSIONINFO* pdvi);
