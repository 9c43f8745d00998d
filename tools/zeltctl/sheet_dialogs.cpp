// Dialogs of the driver's page table opened for `sheet render` when nothing
// on the sheet opens them (the copy-protect dialog 4017 is a feature
// module's): made by the open page's own dialog procedure, over the page,
// as the sheet makes its pages, drawn, then destroyed.
#include "sheet_dialogs.h"

#include "dialogs/dialog_proc.h"
#include "settings/context.h"
#include "settings/page_lookup.h"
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

std::string SheetAskDialog(DrvContext* ctx, HWND target, int pageId) {
  const std::string id = std::to_string(pageId);
  if (!target) return "no sheet or dialog is open";
  if (!GetWindowLongPtrW(target, DWLP_USER)) return "the window on top is not one of the driver's pages or dialogs";
  const PageDef* def = ctx ? CtxFindPage(ctx, static_cast<DWORD>(pageId)) : nullptr;
  if (!def) return "the driver's page table has no page " + id;
  if (!(def->flags & kPageDialog))
    return "page " + id + " is no dialog of the page table (a sheet page, a nested sheet's page or a file dialog)";
  if (SheetDialogId(target) == pageId) return "dialog " + id + " is the one on top";
  for (HWND h = GetActiveWindow(); h; h = GetParent(h))
    if (SheetDialogId(h) == pageId) return "dialog " + id + " is open already";
  PostMessageW(target, kMsgOpenDialog, static_cast<WPARAM>(pageId), 0);
  return "";
}

int SheetDialogId(HWND window) {
  auto* ctx = window ? reinterpret_cast<DrvContext*>(GetWindowLongPtrW(window, DWLP_USER)) : nullptr;
  if (!ctx || !ctx->items || !ctx->pages) return 0;
  const PageDef* page = CtxFindPageByWindow(ctx, window);
  return page ? static_cast<int>(page->pageId) : 0;
}
