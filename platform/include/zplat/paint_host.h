// The host side of the user-interface drawing (zplat/wingdi_paint.h): the
// switches tests turn and the pixels they read. Driver code never includes
// this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zplat/host.h"
#include "zplat/wingdi.h"

namespace zplat::paint {

// 0x00RRGGBB pixels, rows top first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

// The display becomes a 256-colour palette device (see wingdi_paint.h).
ZPLAT_CXX_API void setPaletteDisplay(bool on);
ZPLAT_CXX_API bool paletteDisplay();
// "UxTheme.DLL" loads while installed; IsThemeActive answers `active`.
ZPLAT_CXX_API void installTheme(bool installed, bool active = true);
ZPLAT_CXX_API bool themeInstalled();
ZPLAT_CXX_API bool themeActive();

// Text of the drawing functions (TextOutW, ExtTextOutW, DrawTextW and the
// measuring calls) in a font whose face name is `face` (case aside; "" maps
// every face no other mapping names) draws the glyphs of font file `file`,
// opened by the registered font providers ("synthetic" is the platform's
// own font), at the font's size, turn, weight and slant. A face mapped to
// nothing draws one box per character, the same on every machine. A later
// mapping of the same face replaces the earlier. False, with a reason in
// `why`, when no provider opens the file (nothing changes).
ZPLAT_CXX_API bool mapFont(const std::u16string& face, const std::string& file, std::string* why = nullptr);
// Forgets every mapping: all text is boxes again.
ZPLAT_CXX_API void clearFontMap();

// Copies of the pixels of a bitmap, of the surface a DC draws on, and of a
// window's own surface (made by its first GetDC or BeginPaint).
ZPLAT_CXX_API bool bitmapImage(HBITMAP bitmap, Image* out);
ZPLAT_CXX_API bool dcImage(HDC hdc, Image* out);
ZPLAT_CXX_API bool windowImage(HWND window, Image* out);
// Drops a destroyed window's surface.
ZPLAT_CXX_API void forgetWindow(HWND window);
// The smallest rectangle holding every pixel that differs from
// `background` (0x00RRGGBB); all 0 when there is none.
ZPLAT_CXX_API RECT inkBounds(const Image& image, uint32_t background);

// Objects and memory or display DCs alive (stock objects and window DCs not
// counted): a test compares them before and after.
ZPLAT_CXX_API size_t liveObjects();
ZPLAT_CXX_API size_t liveDcs();

// The "DISPLAY" device's DC (CreateDCW) and its deletion, or a memory DC's.
ZPLAT_CXX_API HDC makeDisplayDc();
ZPLAT_CXX_API bool deletePaintDc(HDC hdc);

// The record of drawing, beside the pixels: what an owner drew reads back
// as text. Recorded: ExtTextOutW (text, rectangle or point, ETO_ options,
// the DC's text and background colours), FillRect (the brush's colour),
// DrawFocusRect, blits onto a window (BitBlt, StretchBlt, MaskBlt,
// StretchDIBits, SetDIBitsToDevice: the target rectangle), and the
// selection of a bitmap that LoadBitmapW made from a numbered resource into
// any DC (that number). Drawing on a window's DC is always recorded, on a
// memory DC only while an owner-drawn item is drawn. While a WM_DRAWITEM is
// being sent (by the window system or anybody else), what is drawn belongs
// to that control's item, in a pass numbered for that send. The latest
// kPaintRecordsKept records are kept.
constexpr size_t kPaintRecordsKept = 8192;
struct PaintRecord {
  enum Kind { Text, Fill, Focus, Blit, Bitmap };
  Kind kind = Text;
  HWND window = nullptr;   // the window the DC draws on; null for a memory DC
  HWND control = nullptr;  // the control whose item was being drawn, else null
  int item = -1;           // that item's index
  unsigned pass = 0;       // the WM_DRAWITEM send it belongs to (0: none)
  RECT rect{};             // Text: the rectangle given (empty without one); Fill, Focus, Blit: the rectangle
  int x = 0, y = 0;        // Text: the reference point
  std::u16string text;     // Text
  UINT options = 0;        // Text: ETO_ flags
  COLORREF textColour = 0;  // Text: the DC's text colour
  COLORREF backColour = 0;  // Text: the DC's background colour; Fill: the brush's colour
  int bitmapId = 0;         // Bitmap: the resource number
};
ZPLAT_CXX_API std::vector<PaintRecord> paintRecords();
ZPLAT_CXX_API void clearPaintRecords();

// One owner-drawn item as its latest WM_DRAWITEM drew it.
struct DrawnItem {
  int item = -1;
  std::vector<std::u16string> texts;  // non-empty texts, left to right (column order)
  std::vector<int> bitmaps;           // bitmap numbers in drawing order, each once
  std::vector<PaintRecord> records;   // every record of that pass, in order
};
// The items of `control` that have been drawn, in item order.
ZPLAT_CXX_API std::vector<DrawnItem> drawnItems(HWND control);

}  // namespace zplat::paint
