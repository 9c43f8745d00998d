// The one runner of every dialog a page opens on top of itself: a settings
// snapshot before, then the changes kept or rolled back after, the feature
// modules told which, and the opening page refreshed.
#include "control_kinds.h"
#include "dialogs/dialog_later.h"
#include "dialogs/dialog_proc.h"
#include "features/fm_services.h"
#include "features/res_libraries.h"
#include "settings/ctx_services.h"
#include "settings/item_predicates.h"
#include "settings/item_states.h"
#include "settings/lookup_tables.h"
#include "settings/page_lookup.h"
#include "setup/setup_scenario.h"
#include "setup/setup_warning.h"
#include "settings/res_strings.h"
#include "settings/sys_env.h"
#include "storage/settings_file.h"
#include "subdialogs/subdialog.h"

namespace {


// Carries out the action the hook left for an accepted file dialog.
INT_PTR ActOnFile(DrvContext* ctx, const PageDef* page, FileDialogBlock* block, INT_PTR result) {
  WorkRecord* w = ctx->work;
  const WCHAR* path = block->file;
  switch (w->fileAction) {
    case kFileActionSave: {
      WCHAR exportPath[MAX_PATH] = {};
      if (SetupMakeExportPath(path, exportPath, ctx)) {
        if (!SfileSave(ctx->printer, exportPath, 0x10000, ctx) || !SetupExportScenario(path, exportPath, ctx))
          SetupRemoveExportFolder(exportPath);
      } else if (exportPath[0]) {
        // The folders may be half made: nothing of a failed export stays.
        SetupRemoveExportFolder(exportPath);
      }
      result = SfileSave(ctx->printer, path, 0, ctx);
      DlgClearItemMarks(ctx);
      if (result == 1) {
        SfileDumpSettingsAsDriver(ctx->printer, path, 0, ctx);
        DlgClearItemMarks(ctx);
      } else if (page->pageId == 4009) {
        SetupShowSystemError(ctx, CtxGetLoadStatus(ctx), nullptr);
      }
      break;
    }
    case kFileActionLoad:
      SfileLoad(ctx->printer, path, 0, ctx);
      DlgReinitWatermarkList(ctx);
      DlgReinitEditSamples(ctx);
      DlgReinitTrayChoices(ctx);
      DlgReinitPresetChoices(ctx);
      DlgReinitOutputChoices(ctx);
      DlgReinitPaperSizeChoices(ctx);
      break;
    case kFileActionDelete:
      if (DeleteFileW(path)) SetupDeleteExport(path, ctx);
      break;
    default: break;
  }
  return result;
}

INT_PTR RunFileDialog(DrvContext* ctx, const PageDef* page) {
  auto* block = static_cast<FileDialogBlock*>(SysAllocZero(sizeof(FileDialogBlock)));
  if (!block) return -1;
  DlgPrepareFileDialog(ctx, page, block);
  ctx->work->fileAction = kFileActionNone;
  INT_PTR result = DlgShowFileDialog(ctx, page, block);
  // An action belongs to the close that ended the dialog with OK alone.
  if (result) result = ActOnFile(ctx, page, block, result);
  ctx->work->fileAction = kFileActionNone;
  SysFreeBlock(block);
  return result;
}

// Member test of a nested sheet: the flag-0x20 pages whose feature the
// model hides stay out.
bool IsMember(DrvContext* ctx, const PageDef& p, WORD memberFlag) {
  if (!(p.flags & memberFlag)) return false;
  return !((p.flags & kPageNestedSheet) && p.symbol && ItemIsHidden(ctx, p.symbol) == 1);
}

INT_PTR RunNestedSheet(DrvContext* ctx, const PageDef* target, WORD memberFlag, HWND parent, HMODULE lang) {
  auto* pages = TableRows<PageDef>(ctx->pages);
  const WORD count = ctx->pages ? ctx->pages->count : 0;
  UINT members = 0, start = 0;
  for (WORD i = 0; i < count; ++i) {
    if (!IsMember(ctx, pages[i], memberFlag)) continue;
    pages[i].window = nullptr;
    if (&pages[i] == target) start = members;
    ++members;
  }
  if (!members) return -1;
  auto* records = static_cast<PROPSHEETPAGEW*>(SysAllocZero(sizeof(PROPSHEETPAGEW) * members));
  if (!records) return -1;
  UINT n = 0;
  for (WORD i = 0; i < count; ++i) {
    if (!IsMember(ctx, pages[i], memberFlag)) continue;
    PROPSHEETPAGEW& r = records[n++];
    r.dwSize = sizeof r;
    r.dwFlags = PSP_HASHELP;
    r.hInstance = lang;
    r.pszTemplate = MAKEINTRESOURCEW(pages[i].pageId);
    r.pfnDlgProc = DlgSheetPageProc;
    r.lParam = reinterpret_cast<LPARAM>(ctx);
  }
  WCHAR caption[kFileBufferUnits] = {};
  if (memberFlag == kPageNestedSheet)
    ResLoadString(ctx, 5001, caption, kFileBufferUnits, 1);
  else
    zplat::wstr::copy(caption, kFileBufferUnits, ctx->work->printerName);
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_HASHELP | (SysIsVistaOrLater() ? PSH_NOCONTEXTHELP : 0);
  header.hwndParent = parent;
  header.hInstance = lang;
  header.pszCaption = caption;
  header.nPages = members;
  header.nStartPage = start;
  header.ppsp = records;
  const INT_PTR result = PropertySheetW(&header);
  SysFreeBlock(records);
  return result;
}

INT_PTR RunModal(DrvContext* ctx, PageDef* page, HWND parent, HMODULE lang) {
  page->modalOpen = 1;
  const INT_PTR result = DialogBoxParamW(lang, MAKEINTRESOURCEW(page->pageId), parent, DlgProc,
                                         reinterpret_cast<LPARAM>(ctx));
  page->modalOpen = 0;
  if (ctx->work->firstPageId == page->pageId) ctx->work->firstPageId = 0;
  return result;
}

}  // namespace

INT_PTR DlgRunSubDialog(DrvContext* ctx, int mode, WORD pageId, HWND parent) {
  if (!ctx || !ctx->work) return -1;
  HMODULE lang = ResLoadLanguageDll(ctx);
  if (!lang) return -1;
  WorkRecord* w = ctx->work;
  const WORD savedShown = ctx->currentPage;
  ctx->currentPage = pageId;
  // The push answers how many modules heard it, so only the depth tells a
  // refused push (a full stack or no memory): then nothing is shown.
  const int depth = CtxSnapshotDepth(ctx);
  CtxPushSnapshot(ctx);
  if (CtxSnapshotDepth(ctx) != depth + 1) {
    ctx->currentPage = savedShown;
    return -1;
  }
  PageDef* page = CtxFindPage(ctx, pageId);
  if (!page) {
    CtxPopSnapshot(ctx, 1);
    ctx->currentPage = savedShown;
    return 0;
  }
  // Only this dialog's own close may count as accepted.
  w->lastModalResult = 0;
  INT_PTR result;
  if (DlgIsFileDialogPage(page))
    result = RunFileDialog(ctx, page);
  else if ((mode & 0xF0) || (page->flags & kPageNestedSheet))
    result = RunNestedSheet(ctx, page, (page->flags & kPageNestedSheet) ? kPageNestedSheet : static_cast<WORD>(mode),
                            parent, lang);
  else
    result = RunModal(ctx, page, parent, lang);
  // After a nested sheet the event names the sheet page shown last.
  PageDef* shown = CtxFindPage(ctx, ctx->currentPage);
  if (!shown) shown = page;
  ctx->currentPage = savedShown;
  if (w->lastModalResult) {
    CtxPopSnapshot(ctx, 0);
    FmRecord<kFmEventDialogKept> kept{shown};
    CtxBroadcastEvent(ctx, kFmEventDialogKept, &kept);
    PageDef* parentPage = parent ? CtxFindPage(ctx, savedShown) : nullptr;
    if (parentPage) {
      if (TblDialogMarksChange(pageId) && parentPage->window)
        SendMessageW(GetParent(parentPage->window), PSM_CHANGED, reinterpret_cast<WPARAM>(parentPage->window), 0);
      DlgRefreshPage(ctx, parentPage, 1);
    }
  } else {
    CtxPopSnapshot(ctx, 1);
    FmRecord<kFmEventDialogRolledBack> rolledBack{shown};
    CtxBroadcastEvent(ctx, kFmEventDialogRolledBack, &rolledBack);
  }
  return result;
}
