#include "features/res_libraries.h"

#include "storage/data_folders.h"

HMODULE ResLoadLanguageDll(DrvContext* ctx) {
  if (!ctx) return nullptr;
  if (!ctx->langLibrary) {
    const WCHAR* path = SfileGetLanguageDllPath(ctx);
    if (path && path[0]) ctx->langLibrary = LoadLibraryW(path);
  }
  return ctx->langLibrary;
}

void ResFreeResourceDlls(DrvContext* ctx) {
  if (!ctx) return;
  if (ctx->langLibrary) FreeLibrary(ctx->langLibrary);
  if (ctx->neutralLibrary) FreeLibrary(ctx->neutralLibrary);
  ctx->langLibrary = nullptr;
  ctx->neutralLibrary = nullptr;
}
