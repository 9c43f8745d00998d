// What the device and the document sheet do alike at their callback
// reasons: the work record's sheet fields, the reasons answered the same
// way, the result told to the sheet UI, the batch copies of a confirmed
// sheet and the context's release at DESTROY.
#include <cstring>

#include "settings/item.h"
#include "sheets/sheet_entry.h"
#include "storage/locks.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"

namespace {

constexpr WORD kSheetIcon = 64082;
constexpr WORD kItemUiStart = 1009;  // wdmUIStart
constexpr unsigned kSectionDocument = 1, kSectionChapters = 3;

// Equal to what the last save left as its baseline: bit items by their
// bit, the rest over their bytes.
bool sameAsBaseline(DrvContext* ctx, const ContextItem* item) {
  if (ItemIsBitType(ItemType(item))) return ItemReadValue(ctx, item) == ItemReadSavedValue(ctx, item);
  const BYTE* now = ItemFieldPtr(ctx, item);
  const BYTE* saved = ItemSavedFieldPtr(ctx, item);
  return now && saved && std::memcmp(now, saved, ItemSize(item)) == 0;
}

}  // namespace

void UiBindSheet(DrvContext* ctx, const PROPSHEETUI_INFO* info, WORD kind) {
  WorkRecord* w = ctx->work;
  w->sheetCallback = reinterpret_cast<void*>(info->pfnComPropSheet);
  w->sheetHandle = info->hComPropSheet;
  w->sheetCommitted = 0;
  w->sheetKind = kind;
}

LONG UiAnswerCommonReason(PROPSHEETUI_INFO* info, LPARAM lParam, LPWSTR title) {
  switch (info->Reason) {
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      if (h) {
        h->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
        h->pTitle = title;
        h->hInst = UiModuleHandle();
        h->IconID = kSheetIcon;
      }
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* r = reinterpret_cast<SETRESULT_INFO*>(lParam);
      if (r) info->Result = static_cast<ULONG_PTR>(r->Result);
      return 1;
    }
    case PROPSHEETUI_REASON_GET_ICON:
      return -1;
    default:
      return 1;
  }
}

void UiReportSheetResult(PROPSHEETUI_INFO* info, ULONG_PTR result) {
  info->Result = result;
  if (result == 1 && info->pfnComPropSheet) info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0, 1);
}

void UiSaveDeviceSetupCopies(DrvContext* ctx) {
  if (!PdataIsSaveDeviceSetup(ctx)) return;
  SfileWriteBatchPrinterItems(ctx);
  SfileDumpPrinterItems(nullptr, 8, ctx);
}

void UiReleaseSheet(DrvContext* ctx, PROPSHEETUI_INFO* info) {
  UiDestroyHelpMenu(ctx);
  info->UserData = 0;
  CtxRelease(ctx);
}

int UiDocumentSettingsChangedSinceCommit(DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->items || !ctx->work->baseline || !ctx->work->sheetCommitted) return 1;
  // A setting the commit could not store is written again.
  if (PdataGetFailedWrites(ctx, nullptr, 0) > 0) return 1;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  if (!rows) return 1;
  const ContextItem* const end = rows + ctx->items->count;
  for (const ContextItem* item = rows; item < end; ++item) {
    // The document and chapter sections (1 and 3) are the two whose low
    // section bit is set: one test passes over the other rows.
    static_assert(kSectionDocument == 1 && kSectionChapters == 3);
    if (!(item->descriptor & (uint64_t{1} << 30)) || item->storageKind != kStoreIni) continue;
    // The open-UI mark is raised again right after the commit; every merge
    // clears it, so no reader takes it from the file.
    if (item->id == kItemUiStart) continue;
    if (!sameAsBaseline(ctx, item)) return 1;
  }
  return 0;
}
