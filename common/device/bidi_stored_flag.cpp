// The graphics library's bidirectional switch: the flags the user-interface
// library stored decide, the printer itself is never queried.
#include "device/bidi_shared_ini.h"
#include "settings/devmode_layout.h"

void GrSetBiDirectFromStoredFlag(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return;
  bool on;
  if (CtxGetServerClientMode(ctx) == 1 || !BidiSharedIniHasFlag(ctx))
    on = BidiPrinterFlagSet(ctx) != 0;
  else
    on = BidiSharedIniFlagSet(ctx) != 0;
  CtxSetBiDirect(ctx, on ? 1 : 0);
}
