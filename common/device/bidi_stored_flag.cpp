// The stored bidirectional flag, where the user-interface library left it:
// the graphics and exclusion libraries take it instead of asking the printer.
#include "device/bidi_shared_ini.h"
#include "settings/devmode_layout.h"

int BidiStoredFlag(DrvContext* ctx, int* source) {
  if (source) *source = kBidiFlagFromPrinterData;
  if (!ctx || !ctx->devmode) return 0;
  if (CtxGetServerClientMode(ctx) == 1 || !BidiSharedIniHasFlag(ctx)) return BidiPrinterFlagSet(ctx) ? 1 : 0;
  if (source) *source = kBidiFlagFromSharedIni;
  return BidiSharedIniFlagSet(ctx) ? 1 : 0;
}

void GrSetBiDirectFromStoredFlag(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return;
  CtxSetBiDirect(ctx, BidiStoredFlag(ctx, nullptr) ? 1 : 0);
}
