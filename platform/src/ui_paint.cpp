// Window DCs, the draw log and the system colours. A window DC draws on the
// window's own surface (gdi_paint.cpp); DrawIcon and FillRect are also
// recorded in the draw log.
#include <utility>
#include <vector>

#include "gdi_paint_internal.h"
#include "paint_record.h"
#include "ui_internal.h"
#include "zplat/paint_host.h"
#include "zplat/winbase.h"

namespace zplat::uisys {
bool isIconHandle(HICON h);  // ui_resources.cpp
}

namespace {

using Lock = zplat::uisys::UiGuard;
using zplat::uisys::lock;

// COLORREF values of the classic scheme (0x00BBGGRR).
// COLOR_SCROLLBAR: a scroll bar's track.
constexpr int kColourScrollbar = 0;

DWORD colourOf(int index) {
  switch (index) {
    case COLOR_WINDOW: return 0x00FFFFFF;
    case COLOR_WINDOWTEXT: return 0x00000000;
    case COLOR_MENUTEXT: return 0x00000000;
    case COLOR_HIGHLIGHT: return 0x00D77800;
    case COLOR_HIGHLIGHTTEXT: return 0x00FFFFFF;
    case COLOR_BTNFACE: return 0x00F0F0F0;
    case COLOR_BTNSHADOW: return 0x00A0A0A0;
    case COLOR_GRAYTEXT: return 0x006D6D6D;
    case COLOR_BTNTEXT: return 0x00000000;
    case COLOR_BTNHIGHLIGHT: return 0x00FFFFFF;
    case COLOR_3DDKSHADOW: return 0x00696969;
    case COLOR_3DLIGHT: return 0x00E3E3E3;
    case kColourScrollbar: return 0x00C8C8C8;
    default: return 0x00C0C0C0;
  }
}

}  // namespace

HDC WINAPI GetDC(HWND hWnd) {
  if (!hWnd) return zplat::paint::makeDisplayDc();
  // The client rectangle is read only of a live window (a gone one sets
  // ERROR_INVALID_WINDOW_HANDLE).
  RECT client{0, 0, 1, 1};
  if (!GetClientRect(hWnd, &client)) return nullptr;
  return zplat::paint::makeWindowDc(hWnd, client.right - client.left, client.bottom - client.top);
}

// A window DC's record names its window, so giving one back needs nothing
// of the window system.
int WINAPI ReleaseDC(HWND, HDC hDC) {
  if (zplat::paint::releaseWindowDc(hDC)) return 1;
  return zplat::paint::deletePaintDc(hDC) ? 1 : 0;
}

// The icon's place as a framed square of its size (ours: icons have no
// pixels of their own here).
BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
  {
    Lock lk(lock());
    if (!zplat::uisys::isIconHandle(hIcon)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  {
    zplat::paint::PaintGuard g(zplat::paint::lock());
    zplat::paint::Dc* d = zplat::paint::dc(hDC);
    zplat::paint::Surface* s = d ? zplat::paint::surfaceOf(*d) : nullptr;
    if (!s) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    zplat::paint::fillRectPixels(*d, *s, RECT{X, Y, X + 32, Y + 32}, 0x000080);
    zplat::paint::fillRectPixels(*d, *s, RECT{X + 4, Y + 4, X + 28, Y + 28}, 0xFFD700);
  }
  zplat::uisys::recordDraw("DrawIcon", hDC, X, Y, reinterpret_cast<ULONG_PTR>(hIcon), nullptr);
  return TRUE;
}

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  {
    zplat::paint::PaintGuard g(zplat::paint::lock());
    zplat::paint::Dc* d = zplat::paint::dc(hDC);
    zplat::paint::Surface* s = d ? zplat::paint::shapeOf(*d) : nullptr;
    if (!s || !lprc) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    bool isNull = false;
    const COLORREF c = zplat::paint::brushColour(hbr, isNull);
    if (!isNull) zplat::paint::fillSurfaceRect(*d, *s, *lprc, zplat::paint::toPixel(c));
    if (!isNull)
      zplat::paint::noteFill(d->type == zplat::paint::DcType::Window ? d->window : nullptr, *lprc, c);
  }
  zplat::uisys::recordDraw("FillRect", hDC, lprc->left, lprc->top, reinterpret_cast<ULONG_PTR>(hbr), lprc);
  return 1;
}

DWORD WINAPI GetSysColor(int nIndex) { return colourOf(nIndex); }

BOOL WINAPI PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL WINAPI IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

// One brush per system colour, owned by the system (doc: never deleted).
HBRUSH WINAPI GetSysColorBrush(int nIndex) {
  if (nIndex < 0 || nIndex > 30) return nullptr;
  return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(0x7B000 + nIndex * 4));
}
