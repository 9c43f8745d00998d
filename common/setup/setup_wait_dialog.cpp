// The wait dialog: a template of the language library run on the default
// dialog handling alone, so it needs no procedure and no message loop.
#include "features/res_libraries.h"
#include "settings/res_strings.h"
#include "setup/setup_wait.h"
#include "storage/data_folders.h"

namespace {
constexpr WORD kWaitTemplate = 4006;
constexpr int kWaitText = 5005;
}  // namespace

HWND SetupShowWaitDialog(DrvContext* ctx, HWND caller, UINT stringId) {
  (void)caller;
  if (!ctx || !ctx->work) return nullptr;
  HMODULE library = ResLoadLanguageDll(ctx);
  if (!library) return nullptr;
  HWND dialog = CreateDialogParamW(library, MAKEINTRESOURCEW(kWaitTemplate), GetActiveWindow(), nullptr, 0);
  if (!dialog) return nullptr;
  WCHAR* text = ctx->work->scratch;
  text[0] = 0;
  ResLoadString(ctx, stringId, text, kScratchUnits, 1);
  SetWindowTextW(dialog, PdataGetPrinterName(ctx));
  SetDlgItemTextW(dialog, kWaitText, text);
  return dialog;
}

void SetupCloseWaitDialog(HWND caller, HWND dialog) {
  (void)caller;
  if (dialog) DestroyWindow(dialog);
}
