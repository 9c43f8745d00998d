// Bitmaps, picture controls and owner drawing; the setting previews and
// tray labels drawn over them.
//
// A paint of a picture control composes every layer off screen (the work
// record's PictureWork, settings/context.h) and shows it with one copy.
#pragma once

#include "features/picture_events.h"
#include "settings/context.h"
#include "settings/lookup_tables.h"
#include "settings/page_def.h"

// Picture flags: the flags argument of the drawing operations.
inline constexpr DWORD kPicTransparentShowsTarget = 0x1;
inline constexpr DWORD kPicBase = 0x2;
inline constexpr DWORD kPicOpaque = 0x4;
inline constexpr DWORD kPicCentreX = 0x10;
inline constexpr DWORD kPicEndX = 0x20;
inline constexpr DWORD kPicCentreY = 0x40;
inline constexpr DWORD kPicEndY = 0x80;
inline constexpr DWORD kPicSecondAnd = 0x1000;
inline constexpr DWORD kPicAnd = 0x2000;
inline constexpr DWORD kPicMergePaint = 0x4000;

// The default transparent colour of pictures of more than 4 bits.
inline constexpr COLORREF kPicTransparent = 0x3300CC;
// The largest side a bitmap file may have (pixels).
inline constexpr LONG kBmpFileMaxSide = 16384;

// ---- Loading ------------------------------------------------------------------------
// A bitmap of the resource libraries by id: the library of the first range
// row covering the id (ui64/pictures/bitmap_ranges.h); NULL when no row
// covers it or the library is not loaded. The caller deletes it.
HBITMAP ResLoadBitmapById(DrvContext* ctx, int id);
// The same bitmap decoded once for the context (features/res_bitmap_cache.h):
// owned by the context's cache, never deleted by the caller; NULL as above.
struct ResBitmapEntry* ResCachedBitmapById(DrvContext* ctx, int id);
// The packed DIB bytes of a bitmap resource (RT_BITMAP) from the library of
// its range; NULL when no range covers the id, the library is missing or
// it lacks the bitmap. `size` (may be NULL) receives the byte count.
const void* ResLoadBitmapResource(DrvContext* ctx, int id, DWORD* size);
// Loads a bitmap file into a device bitmap. The file is checked whole
// before anything is allocated: bit count 1, 4, 8, 16, 24 or 32, no
// compression, sides 1 to kBmpFileMaxSide (a negative height is top-down),
// a colour table of biClrUsed entries (at most 2^bits), header, table and
// rows inside the file.
//   width, height  out: the size; 0 on failure
// Returns the bitmap (the caller deletes it) or NULL.
HBITMAP DlgLoadBmpFile(const WCHAR* path, int* width, int* height);

// ---- Drawing -------------------------------------------------------------------------
// Places picture `id` by its picture-table row and draws it into the
// control's window (`window`, the box its client rectangle) or at `rect`.
void DlgDrawPicture(DrvContext* ctx, PageDef* page, ControlDef* control, HWND window, const RECT* rect, int id,
                    DWORD flags, int printing);
// Draws one bitmap into `dc` at `rect` (the box), position (x, y). `source`:
// 0 the work record's preview bitmap (taken and deleted), an id below
// 0x10000, or a UTF-16 string: a file path when its second character is ':',
// else a bitmap name of the neutral library.
void DlgDrawBitmap(DrvContext* ctx, PageDef* page, ControlDef* control, HDC dc, const RECT* rect, int x, int y,
                   const void* source, DWORD flags, int printing);
// The balanced variant used once after a module answered event 56.
void DlgDrawBalancedBitmap(DrvContext* ctx, HDC dc, const RECT* rect, int x, int y, int id, DWORD flags);
void DlgResetPictureBuffer(DrvContext* ctx);
// Copies the composition to the window's client rectangle or to `rect` of
// the paint DC (only while one is pending) and frees it.
void DlgFlushPicture(DrvContext* ctx, HWND window, const RECT* rect);
// Paints a picture control from its setting's values: into `dc` at `rect`
// (owner-drawn entries), or into the control's own window with dc NULL.
void DlgPaintPictureControl(DrvContext* ctx, PageDef* page, ControlDef* control, HDC dc, const RECT* rect);
// Deletes the masks kept for the resource libraries' bitmaps and the kept
// button faces (the library's unload).
void DlgFreeKeptMasks();
// Deletes the kept button faces (DlgFreeKeptMasks does it as well).
void DlgFreeKeptFaces();

// One entry of the preset icon list (WM_DRAWITEM): the entry's preset
// loaded under a snapshot, its picture (the linked preview control) above
// its name. The change marks and the dirty flag come back as they were; a
// refused snapshot push draws the name alone. Answers 1.
int DlgDrawPresetEntry(DrvContext* ctx, PageDef* page, ControlDef* control, const DRAWITEMSTRUCT* dis);

// ---- Owner drawing of the control kinds (message handlers of the kind table) --------
// Push buttons (21, 24): WM_DRAWITEM draws the face, the label or hint
// caption and the feature's pictures; other messages go to CtlButtonMessage.
LRESULT CtlButtonDrawMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                             LPARAM lParam);
// The picture choice (48): each entry's text and image-choice picture; a
// value the rules disable under a refusing kind data greyed with its mark.
LRESULT CtlChoiceDrawMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                             LPARAM lParam);
// The image list (47): entries with their value pictures or texts, and its
// background brush (WM_CTLCOLORLISTBOX, as the page's dialog result).
LRESULT CtlImageListMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                            LPARAM lParam);
// The hidden-function list (49): check pictures and texts, its background
// brush; clicks and the space key go to CtlHiddenFunctionMessage.
LRESULT CtlHiddenFunctionDrawMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message,
                                     WPARAM wParam, LPARAM lParam);
// The preset icon list (50): DlgDrawPresetEntry for each entry.
LRESULT CtlPresetListMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                             LPARAM lParam);
// The painted bar (84): WM_PAINT (wParam the paint DC, lParam the client
// rectangle) draws arrows, track and thumb; WM_CTLCOLORSCROLLBAR answers the
// null brush for a bar with a track bitmap; scrolling goes to CtlBarScroll.
LRESULT CtlBarRangeMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                           LPARAM lParam);

// ---- Colours -------------------------------------------------------------------------
// A colour through the work record's colour balance (greyscale: all three
// channels the luminance).
COLORREF DlgBalanceColour(DrvContext* ctx, COLORREF colour, int greyscale);
// The process's shared 256-entry palette. dc NULL: 1 on a palette display,
// else 0. Otherwise on a display without palette NULL; index 0-255 sets that
// entry (indexes above 255 are ignored); index < 0 selects and realises the
// palette in `dc` and answers the palette it replaced.
HPALETTE DlgPaletteEntry(HDC dc, int index, COLORREF colour);
// comctl32's version as major x 100 + minor; 0 when it cannot be asked.
int SysCommonControlsVersion(void);

// ---- Hot spots and small drawings ---------------------------------------------------
// The first row of `table` that counts and holds `point` (mirrored spots
// have right < left and match negative x); its rectangle into `out`.
const HotSpotRow* DlgFindHotSpot(DrvContext* ctx, RECT* out, POINT point, const HotSpotRow* table);

HDC DlgGetPaintDC(DrvContext* ctx, HWND window);
void DlgReleasePaintDC(DrvContext* ctx, HWND window, HDC dc);
// The owner-drawn button face; answers the caption's width in pixels.
int DlgDrawButtonFace(DrvContext* ctx, PageDef* page, ControlDef* control, HWND window, HDC dc, const RECT* rect,
                      UINT style, int pressed, int focused);
// The text's extent, or with NULL text the font's average width and height.
void DlgMeasureText(HDC dc, const WCHAR* text, SIZE* out);
void DlgFillBox(HDC dc, const RECT* rect, COLORREF colour);
int DlgIsSameHandle(const void* ignored, const void* a, const void* b);

// ---- Previews and tray labels -------------------------------------------------------
// Draws the watermark preview into the composition of the paint in
// progress; 0 when nothing was drawn. `dc` is not used.
int DlgPaintWatermarkPreview(DrvContext* ctx, ControlDef* control, int pageWidth, int pageHeight, HDC dc,
                             const RECT* box);
// The copy-protect previews of controls 2931 and 2943; 0 when nothing drawn.
int DlgPaintCopyProtectPreview(DrvContext* ctx, ControlDef* control, int pageWidth, int pageHeight, HDC dc,
                               const RECT* box);
// A tray label's paint: mode 0 text, size, icon and type; 1 no type; 2 text.
int DlgPaintTrayLabel(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, int tray, int mode);
int DlgPaintTrayLabelSizeType(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, int tray);
int DlgPaintTrayLabelSize(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, int tray);
int DlgPaintTrayLabelText(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, int tray);
int DlgPaintTrayLabelsByTable(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message);
