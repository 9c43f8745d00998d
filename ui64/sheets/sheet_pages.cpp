// The pages of a property sheet: one per page-table row of the sheet that
// the model does not hide, created on the language library's templates.
#include "dialogs/dialog_proc.h"
#include "features/res_libraries.h"
#include "settings/item_states.h"
#include "settings/sys_env.h"
#include "sheets/sheet_entry.h"

namespace {

// A page's WM_INITDIALOG is one operation: the page's first init reads the
// queue's records, ini files and printer data, and the machine's code page
// and version many times over. One read pass answers each of them once,
// until this process writes or waits for the settings mutex; another
// process's change made meanwhile is seen by the next message. The other
// messages keep their own passes (the commit opens one): a page's command
// may run a dialog of its own, where the user's time passes.
INT_PTR CALLBACK SheetPageProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_INITDIALOG) return DlgSheetPageProc(window, msg, wParam, lParam);
  SysReadPass pass;
  return DlgSheetPageProc(window, msg, wParam, lParam);
}

}  // namespace

int DlgAddSheetPages(DrvContext* ctx, WORD pageFlag) {
  if (!ctx || !ctx->work || !ctx->work->sheetCallback || !ctx->work->sheetHandle) return 0;
  WorkRecord* w = ctx->work;
  w->lastModalResult = 0;
  // A cached context starts a new sheet: its first page is the one that
  // initialises first in this sheet.
  w->firstPageId = 0;
  auto callback = reinterpret_cast<PFNCOMPROPSHEET>(w->sheetCallback);
  const auto* pages = TableRows<PageDef>(ctx->pages);
  const int16_t count = ctx->pages ? static_cast<int16_t>(ctx->pages->count) : 0;
  int added = 0;
  for (int16_t i = 0; i < count; ++i) {
    const PageDef& page = pages[i];
    if (!(page.flags & pageFlag) || ItemIsHidden(ctx, page.symbol) == 1) continue;
    PROPSHEETPAGEW record{};
    record.dwSize = sizeof record;
    record.dwFlags = PSP_HASHELP;
    record.hInstance = ResLoadLanguageDll(ctx);
    record.pszTemplate = MAKEINTRESOURCEW(page.pageId);
    record.pfnDlgProc = SheetPageProc;
    record.lParam = reinterpret_cast<LPARAM>(ctx);
    HPROPSHEETPAGE handle = CreatePropertySheetPageW(&record);
    if (callback(w->sheetHandle, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(handle), 0)) ++added;
  }
  return added;
}
