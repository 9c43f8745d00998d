// A queue's stored settings from arbitrary bytes: printer-data values, the
// per-printer ini, the shared user-code ini "TV00C170.ini" and an
// administrator's user-information file. A context is built on the queue
// (which loads every storage class, the font tables and custom media), then
// the locks, the user code, the custom sizes and the user lists (with the
// colour-matching profiles: their figures and every entry) are read. The
// chapter table with its limits is loaded, checked against the rules and
// stored, and loaded once more.
// Input: four parts split by the bytes 00 00 00 00: printer-data records
// {u8 name index, u8 type 0 binary / 1 dword / 2 text, u16 length, bytes},
// then the three files' bytes.
// Invariants: no crash or leak, bounded time, every text setting ends
// inside its item, the profile figures stay within 0-16 and the profile
// texts end inside their buffers, the chapter table stays within its limit,
// and its second load reads back exactly what the store wrote.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "features/fm_chapters.h"
#include "features/fm_cmm.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/locks.h"
#include "storage/user_lists.h"
#include "fixture_queue.h"
#include "test_root.h"
#include "zplat/zplat.h"

namespace {

const char16_t* const kSpecialNames[] = {
    u"FontTableNum", u"LastFontTableNum", u"DefFontTableNum", u"DevFontTable1", u"DevFontTable2",
    u"TTFontTable1", u"TTFontTable2", u"DevFontDefTable1", u"TTFontDefTable1", u"DeviceFont",
    u"DeviceFontNum", u"OptionFont", u"OptionFontNum", u"CustomMediaData", u"CustomMediaDataNum",
    u"CustomMediaMax", u"LockDefaultData", u"LockTrayData", u"LockMediaData", u"LockHFChoiceStrStringData",
    u"LockHFChoiceFontDataName", u"rdmLockInfo", u"rdmLock000InfoBit", u"rdmLock001InfoBit", u"LockDriver",
    u"UserCode", u"UserCodeUse", u"ServerUse", u"ZELTPrinterName", u"HelpFileName", u"BidiFlag",
};

// Every printer-data value name the driver reads: the keys of the items kept
// in printer data, and the names of the multi-value groups.
const std::vector<std::u16string>& valueNames() {
  static std::vector<std::u16string> names = [] {
    std::vector<std::u16string> out;
    for (const char16_t* n : kSpecialNames) out.push_back(n);
    WORD count = 0;
    const ItemDef* rows = ItemStaticTable(&count);
    for (WORD i = 0; rows && i < count; ++i)
      if (rows[i].storageKind == kStorePrinterData && rows[i].key && rows[i].key[0]) out.push_back(rows[i].key);
    return out;
  }();
  return names;
}

HANDLE fixturePrinter() { return zelt::test::fixturePrinterOnce(); }

// The four parts of the input.
std::vector<std::pair<const uint8_t*, size_t>> split(const uint8_t* data, size_t size) {
  std::vector<std::pair<const uint8_t*, size_t>> parts;
  size_t start = 0;
  for (size_t i = 0; i + 4 <= size && parts.size() < 3; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 0) {
      parts.push_back({data + start, i - start});
      start = i + 4;
      i += 3;
    }
  }
  parts.push_back({data + start, size - start});
  while (parts.size() < 4) parts.push_back({nullptr, 0});
  return parts;
}

void checkTexts(DrvContext* ctx) {
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  for (WORD i = 0; i < ctx->items->count; ++i) {
    ContextItem* item = &rows[i];
    const unsigned type = ItemType(item);
    if (!ItemIsTextType(type) || type >= 13) continue;
    const BYTE* p = ItemFieldPtr(ctx, item);
    if (!p || ItemSize(item) == 0) continue;
    bool ended = false;
    if (ItemIsAnsiTextType(type)) {
      for (WORD b = 0; b < ItemSize(item) && !ended; ++b) ended = p[b] == 0;
    } else {
      for (WORD b = 0; b + 1 < ItemSize(item) && !ended; b += 2) ended = p[b] == 0 && p[b + 1] == 0;
    }
    if (!ended) std::abort();
  }
}

// The chapter table as the ini gives it: limits and count in bounds; what
// a store writes, a second load reads back entry by entry.
void checkChapters(DrvContext* ctx) {
  FmChapLoadSettingsOnce(ctx);
  FmChapLoadTable(ctx, nullptr, 0);
  FmChapValidateTrays(ctx);
  const int32_t limit = FmChapLimit(ctx);
  if (limit < 0 || limit > kChapterCapacity || FmChapUsedCount(ctx) > limit) std::abort();
  if (!FmChapStoreTable(ctx, nullptr)) return;
  std::vector<ChapterEntry> stored;
  for (int32_t i = 0; const ChapterEntry* e = FmChapGetEntry(ctx, i); ++i) stored.push_back(*e);
  // The load answers the stored count, of which only the entries within the
  // limit are read (a limit of 0 reads none).
  const int32_t count = FmChapLoadTable(ctx, nullptr, 0);
  const int32_t readable = std::min(count, FmChapLimit(ctx));
  if (count < 0 || static_cast<size_t>(readable) != stored.size()) std::abort();
  for (int32_t i = 0; i < readable; ++i) {
    const ChapterEntry* e = FmChapGetEntry(ctx, i);
    const ChapterEntry& was = stored[static_cast<size_t>(i)];
    if (!e || e->page != was.page || e->tray != was.tray || e->kind != was.kind || e->side != was.side) std::abort();
    // A loaded range text is terminated within its 16 units.
    size_t n = 0;
    while (n < 16 && e->range[n]) ++n;
    if (n == 16 || std::memcmp(e->range, was.range, (n + 1) * sizeof(WCHAR)) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HANDLE printer = fixturePrinter();
  const auto parts = split(data, size);
  const auto& names = valueNames();

  // Printer data: the records of part 0.
  std::vector<std::u16string> set;
  const uint8_t* p = parts[0].first;
  size_t left = parts[0].second;
  while (p && left >= 4 && set.size() < 64) {
    const std::u16string& name = names[p[0] % names.size()];
    const DWORD type = p[1] % 3 == 1 ? REG_DWORD : p[1] % 3 == 2 ? REG_SZ : REG_BINARY;
    size_t length = size_t(p[2]) | size_t(p[3]) << 8;
    p += 4, left -= 4;
    if (length > left) length = left;
    SetPrinterDataW(printer, const_cast<WCHAR*>(name.c_str()), type, const_cast<uint8_t*>(p),
                    static_cast<DWORD>(length));
    set.push_back(name);
    p += length, left -= length;
  }

  // The files: per-printer and user-code ini in the shared folder, the
  // user-information file named by the defaults ini beside the driver.
  WCHAR folder[MAX_PATH] = {};
  DrvContext* probe = CtxBuild(printer, printer, nullptr, 0x0302, kKindGeneral, 0, nullptr, nullptr);
  if (!probe) std::abort();
  SfileGetSharedDataDir(folder, MAX_PATH, probe);
  const std::u16string shared = folder;
  const std::u16string defaults = SfileGetDefaultsIniPath(probe) ? SfileGetDefaultsIniPath(probe) : u"";
  const std::u16string section = probe->work->printerSection;
  CtxFree(probe, 5);
  if (!shared.empty()) {
    CreateDirectoryW(shared.c_str(), nullptr);
    zelt::test::putFile((shared + u"\\TV76D170.ini").c_str(), parts[1].first, parts[1].second);
    zelt::test::putFile((shared + u"\\TV00C170.ini").c_str(), parts[2].first, parts[2].second);
  }
  zelt::test::putFile(u"C:\\userinfo.ini", parts[3].first, parts[3].second);
  if (!defaults.empty() && defaults[1] == u':')
    WritePrivateProfileStringW(section.c_str(), u"UserInfomationFile", u"C:\\userinfo.ini", defaults.c_str());

  DrvContext* ctx = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  if (!ctx) std::abort();
  LockLoadValues(printer, ctx);
  PdataLoadUserCode(ctx);
  UlistLoadCustomSizes(ctx);
  UlistGetPresetCount(ctx);
  UlistGetQualityCount(ctx);
  UlistGetWatermarkCount(ctx);
  for (int n = 0; n < 3; ++n) UlistLoadPresetByIndex(ctx, n);
  const int profiles = FmCmmGetProfileCount(ctx), room = FmCmmGetMaxProfiles(ctx);
  if (room < 0 || room > 16 || profiles < 0 || profiles > room || FmCmmGetDefaultCount(ctx) > room) std::abort();
  for (int n = 0; n <= profiles; ++n) {
    FmCmmReadProfileEntry(ctx, n);
    const WCHAR* name = FmCmmExchangeText(ctx, kFmCmmName);
    const WCHAR* file = FmCmmExchangeText(ctx, kFmCmmFile);
    size_t a = 0, b = 0;
    while (a < 260 && name[a]) ++a;
    while (b < 1025 && file[b]) ++b;
    if (a >= 260 || b >= 1025) std::abort();
  }
  checkChapters(ctx);
  checkTexts(ctx);
  CtxFree(ctx, 5);

  for (const auto& name : set) DeletePrinterDataW(printer, const_cast<WCHAR*>(name.c_str()));
  return 0;
}
