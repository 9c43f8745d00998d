// The colour balance of picture samples, the shared palette and the common
// controls' version.
#include <algorithm>

#include "pictures/pictures.h"

namespace {

// The shared palette and the palette-display answer live for the process
// and are unguarded: only page threads paint, one at a time.
struct SharedPalette {
  WORD version;
  WORD count;
  PALETTEENTRY entries[256];
};
SharedPalette g_palette{0x300, 256, {}};
int g_paletteDisplay = -1;  // -1: not asked yet

int clampChannel(int v) { return std::clamp(v, 0, 255); }

// ((128 - k) v + 255 k) / 128 above 128, else v (k + 128) / 128.
int stretch(int v, int k) { return v > 128 ? ((128 - k) * v + 255 * k) / 128 : v * (k + 128) / 128; }

}  // namespace

COLORREF DlgBalanceColour(DrvContext* ctx, COLORREF colour, int greyscale) {
  if (!ctx || !ctx->work) return colour;
  const int32_t* bal = ctx->work->pictures.balance;
  const int B = bal[0], C = bal[1], S = bal[2], R = bal[3], G = bal[4], Bl = bal[5];
  if (B == 50 && C == 50 && S == 50 && R == 50 && G == 50 && Bl == 50) return colour;
  int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  int L = (30 * r + 59 * g + 11 * b) / 100;
  if (B != 50 || S != 50) {
    int dr = r - L, db = b - L;
    if (B != 50) L = stretch(L, (3 * B - 150) / 2);
    if (S != 50) {
      const int s = (3 * S - 150) / 2;
      dr = stretch(dr, s);
      db = stretch(db, s);
    }
    b = std::max(L + db, 0);
    g = std::max(L - dr * 30 / 59 - db * 11 / 59, 0);
    r = std::max(L + dr, 0);
  }
  if (greyscale) {
    r = g = b = L;
  } else {
    b += Bl - 50;
    g += G - 50;
    r += R - 50;
  }
  if (C != 50) {
    const int c = C + 50, m = 2 * c + 56;
    r = m * r / 256 - c + 100;
    g = m * g / 256 - c + 100;
    b = m * b / 256 - c + 100;
  }
  return RGB(clampChannel(r), clampChannel(g), clampChannel(b));
}

HPALETTE DlgPaletteEntry(HDC dc, int index, COLORREF colour) {
  if (g_paletteDisplay < 0) {
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    g_paletteDisplay = display && GetNearestColor(display, 0xFF3333) != 0xFF3333 ? 1 : 0;
    if (display) DeleteDC(display);
  }
  if (!dc) return reinterpret_cast<HPALETTE>(static_cast<intptr_t>(g_paletteDisplay));
  if (!g_paletteDisplay) return nullptr;
  if (index >= 0) {
    // Indexes past the table are the model's mistake: ignored.
    if (index <= 255) g_palette.entries[index] = PALETTEENTRY{GetRValue(colour), GetGValue(colour), GetBValue(colour), 0};
    return nullptr;
  }
  // One palette object for the process, refreshed from the entries: a new
  // one per paint would never be given back.
  static HPALETTE palette = nullptr;
  if (!palette) palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&g_palette));
  if (!palette) return nullptr;
  SetPaletteEntries(palette, 0, 256, g_palette.entries);
  HPALETTE old = SelectPalette(dc, palette, FALSE);
  RealizePalette(dc);
  return old;
}

int SysCommonControlsVersion(void) {
  HMODULE comctl = LoadLibraryW(u"comctl32.dll");
  if (!comctl) return 0;
  int version = 0;
  using GetVersion = HRESULT(WINAPI*)(DLLVERSIONINFO*);
  if (auto get = reinterpret_cast<GetVersion>(GetProcAddress(comctl, "DllGetVersion"))) {
    DLLVERSIONINFO info{sizeof info, 0, 0, 0, 0};
    if (SUCCEEDED(get(&info))) version = static_cast<int>(info.dwMajorVersion * 100 + info.dwMinorVersion);
  }
  FreeLibrary(comctl);
  return version;
}
