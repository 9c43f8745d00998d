// Writing the font tables to printer data: from the context's tables (only
// what differs from the baseline, on OK) or from the model description (at
// installation and on a printer's first load).
#include <cstring>

#include "model/model_queries.h"
#include "storage/font_tables.h"
#include "storage/font_tables_io.h"
#include "storage/library_storage.h"

namespace {

static_assert(sizeof(DeviceFontInfo) == sizeof(DeviceFontEntry));

// Outcome of one table's save.
enum SaveOutcome { kSaveFailed = 0, kSaveDone = 1, kSaveNoTable = 2 };

struct FontList {
  const WCHAR* countName;
  const WCHAR* arrayName;
  WORD tableItem;
  DeviceFontInfo* (*fromModel)(DrvContext*, int32_t*);
};
const FontList kDeviceFonts = {u"DeviceFontNum", u"DeviceFont", kItemDeviceFont, MdlCopyDeviceFonts};
const FontList kOptionFonts = {u"OptionFontNum", u"OptionFont", kItemOptionFont, MdlCopyFontCartridges};

// The table to write: a model copy the caller frees, or the context's own.
struct TableToWrite {
  const BYTE* rows = nullptr;
  int32_t count = 0;
  void* modelCopy = nullptr;
  ~TableToWrite() { SysFreeBlock(modelCopy); }
};

void takeFromContext(DrvContext* ctx, WORD item, TableToWrite& t) {
  t.rows = static_cast<const BYTE*>(CtxGetVarTable(ctx, item, nullptr));
  t.count = t.rows ? CtxVarTableRows(ctx, item) : 0;
}

// 1 when the baseline holds the same table: the same count and, for a
// non-empty one, a table of its own with the same rows.
bool sameAsBaseline(DrvContext* ctx, WORD item, const TableToWrite& t) {
  if (!ctx->work->baseline) return false;
  const auto baseCount = static_cast<int16_t>(ItemGetSavedRaw(ctx, static_cast<WORD>(item - 1), nullptr));
  if (baseCount != t.count) return false;
  if (t.count == 0) return true;
  int32_t rows = 0;
  const void* base = CtxGetBaselineVarTable(ctx, item, &rows);
  return base && rows >= t.count && std::memcmp(base, t.rows, size_t(t.count) * DmVarTableRowBytes(item)) == 0;
}

bool skipUnchanged(DrvContext* ctx, WORD item, const TableToWrite& t, DWORD flags) {
  return (flags & kFtblIfChanged) && ctx->work->buildMode == 0 && sameAsBaseline(ctx, item, t);
}

SaveOutcome saveFontList(HANDLE printer, DrvContext* ctx, const FontList& list, DWORD flags) {
  if (!ctx || !ctx->work || !ctx->devmode) return kSaveNoTable;
  FtblMutexGuard lock(ctx);
  TableToWrite t;
  if (flags & kFtblFromModel) {
    t.modelCopy = list.fromModel(ctx, &t.count);
    t.rows = static_cast<const BYTE*>(t.modelCopy);
    if (!t.rows) t.count = 0;
  } else {
    takeFromContext(ctx, list.tableItem, t);
  }
  if (!t.rows || t.count <= 0) return kSaveNoTable;
  if (t.count > int32_t(kFtblMaxCount)) t.count = int32_t(kFtblMaxCount);
  if (skipUnchanged(ctx, list.tableItem, t, flags)) return kSaveDone;
  const DWORD bytes = DWORD(t.count) * DWORD(sizeof(DeviceFontEntry));
  // The loader reads exactly count rows and takes a shorter array with zero
  // rows at its end, but fails on a longer one. So a growing list writes its
  // count first and a shrinking one its array first; with no stored list
  // yet the array goes first, so the count never names a missing array.
  DWORD stored = 0;
  const bool hasStored = FtblReadCount(printer, list.countName, &stored) == ERROR_SUCCESS && stored != 0;
  const bool countFirst = hasStored && DWORD(t.count) > stored;
  if (countFirst && FtblWriteCount(printer, list.countName, DWORD(t.count)) != ERROR_SUCCESS) return kSaveFailed;
  if (FtblWriteValue(printer, list.arrayName, t.rows, bytes) != ERROR_SUCCESS) return kSaveFailed;
  if (!countFirst && FtblWriteCount(printer, list.countName, DWORD(t.count)) != ERROR_SUCCESS) return kSaveFailed;
  return kSaveDone;
}

SaveOutcome saveSubst(HANDLE printer, DrvContext* ctx, DWORD flags) {
  if (!ctx || !ctx->work || !ctx->devmode) return kSaveNoTable;
  FtblMutexGuard lock(ctx);
  TableToWrite t;
  if (flags & kFtblFromModel) {
    t.modelCopy = MdlCopyFontSubstTable(ctx, &t.count);
    t.rows = static_cast<const BYTE*>(t.modelCopy);
    if (!t.rows || t.count <= 0) return kSaveNoTable;
  } else {
    // An empty table is a table too: it is stored as count 0.
    takeFromContext(ctx, kItemFontTable, t);
  }
  if (t.count > int32_t(kFtblMaxCount)) t.count = int32_t(kFtblMaxCount);
  if (!(flags & kFtblDefaultFamily) && skipUnchanged(ctx, kItemFontTable, t, flags)) return kSaveDone;
  const auto* entries = reinterpret_cast<const FontSubstEntry*>(t.rows);
  const DWORD family = flags & kFtblDefaultFamily;
  const int written = StorageWriters() == kStorageWritersExclude ? ExcWriteFontTables(printer, entries, t.count, family)
                                                                 : FtblWriteSubstValues(printer, entries, t.count, family);
  return written ? kSaveDone : kSaveFailed;
}

}  // namespace

int FtblSaveDeviceFonts(HANDLE printer, DrvContext* ctx, DWORD flags) {
  return saveFontList(printer, ctx, kDeviceFonts, flags) == kSaveDone ? 1 : 0;
}

int FtblSaveOptionFonts(HANDLE printer, DrvContext* ctx, DWORD flags) {
  return saveFontList(printer, ctx, kOptionFonts, flags) == kSaveDone ? 1 : 0;
}

int FtblSaveSubstTable(HANDLE printer, DrvContext* ctx, DWORD flags) {
  return saveSubst(printer, ctx, flags) == kSaveFailed ? 0 : 1;
}

int FtblEnsureDefaultSubstTable(HANDLE printer, DrvContext* ctx) {
  FtblMutexGuard lock(ctx);
  DWORD count = 0;
  if (FtblReadCount(printer, u"DefFontTableNum", &count) == ERROR_SUCCESS) return 1;
  return FtblSaveSubstTable(printer, ctx, kFtblFromModel | kFtblDefaultFamily);
}

int FtblSaveChanged(HANDLE printer, DrvContext* ctx, DWORD* failed) {
  if (failed) *failed = 0;
  if (!ctx || !ctx->work) return 0;
  FtblMutexGuard lock(ctx);
  // Compared with the baseline only in build mode 0; the commit keeps a
  // failed table's old rows in the rebuilt baseline, so the next OK writes
  // it again.
  const DWORD flags = ctx->work->buildMode == 0 ? DWORD(kFtblIfChanged) : 0;
  DWORD mask = 0;
  if (saveFontList(printer, ctx, kDeviceFonts, flags) == kSaveFailed) mask |= 1u << DmVarTableIndex(kItemDeviceFont);
  if (saveFontList(printer, ctx, kOptionFonts, flags) == kSaveFailed) mask |= 1u << DmVarTableIndex(kItemOptionFont);
  if (saveSubst(printer, ctx, flags) == kSaveFailed) mask |= 1u << DmVarTableIndex(kItemFontTable);
  if (failed) *failed = mask;
  return mask ? 0 : 1;
}

int FtblSaveFromModel(HANDLE printer, DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->devmode) return 0;
  FtblMutexGuard lock(ctx);
  bool ok = saveFontList(printer, ctx, kDeviceFonts, kFtblFromModel) != kSaveFailed;
  ok = saveFontList(printer, ctx, kOptionFonts, kFtblFromModel) != kSaveFailed && ok;
  ok = saveSubst(printer, ctx, kFtblFromModel) != kSaveFailed && ok;
  return ok ? 1 : 0;
}
