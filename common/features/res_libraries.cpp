#include "features/res_libraries.h"

void ResFreeResourceDlls(DrvContext* ctx) {
  if (!ctx) return;
  if (ctx->langLibrary) FreeLibrary(ctx->langLibrary);
  if (ctx->neutralLibrary) FreeLibrary(ctx->neutralLibrary);
  ctx->langLibrary = nullptr;
  ctx->neutralLibrary = nullptr;
}
