// The wait dialog: modeless and owned by whatever window is active, so no
// window is disabled while the printer answers.
#include "setup/setup_wait_dialog.h"

#include "features/res_libraries.h"
#include "settings/res_strings.h"
#include "storage/data_folders.h"

namespace {
constexpr WORD kWaitTemplate = 4006;
constexpr int kWaitText = 5005;
constexpr size_t kTextUnits = 1025;
}  // namespace

HWND SetupShowWaitDialog(DrvContext* ctx, HWND, UINT id) {
  if (!ctx) return nullptr;
  HMODULE language = ResLoadLanguageDll(ctx);
  if (!language) return nullptr;
  HWND dialog = CreateDialogParamW(reinterpret_cast<HINSTANCE>(language), MAKEINTRESOURCEW(kWaitTemplate),
                                   GetActiveWindow(), nullptr, 0);
  if (!dialog) return nullptr;
  auto* text = static_cast<WCHAR*>(SysAllocZero(kTextUnits * sizeof(WCHAR)));
  if (text) {
    ResLoadString(ctx, id, text, kTextUnits, 1);
    SetDlgItemTextW(dialog, kWaitText, text);
    SysFreeBlock(text);
  }
  if (const WCHAR* name = PdataGetPrinterName(ctx)) SetWindowTextW(dialog, name);
  return dialog;
}

void SetupCloseWaitDialog(HWND, HWND dialog) {
  if (dialog) DestroyWindow(dialog);
}
