// Stand-ins for the scenario export of saved settings files and the system
// error box, until their parts land: no export is made (nothing to remove or
// delete), and the error box names the code alone.
#include "settings/pending_calls.h"
#include "subdialogs/subdialog.h"
#include "zplat/fmt.h"

int SetupMakeExportPath(const WCHAR*, WCHAR* out, DrvContext*) {
  DmPendingRecord("SetupMakeExportPath");
  if (out) out[0] = 0;
  return 0;
}

int SetupExportScenario(const WCHAR*, const WCHAR*, DrvContext*) {
  DmPendingRecord("SetupExportScenario");
  return 0;
}

int SetupRemoveExportFolder(const WCHAR*) {
  DmPendingRecord("SetupRemoveExportFolder");
  return 0;
}

int SetupDeleteExport(const WCHAR*) {
  DmPendingRecord("SetupDeleteExport");
  return 1;
}

int SetupShowSystemError(DrvContext* ctx, DWORD code, HWND owner) {
  DmPendingRecord("SetupShowSystemError");
  WCHAR text[64];
  swprintf(text, 64, u"Error %u.", static_cast<unsigned>(code));
  MessageBoxW(owner, text, ctx && ctx->work ? ctx->work->printerName : u"", MB_ICONWARNING);
  return 1;
}
