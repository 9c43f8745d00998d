// OK and Apply of a property sheet, and the DEVMODE handed back to the
// caller of a document-properties request.
#include <cstring>

#include "device/job_control.h"
#include "device/job_settings.h"
#include "device/outside_libraries.h"
#include "features/sheet_host.h"
#include "settings/charsets.h"
#include "settings/devmode_convert.h"
#include "settings/devmode_fonts.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "settings/quick_settings.h"
#include "settings/sys_env.h"
#include "setup/setup_presets.h"
#include "storage/devmode_storage.h"
#include "storage/sheet_commit.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"

namespace {

constexpr WORD kItemSelectSort = 61;          // rdmFuncSelectSort
constexpr WORD kItemNetworkKey = 1143;        // wdmAuthenticationNetworkKey
constexpr WORD kItemAuthMode = 10354;         // rdmPrnFuncAuthenticationMode
constexpr WORD kItemAuthSecureMode = 10355;   // rdmPrnFuncAuthenticationSecureMode
constexpr int kPrinterSheetMode = 3;
constexpr int kDocumentSheetMode = 4;

DEVMODEW* workingOf(DrvContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes); }

bool usable(DrvContext* ctx) { return ctx && ctx->work && ctx->devmode; }

// Sets dmCollate and DM_COLLATE of `record` from rdmFuncSelectSort when the
// model offers collation (`available`, DmIsCollateAvailable: its what-if
// trial of the sort command is asked once per return), clears both when it
// does not.
void applyCollation(DrvContext* ctx, DEVMODEW* record, bool available) {
  if (available) {
    record->dmFields |= DM_COLLATE;
    record->dmCollate = ItemGetRaw(ctx, kItemSelectSort, nullptr) ? 1 : 0;
  } else {
    record->dmFields &= ~DWORD(DM_COLLATE);
    record->dmCollate = 0;
  }
}

// The caller chose collation itself: an input DEVMODE with DM_COLLATE keeps
// its converted choice on Windows 2000 before SP4 and for every call source
// but the driver's own sheet.
bool callerCollationStays(DrvContext* ctx, const DEVMODEW* input) {
  if (!input || input->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return false;
  if (!(input->dmFields & DM_COLLATE)) return false;
  return SysIsWin2000PreSp4() || CtxGetCallSrc(ctx) != 1;
}

// One item's baseline bytes from before the rebuild: a failed write must
// stay different from the baseline so that the next save writes it again.
struct KeptItem {
  ContextItem* item;
  uint64_t value;   // numbers and bits
  BYTE* bytes;      // texts: a copy of the field
  void* table;      // variable tables: a copy of the rows (owned here)
  int32_t rows;
  int16_t count;
};

void freeKept(KeptItem* kept, int n) {
  for (int i = 0; i < n; ++i) {
    SysFreeBlock(kept[i].bytes);
    SysFreeBlock(kept[i].table);
  }
  SysFreeBlock(kept);
}

// Copies the baseline bytes of every item noted as failed.
//   kept  out: the copies (SysFreeBlock / freeKept), NULL when none
// Returns the number kept, -1 when memory ran out (nothing kept then).
int keepFailed(DrvContext* ctx, KeptItem** kept) {
  *kept = nullptr;
  const int noted = PdataGetFailedWrites(ctx, nullptr, 0);
  if (noted <= 0) return 0;
  auto* ids = static_cast<WORD*>(SysAllocZero(sizeof(WORD) * size_t(noted)));
  auto* list = static_cast<KeptItem*>(SysAllocZero(sizeof(KeptItem) * size_t(noted)));
  if (!ids || !list) {
    SysFreeBlock(ids);
    SysFreeBlock(list);
    return -1;
  }
  int n = PdataGetFailedWrites(ctx, ids, noted);
  if (n > noted) n = noted;
  int k = 0;
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    ContextItem* item = ItemFind(ctx, ids[i]);
    if (!item) continue;
    KeptItem& e = list[k];
    e = KeptItem{item, 0, nullptr, nullptr, 0, 0};
    if (DmVarTableIndex(ids[i]) >= 0) {
      int32_t rows = 0;
      const void* table = CtxGetBaselineVarTable(ctx, ids[i], &rows);
      e.count = DmGetVarTableCount(ctx->work->baseline, ids[i]);
      size_t bytes = size_t(rows > 0 ? rows : 0) * DmVarTableRowBytes(ids[i]);
      if (table && bytes) {
        ok = (e.table = SysAllocZero(bytes)) != nullptr;
        if (ok) std::memcpy(e.table, table, bytes);
        e.rows = rows;
      } else {
        e.count = 0;  // no old rows: the baseline holds an empty table
      }
    } else if (ItemIsTextType(ItemType(item))) {
      const BYTE* field = ItemSavedFieldPtr(ctx, item);
      if (!field) continue;
      ok = (e.bytes = static_cast<BYTE*>(SysAllocZero(ItemSize(item)))) != nullptr;
      if (ok) std::memcpy(e.bytes, field, ItemSize(item));
    } else {
      e.value = ItemReadSavedValue(ctx, item);
    }
    ++k;
  }
  SysFreeBlock(ids);
  if (!ok) {
    freeKept(list, k);
    return -1;
  }
  *kept = list;
  return k;
}

// Puts the kept bytes into the rebuilt baseline and frees the copies.
void restoreKept(DrvContext* ctx, KeptItem* kept, int n) {
  for (int i = 0; i < n; ++i) {
    KeptItem& e = kept[i];
    WORD id = static_cast<WORD>(e.item->id);
    if (DmVarTableIndex(id) >= 0) {
      // The baseline takes the old rows over (and frees the fresh copy).
      if (!e.table || CtxSetBaselineVarTable(ctx, id, e.table, e.rows)) {
        if (!e.table) CtxSetBaselineVarTable(ctx, id, nullptr, 0);
        e.table = nullptr;
        DmSetVarTableCount(ctx->work->baseline, id, e.count);
      }
    } else if (e.bytes) {
      BYTE* field = ItemSavedFieldPtr(ctx, e.item);
      if (field) std::memcpy(field, e.bytes, ItemSize(e.item));
    } else {
      ItemWriteSavedValue(ctx, e.item, e.value);
    }
  }
  freeKept(kept, n);
}

// Rebuilds the baseline from the working settings, except that the items
// the class saves could not store keep their old baseline bytes. When the
// copies cannot be made the old baseline stays whole: the next save then
// writes again whatever changed since it, stored or not.
void rebuildBaseline(DrvContext* ctx) {
  if (!ctx->work->baseline) return;
  KeptItem* kept = nullptr;
  int n = keepFailed(ctx, &kept);
  if (n < 0) return;
  CtxFreeBaselineTables(ctx);
  CtxSaveBaseline(ctx);
  restoreKept(ctx, kept, n);
}

void reportResult(DrvContext* ctx) {
  WorkRecord* w = ctx->work;
  auto callback = reinterpret_cast<PdataSheetCallback>(w->sheetCallback);
  if (!callback) return;
  if (w->sheetKind == kSheetPrinter) {
    // The directory service republishes the queue; its answer changes nothing.
    PRINTER_INFO_7W publish{};
    publish.pszObjectGUID = nullptr;
    publish.dwAction = DSPRINT_UPDATE;
    SetPrinterW(ctx->printer, 7, reinterpret_cast<LPBYTE>(&publish), 0);
  } else if (!(w->sheetMode & (DM_UPDATE | DM_COPY))) {
    return;
  }
  callback(w->sheetHandle, kCpsFuncSetResult, 0, kCpsuiOk);
}

}  // namespace

int PdataApplyOk(DrvContext* ctx) {
  if (!usable(ctx)) return 0;
  // The commit reads the driver's folders, the queue and its ini files over
  // and over between its writes: once each per stretch without a write.
  SysReadPass pass;
  JcMissingLibraryScope jobControl(ctx);
  DWORD presentMode = CtxGetPresentUIMode(ctx);
  ctx->work->sheetCommitted = 1;
  int result = PdataApplySheet(ctx);
  rebuildBaseline(ctx);
  ctx->work->commitFailedWrites = static_cast<DWORD>(PdataGetFailedWrites(ctx, nullptr, 0));
  JcReadItemsOnce(ctx, kJobAllTexts);
  CtxSetPresentUIMode(ctx, presentMode);
  reportResult(ctx);
  return result;
}

int PdataApplySheet(DrvContext* ctx) {
  if (!usable(ctx)) return 0;
  if (ctx->work->sheetKind == kSheetPrinter) {
    JcOpenSession(ctx);
    if (ItemGetAuthEntryMask(ctx, 4)) {
      JcWriteItems(ctx, kJobNetworkKeyMask);
    } else {
      // A key that is not in use must not stay in the store either.
      ItemSetText(ctx, ItemFind(ctx, kItemNetworkKey), u"");
      JcWriteItems(ctx, kJobNetworkKeyMask);
      ctx->work->scratch[0] = 0;
      DlgSetPageControlText(ctx, kPageAuthentication, kControlNetworkKey, ctx->work->scratch);
    }
    if (ItemGetRaw(ctx, kItemAuthMode, nullptr) == 0) ItemSetRaw(ctx, kItemAuthSecureMode, 0);
    JcCloseSession(ctx);
    SetupRefreshDefaultPresets(ctx, 1);
    return PdataApplyPrinterSheet(ctx);
  }
  JcOpenSession(ctx);
  JcWriteItems(ctx, kJobDocumentTexts);
  JcReadItems(ctx, kJobUserCodeMask);
  JcCloseSession(ctx);
  return PdataApplyDocumentSheet(ctx, kDocumentSheetMode);
}

int PdataApplyPrinterSheet(DrvContext* ctx) { return PdataApplyPrinterItems(ctx, kPrinterSheetMode); }

int PdataApplyPrinterItems(DrvContext* ctx, int mode) {
  if (!usable(ctx)) return 0;
  DmApplyItemsToPublic(workingOf(ctx), ctx, mode);
  // Write failures are noted by the class pass, not answered here.
  PdataSavePrinterClass(ctx->printer, ctx);
  return 1;
}

int PdataApplyDocumentDefaults(DrvContext* ctx) { return PdataApplyDocumentSheet(ctx, kPrinterSheetMode); }

int PdataApplyDocumentSheet(DrvContext* ctx, int mode) {
  if (!usable(ctx)) return 0;
  // Document settings are stored at the administrator's locked values,
  // whatever moved them since the sheet's merge held them.
  LockHoldValues(ctx);
  DmApplyItemsToPublic(workingOf(ctx), ctx, mode);
  return PdataApplyDocumentItems(ctx);
}

int PdataApplyDocumentItems(DrvContext* ctx) {
  if (!usable(ctx)) return 0;
  PdataReturnDevmode(ctx);
  PdataSaveDocumentClasses(ctx->printer, ctx);
  return 1;
}

int PdataReturnDevmode(DrvContext* ctx) {
  if (!usable(ctx)) return 0;
  WorkRecord* w = ctx->work;
  const DWORD request = w->sheetMode;
  if (!(request & (DM_UPDATE | DM_COPY))) return 1;
  if (request & DM_COPY) DmWriteQuickCaps(ctx);
  // The returned record carries no user code, password or user name (the
  // passwords the store does not keep are emptied in the copy).
  JcClearJobSettings(ctx, kJobAllTexts);
  DEVMODEW* working = workingOf(ctx);
  auto* input = static_cast<const DEVMODEW*>(w->inDevmode);
  auto* output = static_cast<DEVMODEW*>(w->outDevmode);
  if ((request & DM_COPY) || (w->kind & kKindDocument)) {
    if (output) {
      DmCopyOutgoing(working, input, output, ctx);
      SfileEmptyRecordSecrets(ctx, output);
      const bool available = DmIsCollateAvailable(ctx) != 0;
      if (!available || !callerCollationStays(ctx, input)) applyCollation(ctx, output, available);
    }
    return 1;
  }
  if (output) {
    DmCopyOutgoing(working, input, output, ctx);
    SfileEmptyRecordSecrets(ctx, output);
  }
  applyCollation(ctx, working, DmIsCollateAvailable(ctx) != 0);
  return 1;
}

DWORD PdataCommitFailedWrites(DrvContext* ctx) { return ctx && ctx->work ? ctx->work->commitFailedWrites : 0; }
