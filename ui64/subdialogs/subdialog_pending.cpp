// Stand-in for the system error box until its part lands: the box names the
// code alone.
#include "settings/pending_calls.h"
#include "subdialogs/subdialog.h"
#include "zplat/fmt.h"

int SetupShowSystemError(DrvContext* ctx, DWORD code, HWND owner) {
  DmPendingRecord("SetupShowSystemError");
  WCHAR text[64];
  swprintf(text, 64, u"Error %u.", static_cast<unsigned>(code));
  MessageBoxW(owner, text, ctx && ctx->work ? ctx->work->printerName : u"", MB_ICONWARNING);
  return 1;
}
