// Dialogs of the driver's page table opened for `sheet render` when nothing
// on the sheet opens them (the copy-protect dialog 4017 is a feature
// module's): made by the open page's own dialog procedure, over the page,
// as the sheet makes its pages, drawn, then destroyed.
#include "sheet_dialogs.h"

#include "settings/context.h"
#include "zplat/prsht.h"

bool SheetOpenDialog(HWND page, int pageId, SheetDialog* out) {
  if (!page || !out) return false;
  *out = SheetDialog{};
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(page, DWLP_DLGPROC));
  auto* ctx = reinterpret_cast<DrvContext*>(GetWindowLongPtrW(page, DWLP_USER));
  auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(page, GWLP_HINSTANCE));
  if (!proc || !ctx || !instance) return false;
  // The page procedure takes its context and template from a page record.
  PROPSHEETPAGEW record{};
  record.dwSize = sizeof record;
  record.hInstance = instance;
  record.pszTemplate = MAKEINTRESOURCEW(pageId);
  record.lParam = reinterpret_cast<LPARAM>(ctx);
  out->ctx = ctx;
  out->savedPage = ctx->currentPage;
  HWND dialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(pageId), page, proc, reinterpret_cast<LPARAM>(&record));
  if (!dialog) {
    ctx->currentPage = out->savedPage;
    return false;
  }
  out->window = dialog;
  ShowWindow(dialog, SW_SHOW);
  // Its deferred layout and first paints.
  MSG msg;
  for (int n = 0; n < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

void SheetCloseDialog(SheetDialog* dialog) {
  if (!dialog || !dialog->window) return;
  if (IsWindow(dialog->window)) DestroyWindow(dialog->window);
  dialog->ctx->currentPage = dialog->savedPage;
  *dialog = SheetDialog{};
}
