// The dump file "TV00C172.txt" (the preset items with the header, and the
// printer-side items) and the printer-side items of the language's batch
// default file. The writers take no lock: the keys of one pass are written
// to their file as one atomic replacement, and the dump is a report, not a
// store.
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "setup/setup_files.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/settings_file.h"

namespace {

constexpr size_t kKeyUnits = 261;
constexpr const WCHAR* kDumpFile = u"TV00C172.txt";
constexpr const WCHAR* kPrinterSection = u"ZELTPrnSection";
constexpr WORD kLockInfo = 10386;  // rdmLockInfoLockInfo, written as "any lock set"
// The font tables and their counts (rdmFontTableNum .. rdmInstOptionFont):
// pointers and the counts that go with them, which no file may carry.
constexpr WORD kTableFirst = 10004;
constexpr WORD kTableLast = 10011;

void* AllocUnits(size_t units) { return SysAllocZero(units * sizeof(WCHAR)); }

}  // namespace

int SfileDumpPrinterItems(const WCHAR* file, DWORD flags, DrvContext* ctx) {
  WCHAR* path = static_cast<WCHAR*>(AllocUnits(kSfilePathUnits));
  if (!path) return 0;
  const WCHAR* target = file;
  if (flags & kSfileDefaults) target = SetupMakeSharedDataPath(path, kSfilePathUnits, kDumpFile, ctx);
  int result = SfileWritePrinterSection(target, flags | kSfileWrite, ctx);
  SysFreeBlock(path);
  return result;
}

int SfileWritePrinterSection(const WCHAR* file, DWORD flags, DrvContext* ctx) {
  WCHAR* key = static_cast<WCHAR*>(AllocUnits(kKeyUnits));
  if (!key) return 0;
  // A read of a defaults file takes the printer-side items from the
  // display language's section.
  const WCHAR* section = kPrinterSection;
  if ((flags & kSfileDefaults) && !(flags & kSfileWrite)) section = CtxGetLangSection(ctx);
  if (file && file[0] && section) {
    // About five hundred keys of one file: written as one replacement.
    ProfHeldWrites held((flags & kSfileWrite) ? file : nullptr);
    SfileTransferItemRange(file, flags, ctx, section, key, 10001, 10434);
    SfileTransferItemRange(file, flags, ctx, section, key, 1495, 1585);
  }
  SysFreeBlock(key);
  return 1;
}

void SfileTransferItemRange(const WCHAR* file, DWORD flags, DrvContext* ctx, const WCHAR* section, WCHAR* key,
                            WORD first, WORD last) {
  if (!file || !ctx || !section || !key) return;
  const bool write = (flags & kSfileWrite) != 0;
  for (DWORD id = first; id <= last; ++id) {
    if ((flags & kSfileDefaults) && id >= 10001 && id <= 10003) continue;
    ContextItem* item = ItemFind(ctx, WORD(id));
    const WCHAR* name = ItemGetName(ctx, WORD(id));
    if (!item || !name || !name[0]) continue;
    SfileCopyText(key, name, kKeyUnits);
    if (id >= kTableFirst && id <= kTableLast) {
      // A table never travels through a file: its key says 0, and a read
      // leaves the context's tables and counts alone.
      if (write) ProfWriteString(section, key, u"0", file);
      continue;
    }
    const WCHAR* oldSection = item->iniSection;
    const WCHAR* oldKey = item->key;
    uint64_t lockInfo = 0;
    bool lockSwapped = false;
    if (write && id == kLockInfo) {
      lockInfo = ItemReadValue(ctx, item);
      ItemWriteValueQuiet(ctx, item, ItemAnyLockSet(ctx) ? 1 : 0);
      lockSwapped = true;
    }
    item->iniSection = section;
    item->key = key;
    if (write)
      ProfSaveItem(nullptr, ctx, item, file, nullptr, nullptr);
    else
      ProfLoadItem(ctx, item, file, nullptr, nullptr);
    item->iniSection = oldSection;
    item->key = oldKey;
    if (lockSwapped) ItemWriteValueQuiet(ctx, item, lockInfo);
  }
}

int SfileWriteBatchPrinterItems(DrvContext* ctx) {
  WCHAR* path = static_cast<WCHAR*>(AllocUnits(kSfilePathUnits));
  WCHAR* key = static_cast<WCHAR*>(AllocUnits(kKeyUnits));
  if (!path || !key) {
    SysFreeBlock(key);
    SysFreeBlock(path);
    return 0;
  }
  const WCHAR* section = CtxGetLangSection(ctx);
  if (section && SetupReadDefaultRstOfLanguage(path, ctx)) {
    SetupQualifyDriverPath(path, kSfilePathUnits, ctx);
    ProfHeldWrites held(path);
    SfileWriteHeader(path, nullptr, ctx, section, nullptr, 0);
    const DWORD flags = kSfileWrite | kSfileDefaults;
    SfileTransferItemRange(path, flags, ctx, section, key, 10001, 10434);
    SfileTransferItemRange(path, flags, ctx, section, key, 1495, 1585);
  }
  SysFreeBlock(key);
  SysFreeBlock(path);
  return 1;
}

int SfileDumpSettingsAsDriver(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx) {
  if (!SfileIsWholeExport(flags | kSfileWrite) || !ctx || !ctx->work)
    return SfileDumpSettings(printer, file, flags, ctx);
  WCHAR* own = static_cast<WCHAR*>(AllocUnits(kKeyUnits));
  if (!own) return 0;
  WCHAR* section = ctx->work->printerSection;
  SfileCopyText(own, PdataGetPrinterName(ctx), kKeyUnits);
  SfileCopyText(section, PdataGetDriverName(ctx), kKeyUnits);
  int result = SfileDumpSettings(printer, file, flags, ctx);
  SfileCopyText(section, own, kKeyUnits);
  SysFreeBlock(own);
  return result;
}

int SfileDumpSettings(HANDLE printer, const WCHAR* /*file*/, DWORD flags, DrvContext* ctx) {
  WCHAR* path = static_cast<WCHAR*>(AllocUnits(kSfilePathUnits));
  if (!path) return 0;
  SetupMakeSharedDataPath(path, kSfilePathUnits, kDumpFile, ctx);
  int result = path[0] ? SfileTransferItems(printer, path, flags | kSfileWrite | kSfileRsdSection, ctx) : 0;
  SysFreeBlock(path);
  return result;
}
