// Until the language tables land every installation reads as "us".
#include "storage/data_folders.h"

#include "zplat/wstr.h"

WCHAR* SfileGetInstallLanguageCode(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  zplat::wstr::copy(ctx->work->languageCode, 32, u"us");
  return ctx->work->languageCode;
}
