// The language the driver was installed in, as the code of its help file.
#include "settings/languages.h"
#include "storage/data_folders.h"
#include "zplat/wstr.h"

WCHAR* SfileGetInstallLanguageCode(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  // Installation builds its contexts in mode 1, before the help file name
  // is recorded in printer data; every other context reads the recorded
  // name.
  const WCHAR* code = ctx->work->buildMode == 1 ? TblLangCodeFromDriverHelp(ctx) : TblLangCodeFromHelpFileName(ctx);
  zplat::wstr::copy(ctx->work->languageCode, sizeof ctx->work->languageCode / sizeof(WCHAR), code);
  return ctx->work->languageCode;
}
