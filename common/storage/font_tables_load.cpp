// Loading the font tables from printer data into a context. Each loader
// first releases the table it replaces (the context owns it), so a refresh
// leaks nothing; a table is installed only when it was read whole.
#include "storage/font_tables.h"
#include "storage/font_tables_io.h"

namespace {

// One device-font list: its values, its item and its saver.
struct FontList {
  const WCHAR* countName;
  const WCHAR* arrayName;
  WORD tableItem;
  int (*save)(HANDLE, DrvContext*, DWORD);
};
const FontList kDeviceFonts = {u"DeviceFontNum", u"DeviceFont", kItemDeviceFont, FtblSaveDeviceFonts};
const FontList kOptionFonts = {u"OptionFontNum", u"OptionFont", kItemOptionFont, FtblSaveOptionFonts};

bool usable(DrvContext* ctx) { return ctx && ctx->work && ctx->devmode; }

// Empties the item's table and count, freeing the table it held.
void clearTable(DrvContext* ctx, WORD item) {
  CtxSetVarTable(ctx, item, nullptr, 0);
  DmSetVarTableCount(ctx->devmode, item, 0);
}

// Installs a table read whole; frees it when the context refuses it.
bool install(DrvContext* ctx, WORD item, void* table, DWORD count) {
  if (!CtxSetVarTable(ctx, item, table, static_cast<int32_t>(count))) {
    SysFreeBlock(table);
    return false;
  }
  DmSetVarTableCount(ctx->devmode, item, static_cast<int16_t>(count));
  return true;
}

int loadFontList(HANDLE printer, DrvContext* ctx, const FontList& list) {
  if (!usable(ctx)) return 0;
  FtblMutexGuard lock(ctx);
  clearTable(ctx, list.tableItem);
  DWORD count = 0;
  DWORD rc = FtblReadCount(printer, list.countName, &count);
  // Only a printer that has no list yet gets the model's; a count that is
  // there but unreadable is not overwritten.
  if (rc == ERROR_FILE_NOT_FOUND) {
    if (!list.save(printer, ctx, kFtblFromModel)) return 1;
    rc = FtblReadCount(printer, list.countName, &count);
  }
  if (rc != ERROR_SUCCESS || count == 0 || count > kFtblMaxCount) return 0;
  const DWORD bytes = count * DWORD(sizeof(DeviceFontEntry));
  void* table = SysAllocZero(bytes);
  if (!table) return 0;
  // A shorter array (a group cut short) loads with zero rows at its end.
  if (FtblReadValue(printer, list.arrayName, table, bytes, nullptr) != ERROR_SUCCESS) {
    SysFreeBlock(table);
    return 0;
  }
  return install(ctx, list.tableItem, table, count) ? 1 : 0;
}

// Reads a substitution family of `count` rows into a new table and
// installs it. Returns false when a read or the allocation failed.
bool loadSubstRows(HANDLE printer, DrvContext* ctx, DWORD count, DWORD flags) {
  auto* table = static_cast<FontSubstEntry*>(SysAllocZero(count * sizeof(FontSubstEntry)));
  if (!table) return false;
  if (FtblReadSubstValues(printer, table, static_cast<int32_t>(count), flags) != ERROR_SUCCESS) {
    SysFreeBlock(table);
    return false;
  }
  return install(ctx, kItemFontTable, table, count);
}

}  // namespace

int FtblLoadDeviceFonts(HANDLE printer, DrvContext* ctx) { return loadFontList(printer, ctx, kDeviceFonts); }

int FtblLoadOptionFonts(HANDLE printer, DrvContext* ctx) { return loadFontList(printer, ctx, kOptionFonts); }

int FtblLoadSubstTable(HANDLE printer, DrvContext* ctx) {
  if (!usable(ctx)) return 0;
  FtblMutexGuard lock(ctx);
  clearTable(ctx, kItemFontTable);
  DWORD count = 0;
  DWORD rc = FtblReadCount(printer, u"FontTableNum", &count);
  if (rc == ERROR_FILE_NOT_FOUND) {
    if (!FtblSaveSubstTable(printer, ctx, kFtblFromModel)) return 1;
    rc = FtblReadCount(printer, u"FontTableNum", &count);
    // A model without a table writes nothing: the table is empty.
    if (rc == ERROR_FILE_NOT_FOUND) return 1;
  }
  if (rc != ERROR_SUCCESS || count > kFtblMaxCount) return 0;
  if (count == 0) return 1;
  return loadSubstRows(printer, ctx, count, 0) ? 1 : 0;
}

int FtblLoadDefaultSubstTable(HANDLE printer, DrvContext* ctx) {
  if (!usable(ctx)) return 0;
  FtblMutexGuard lock(ctx);
  clearTable(ctx, kItemFontTable);
  DWORD count = 0;
  DWORD rc = FtblReadCount(printer, u"DefFontTableNum", &count);
  if (rc != ERROR_SUCCESS || count == 0) return 1;
  if (count > kFtblMaxCount) return 0;
  return loadSubstRows(printer, ctx, count, kFtblDefaultFamily) ? 1 : 0;
}

int FtblLoadAll(HANDLE printer, DrvContext* ctx) {
  FtblMutexGuard lock(ctx);
  int devices = FtblLoadDeviceFonts(printer, ctx);
  int options = FtblLoadOptionFonts(printer, ctx);
  int subst = FtblLoadSubstTable(printer, ctx);
  return devices == 1 && options == 1 && subst == 1 ? 1 : 0;
}
