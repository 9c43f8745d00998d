#include "features/res_libraries.h"

#include "features/res_bitmap_cache.h"
#include "storage/data_folders.h"

namespace {

// Both libraries load the same way: a failed load leaves the handle null so
// that the next use tries again (the library may be installed meanwhile).
HMODULE LoadOnce(HMODULE* slot, WCHAR* (*path)(DrvContext*), DrvContext* ctx) {
  if (!*slot) {
    const WCHAR* file = path(ctx);
    if (file && file[0]) *slot = LoadLibraryW(file);
  }
  return *slot;
}

}  // namespace

HMODULE ResLoadLanguageDll(DrvContext* ctx) {
  if (!ctx) return nullptr;
  return LoadOnce(&ctx->langLibrary, SfileGetLanguageDllPath, ctx);
}

HMODULE ResLoadNeutralDll(DrvContext* ctx) {
  if (!ctx) return nullptr;
  return LoadOnce(&ctx->neutralLibrary, SfileGetNeutralDllPath, ctx);
}

void ResFreeResourceDlls(DrvContext* ctx) {
  if (!ctx) return;
  // The decoded bitmaps point into the libraries and are keyed by their
  // handles, which a later load may give again: they go first.
  ResReleaseBitmapCache(ctx);
  if (ctx->langLibrary) FreeLibrary(ctx->langLibrary);
  if (ctx->neutralLibrary) FreeLibrary(ctx->neutralLibrary);
  ctx->langLibrary = nullptr;
  ctx->neutralLibrary = nullptr;
}

HBITMAP ResLoadBitmapByName(DrvContext* ctx, const WCHAR* name) {
  HMODULE library = ResLoadNeutralDll(ctx);
  if (!library) return nullptr;
  return LoadBitmapW(library, name);
}

void ResDrawIconAt(DrvContext* ctx, HDC dc, int x, int y, WORD iconId) {
  if (!dc) return;
  HMODULE library = ResLoadLanguageDll(ctx);
  if (!library) return;
  HICON icon = LoadIconW(library, MAKEINTRESOURCEW(iconId));
  if (icon) DrawIcon(dc, x, y, icon);
}

void ResDrawIconOnWindow(DrvContext* ctx, HWND window, WORD iconId) {
  if (!window) return;
  HDC dc = GetDC(window);
  ResDrawIconAt(ctx, dc, 0, 0, iconId);
  ReleaseDC(window, dc);
}
