// Internal: the record of what the drawing calls drew (zplat/paint_host.h),
// fed by the drawing and window files.
#pragma once

#include <string>

#include "zplat/paint_host.h"

namespace zplat::paint {

// While a WM_DRAWITEM is sent (any sender), the drawing it causes belongs
// to that item of that control; sends nest (an owner may draw another
// control's item while drawing its own).
class ItemDrawScope {
 public:
  ItemDrawScope(HWND control, int item);
  ~ItemDrawScope();
  ItemDrawScope(const ItemDrawScope&) = delete;
  ItemDrawScope& operator=(const ItemDrawScope&) = delete;

 private:
  HWND savedControl_;
  int savedItem_;
  unsigned savedPass_;
};

// The notes of the drawing calls. `window` is the window a DC draws on (null
// for a memory DC).
void noteText(HWND window, int x, int y, const RECT* rect, UINT options, std::u16string_view text, COLORREF textColour,
              COLORREF backColour);
void noteFill(HWND window, const RECT& rect, COLORREF colour);
void noteFocus(HWND window, const RECT& rect);
void noteBlit(HWND window, const RECT& rect);
// A bitmap loaded from a resource by number keeps it until deleted; its
// selection into a DC is noted as a bitmap drawn.
void noteBitmapId(HBITMAP bitmap, int id);
void forgetBitmapId(HGDIOBJ bitmap);
void noteBitmapSelected(HWND window, HGDIOBJ bitmap);
// Whether the call needs noting at all: only while an item is drawn or a
// window DC is the target (cheap test before a note is built).
bool drawingItem();

}  // namespace zplat::paint
