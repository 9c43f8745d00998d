// Window DCs, the draw log and the system colours. A DC here is a token
// naming its window; drawing on it is recorded, not rendered.
#include <map>

#include "ui_internal.h"
#include "zplat/winbase.h"

namespace zplat::uisys {
bool isIconHandle(HICON h);  // ui_resources.cpp
}

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using zplat::uisys::lock;

std::map<HDC, HWND>& dcs() {
  static std::map<HDC, HWND> m;
  return m;
}
uintptr_t g_nextDc = 0x7C010;

// COLORREF values of the classic scheme (0x00BBGGRR).
DWORD colourOf(int index) {
  switch (index) {
    case COLOR_WINDOW: return 0x00FFFFFF;
    case COLOR_WINDOWTEXT: return 0x00000000;
    case COLOR_BTNFACE: return 0x00F0F0F0;
    case COLOR_GRAYTEXT: return 0x006D6D6D;
    case COLOR_BTNTEXT: return 0x00000000;
    default: return 0x00C0C0C0;
  }
}

}  // namespace

namespace zplat::uisys {
HWND windowOfDc(HDC dc) {
  Lock lk(lock());
  auto it = dcs().find(dc);
  return it == dcs().end() ? nullptr : it->second;
}
}  // namespace zplat::uisys

HDC WINAPI GetDC(HWND hWnd) {
  Lock lk(lock());
  if (hWnd && !zplat::uisys::find(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto dc = reinterpret_cast<HDC>(g_nextDc);
  g_nextDc += 4;
  dcs()[dc] = hWnd;
  return dc;
}

int WINAPI ReleaseDC(HWND, HDC hDC) {
  Lock lk(lock());
  return dcs().erase(hDC) ? 1 : 0;
}

BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
  {
    Lock lk(lock());
    if (!dcs().count(hDC) || !zplat::uisys::isIconHandle(hIcon)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  zplat::uisys::recordDraw("DrawIcon", hDC, X, Y, reinterpret_cast<ULONG_PTR>(hIcon), nullptr);
  return TRUE;
}

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  {
    Lock lk(lock());
    if (!dcs().count(hDC) || !lprc) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
  }
  zplat::uisys::recordDraw("FillRect", hDC, lprc->left, lprc->top, reinterpret_cast<ULONG_PTR>(hbr), lprc);
  return 1;
}

DWORD WINAPI GetSysColor(int nIndex) { return colourOf(nIndex); }

static std::map<HBRUSH, COLORREF>& brushes() {
  static std::map<HBRUSH, COLORREF> m;
  return m;
}
static uintptr_t g_nextBrush = 0x7D010;

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  Lock l(lock());
  auto h = reinterpret_cast<HBRUSH>(g_nextBrush);
  g_nextBrush += 4;  // handles are never reused
  brushes()[h] = color & 0x00FFFFFF;
  return h;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  Lock l(lock());
  return brushes().erase(static_cast<HBRUSH>(ho)) ? TRUE : FALSE;
}

BOOL WINAPI PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL WINAPI IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

// One brush per system colour, owned by the system (doc: never deleted).
HBRUSH WINAPI GetSysColorBrush(int nIndex) {
  if (nIndex < 0 || nIndex > 30) return nullptr;
  return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(0x7B000 + nIndex * 4));
}
