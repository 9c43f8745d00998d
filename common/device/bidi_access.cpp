// A write probe of the queue's printer data: a caller without the right to
// change the printer gets 0 and leaves the printer-side values alone.
#include "device/bidi_access.h"

int BidiProbeWriteAccess(DrvContext* ctx) {
  if (!ctx || !ctx->printer) return 0;
  BYTE data[64] = {};
  DWORD type = 0, needed = 0;
  WCHAR name[] = u"BidiFlag";
  if (GetPrinterDataW(ctx->printer, name, &type, data, sizeof data, &needed) != ERROR_SUCCESS) return 0;
  if (needed > sizeof data) return 0;
  return SetPrinterDataW(ctx->printer, name, type, data, needed) == ERROR_SUCCESS ? 1 : 0;
}
