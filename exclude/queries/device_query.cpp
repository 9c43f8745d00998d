// The exclusion library's use of the stored device state at session start,
// and its device query: no owner window and no wait dialog, ever.
#include "device/bidi_query.h"
#include "device/bidi_shared_ini.h"
#include "device/bidi_state.h"
#include "queries/exc_queries.h"
#include "settings/devmode_layout.h"
#include "settings/sys_env.h"

int ExcQueryDevice(DrvContext* ctx) { return BidiQuery(ctx, nullptr, kBidiOldLibrary); }

int ExcRestoreBidiState(DrvContext* ctx, int queryNow) {
  if (!ctx || !ctx->work || !ctx->devmode) return 0;
  if (BidiStoredFlag(ctx, nullptr)) return BidiSetDirectBySupport(ctx);
  if (queryNow) return ExcQueryDevice(ctx);
  CtxSetBiDirectOff(ctx);
  return 0;
}

int ApiIsWin98Family(void) {
  OSVERSIONINFOW info;
  if (!SysGetOsVersion(&info)) return 0;
  constexpr DWORD kPlatformWin9x = 1;  // VER_PLATFORM_WIN32_WINDOWS
  return info.dwPlatformId == kPlatformWin9x && info.dwMinorVersion > 0 ? 1 : 0;
}
