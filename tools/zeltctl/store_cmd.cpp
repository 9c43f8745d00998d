// zeltctl store show PRINTER: what a queue keeps outside its DEVMODE: the
// device settings in printer data, the document settings in the per-printer
// ini, the font tables, the custom media, the locks that are on, the user
// code, the per-printer ini's lists and the chapter table with its limits
// and use-tray settings.
// zeltctl store set PRINTER [--printer-sheet] NAME=VALUE ...: changes
// settings through the item store and commits them as OK on a document
// sheet (the default) or a printer sheet would, then reports each value
// stored and each write that failed.
// zeltctl presets list|load|save|refresh PRINTER ...: the preset list by hand.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "features/fm_chapters.h"
#include "settings/context.h"
#include "settings/ctx_internal.h"
#include "settings/devmode_fonts.h"
#include "settings/devmode_layout.h"
#include "settings/item_predicates.h"
#include "settings/item.h"
#include "settings/lookup_tables.h"
#include "settings/name_tables.h"
#include "settings/sys_env.h"
#include "features/fm_presets.h"
#include "setup/setup_presets.h"
#include "storage/data_folders.h"
#include "storage/font_tables.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/sheet_commit.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"
#include "zeltctl.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

// The variable-table items hold a pointer; they change only as tables.
bool isVarTable(WORD id) {
  return id == kItemFontTable || id == kItemDeviceFont || id == kItemOptionFont || id == kItemInstOptionFont;
}

// Lock bits and the settings each lock holds at its locked value. The
// resolution lock keeps its value in rdmLockDstResolutionBoth; the default
// lock keeps a whole DEVMODE ("LockDefaultData") and is shown as on only.
struct LockRow {
  WORD bit;
  WORD values[12];
};
// clang-format off
const LockRow kLocks[] = {
    {10418, {}},                                                           // default
    {10419, {13}},                                                         // tray
    {10420, {54}},                                                         // media
    {10421, {91, 92}},                                                     // N-up kind
    {10422, {}},                                                           // N-up kind, all
    {10423, {94}},                                                         // duplex
    {10424, {689}},                                                        // print type
    {10425, {10434}},                                                      // resolution
    {10426, {15}},                                                         // colour
    {10427, {100, 108, 109, 101, 111, 102, 112, 113, 114, 1008, 115, 116}},  // header/footer
};
// clang-format on
constexpr WORD kLockBitFirst = 10418, kLockBitLast = 10433;
constexpr WORD kLockInfo = 10386;
constexpr WORD kUserCodeItems[] = {10001, 10002, 10003, 10273};  // ServerLogCode, LogCodeUse, LogCode, DllLogCode
constexpr WORD kCustomMediaMax = 1536, kCustomMediaCount = 1537;
constexpr WORD kPresetNameItem = 945, kPresetCommentItem = 946;
constexpr WORD kItemWatermarkEntry = 118;  // rdmWmID: the entry a watermark save names

// The setting a person names: its item name or its ZLD_ symbol.
ContextItem* findByName(DrvContext* ctx, const std::string& name) {
  if (!ctx || !ctx->items || name.empty()) return nullptr;
  const ItemDef* d = findItemDef(name);
  return d ? ItemFind(ctx, static_cast<WORD>(d->id)) : nullptr;
}

// A decimal or 0x-hexadecimal integer, whole.
bool parseNumber(const std::string& text, long long& out) {
  if (text.empty() || text.size() > 24) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 0);
  return errno == 0 && end && *end == '\0' && text[0] != ' ' && text[0] != '\t';
}

// The range of a numeric item's type; false for types that take no number.
bool numberRange(const ContextItem* item, long long& low, long long& high) {
  const unsigned type = ItemType(item);
  switch (type) {
    case 1: low = -128, high = 127; return true;
    case 2: low = -32768, high = 32767; return true;
    case 3: low = INT32_MIN, high = UINT32_MAX; return true;
    case 4: low = 0, high = 0xFF; return true;
    case 5: low = 0, high = 0xFFFF; return true;
    case 6: low = 0, high = UINT32_MAX; return true;
    default: break;
  }
  if (type >= 16 && type <= 47) {
    low = 0, high = 1;
    return true;
  }
  return false;
}

// Writes `text` into `item` as a number, a value name of its list or a
// text. Returns "" when written, else why not (nothing written then).
std::string writeSetting(DrvContext* ctx, ContextItem* item, const std::string& name, const std::string& text) {
  const WORD id = static_cast<WORD>(item->id);
  if (isVarTable(id)) return name + " is a table, not a single value";
  if (ItemIsTextType(ItemType(item))) {
    std::u16string wide;
    if (!widen(text, wide)) return "the value of " + name + " is not valid UTF-8";
    // ANSI items count bytes, wide ones two a unit; a text fills all but the
    // terminator.
    const bool ansi = ItemIsAnsiTextType(ItemType(item));
    const size_t units = ansi ? ItemSize(item) : ItemSize(item) / 2u;
    if (units == 0 || wide.size() >= units)
      return "a text of " + std::to_string(wide.size()) + " characters is too long for " + name + " (at most " +
             std::to_string(units ? units - 1 : 0) + " characters)";
    // An ANSI item keeps its text in the machine's code page; a character
    // the page cannot hold would come back as '?'.
    if (ansi && !wide.empty()) {
      BOOL lost = FALSE;
      if (WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost) <= 0 ||
          lost)
        return "the value of " + name + " has characters that code page " + std::to_string(GetACP()) +
               " cannot hold";
    }
    if (!ItemSetText(ctx, item, wide.c_str())) return name + " could not be written";
    return "";
  }
  // A value name of the item's list.
  if (item->valueInfo && item->valueInfo->valueList) {
    for (const ItemValueEntry* e = item->valueInfo->valueList; e->valueId != 0; ++e) {
      if (e->valueId == 0xFFFF) continue;
      const ValueNameDef* row = TblFindValueName(id, e->valueId);
      if (row && row->name && text == row->name) {
        ItemWriteValue(ctx, item, static_cast<uint64_t>(static_cast<uint32_t>(e->stored)));
        return "";
      }
    }
  }
  // A name the command table gives a value (A4).
  if (int32_t raw = 0; tableValueByName(id, text, &raw)) {
    if (item->valueInfo && item->valueInfo->valueList && !ItemIsListedValue(ctx, item, static_cast<uint32_t>(raw)))
      return "'" + text + "' is no value of " + name;
    ItemWriteValue(ctx, item, static_cast<uint64_t>(static_cast<uint32_t>(raw)));
    return "";
  }
  long long v = 0, low = 0, high = 0;
  if (!numberRange(item, low, high)) return name + " takes no number";
  if (!parseNumber(text, v)) {
    if (item->valueInfo && item->valueInfo->valueList) return "'" + text + "' is no value of " + name;
    return "'" + text + "' is not a number";
  }
  if (v < low || v > high)
    return std::to_string(v) + " is outside " + name + "'s range " + std::to_string(low) + " to " +
           std::to_string(high);
  const uint64_t raw = static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int32_t>(v)));
  if (item->valueInfo && item->valueInfo->valueList && !ItemIsListedValue(ctx, item, raw))
    return std::to_string(v) + " is no value of " + name;
  ItemWriteValue(ctx, item, raw);
  return "";
}

// Bits of a packed value are stored as one value under the first item of
// their group; that item stands for them in the store.
ContextItem* storedAs(DrvContext* ctx, ContextItem* item) {
  struct Group {
    WORD first, last;
  };
  static const Group kPacked[] = {{211, 226}, {10386, 10417}, {10418, 10425}, {10426, 10433}};
  const WORD id = static_cast<WORD>(item->id);
  for (const Group& g : kPacked)
    if (id >= g.first && id <= g.last) {
      ContextItem* first = ItemFind(ctx, g.first);
      return first ? first : item;
    }
  return item;
}

// Whether the sheet's commit stores the item: a printer sheet the device
// class (2), a document sheet the document classes (1 and 3); only items
// with a store and a key name are stored at all.
const char* notStoredWhy(const ContextItem* item, bool printerSheet) {
  if ((item->state & kItemStateWatermark) && item->id != kItemWatermarkEntry)
    return "is a watermark setting, kept in an entry of the watermark list (store set --watermark N)";
  if (item->storageKind == kStoreNone || !item->key || !item->key[0])
    return "is kept in no store (store set takes the settings store show lists)";
  const unsigned section = ItemSection(item);
  if (printerSheet && section != 2) return "is a document setting (stored without --printer-sheet)";
  if (!printerSheet && section != 1 && section != 3) return "is a printer setting (stored with --printer-sheet)";
  return nullptr;
}

// Opens queue `name` with every right (the printer sheet writes printer
// data) and builds a context with the settings mutex.
int openAdmin(const std::string& name, Session& s) {
  std::u16string wname;
  if (!widen(name, wname)) return fail(2, "the printer name is not valid UTF-8");
  SysInitLocks();
  CtxCacheReset();
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(wname.data(), &s.printer, &defaults)) {
    s.printer = nullptr;
    if (GetLastError() == ERROR_ACCESS_DENIED)
      return fail(1, "the printer data of " + name +
                         " can be written only by an administrator (access denied); act as one with: zeltctl machine set "
                         "isAdmin=1");
    return fail(1, "no printer named " + name);
  }
  s.ctx = CtxBuild(s.printer, s.printer, nullptr, 0x0200, kKindGeneral, 0, nullptr, nullptr);
  if (!s.ctx || !s.ctx->devmode) return fail(1, "the context for " + name + " could not be built");
  return 0;
}

// store set PRINTER --watermark N NAME=VALUE ...: the watermark items
// live in no store of their own but in the entries of the watermark list
// ("Stamp<N>" sections of the per-printer ini). Entry N (an existing one, or
// the next new one) is loaded, changed and saved whole, as the watermark
// dialog saves it; the count follows the section.
int storeSetWatermark(const std::string& printer, int entry,
                      const std::vector<std::pair<std::string, std::string>>& changes) {
  Session s;
  if (int r = openContext(printer, s, 0x0200)) return r;
  DrvContext* ctx = s.ctx;
  const int count = UlistGetWatermarkCount(ctx);
  if (entry > count)
    return fail(1, "watermark " + std::to_string(entry) + " would leave a gap: the list of " + printer + " holds " +
                       std::to_string(count) + " entr" + (count == 1 ? "y" : "ies") + " (give an entry 0 to " +
                       std::to_string(count) + "); nothing stored");
  if (entry < count) UlistLoadWatermarkByIndex(ctx, entry);
  std::vector<ContextItem*> items;
  for (const auto& [name, value] : changes) {
    ContextItem* item = findByName(ctx, name);
    if (!item) return fail(1, noSettingNamed(name) + "; nothing stored");
    if (!(item->state & kItemStateWatermark))
      return fail(1, name + " is kept in no watermark entry (store set --watermark takes the watermark's own "
                            "settings); nothing stored");
    if (item->id == kItemWatermarkEntry)
      return fail(1, name + " is the entry's own number, given by --watermark; nothing stored");
    std::string why = writeSetting(ctx, item, name, value);
    if (!why.empty()) return fail(1, why + "; nothing stored");
    items.push_back(item);
  }
  SfileCreateSharedDataDirCtx(ctx);
  UlistSaveWatermarkByIndex(ctx, entry);
  // The save answers nothing: the count shows whether the entry is there.
  if (UlistGetWatermarkCount(ctx) <= entry)
    return fail(1, "watermark " + std::to_string(entry) + " of " + printer + " could not be stored");
  for (ContextItem* item : items)
    std::printf("stored: watermark %d: %s = %s\n", entry, itemName(ctx, item).c_str(), itemValueText(ctx, item).c_str());
  return 0;
}

int storeSet(const std::vector<std::string>& args) {
  std::string printer;
  bool printerSheet = false;
  int watermark = -1;
  std::vector<std::pair<std::string, std::string>> changes;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--printer-sheet") {
      printerSheet = true;
    } else if (a == "--watermark") {
      long long n = -1;
      if (i + 1 >= args.size() || !parseNumber(args[i + 1], n) || n < 0 || n >= kWatermarkMaxCount)
        return fail(2, "--watermark needs an entry number, 0 to " + std::to_string(kWatermarkMaxCount - 1));
      watermark = static_cast<int>(n);
      ++i;
    } else if (printer.empty() && a.rfind("-", 0) != 0 && a.find('=') == std::string::npos) {
      printer = a;
    } else if (!printer.empty() && a.find('=') != std::string::npos && a.find('=') > 0) {
      changes.emplace_back(a.substr(0, a.find('=')), a.substr(a.find('=') + 1));
    } else {
      return fail(2, "unexpected argument '" + a + "'");
    }
  }
  if (printer.empty() || changes.empty())
    return fail(2, "usage: zeltctl store set PRINTER [--printer-sheet] NAME=VALUE ... (--watermark N NAME=VALUE ... "
                   "for a watermark list entry)");
  if (watermark >= 0 && printerSheet) return fail(2, "--watermark takes no --printer-sheet: the list is a document one");
  if (watermark >= 0) return storeSetWatermark(printer, watermark, changes);
  Session s;
  if (int r = printerSheet ? openAdmin(printer, s) : openContext(printer, s, 0x0200)) return r;
  DrvContext* ctx = s.ctx;

  // Every change is checked and written into the context first; one bad
  // change commits nothing.
  std::vector<ContextItem*> items;
  for (const auto& [name, value] : changes) {
    ContextItem* item = findByName(ctx, name);
    if (!item) return fail(1, noSettingNamed(name) + "; nothing stored");
    if (const char* why = notStoredWhy(storedAs(ctx, item), printerSheet))
      return fail(1, name + " " + why + "; nothing stored");
    std::string why = writeSetting(ctx, item, name, value);
    if (!why.empty()) return fail(1, why + "; nothing stored");
    items.push_back(item);
  }

  // Installation gives a queue its shared data folder, which holds the
  // per-printer ini; a queue added by hand may not have it yet.
  SfileCreateSharedDataDirCtx(ctx);
  // The commit reads the sheet of the request as the property-sheet entry
  // points leave it: no caller records, no call-back.
  WorkRecord* work = ctx->work;
  work->sheetKind = printerSheet ? kSheetPrinter : kSheetDocument;
  work->sheetMode = 0;
  work->sheetCallback = nullptr;
  work->sheetHandle = nullptr;
  work->inDevmode = nullptr;
  work->outDevmode = nullptr;
  work->sheetCommitted = 0;
  if (!PdataApplyOk(ctx)) return fail(1, "the settings of " + printer + " could not be committed");

  int failedOwn = 0;
  for (ContextItem* item : items) {
    const bool failed = PdataIsWriteFailed(ctx, static_cast<WORD>(item->id)) != 0 ||
                        PdataIsWriteFailed(ctx, static_cast<WORD>(storedAs(ctx, item)->id)) != 0;
    failedOwn += failed ? 1 : 0;
    std::printf("%s: %s = %s\n", failed ? "failed" : "stored", itemName(ctx, item).c_str(),
                itemValueText(ctx, item).c_str());
  }
  // Writes of other settings the commit made may have failed too.
  const int noted = PdataGetFailedWrites(ctx, nullptr, 0);
  std::vector<WORD> ids(static_cast<size_t>(noted > 0 ? noted : 0));
  const int got = noted > 0 ? PdataGetFailedWrites(ctx, ids.data(), noted) : 0;
  for (int i = 0; i < got && i < noted; ++i) {
    bool own = false;
    for (ContextItem* item : items) own = own || item->id == ids[static_cast<size_t>(i)];
    if (own) continue;
    ContextItem* item = ItemFind(ctx, ids[static_cast<size_t>(i)]);
    std::printf("failed: %s\n", item ? itemName(ctx, item).c_str() : std::to_string(ids[size_t(i)]).c_str());
  }
  DWORD failures = PdataCommitFailedWrites(ctx);
  if (failures < DWORD(failedOwn)) failures = DWORD(failedOwn);
  if (failures)
    return fail(1, std::to_string(failures) + " setting" + (failures == 1 ? "" : "s") + " of " + printer +
                       " could not be stored");
  return 0;
}

std::string iniText(const WCHAR* section, const WCHAR* key, const WCHAR* file, bool* present = nullptr) {
  WCHAR value[kUlistPathUnits + 1] = {};
  const WCHAR missing[] = u"\x01";
  GetPrivateProfileStringW(section, key, missing, value, kUlistPathUnits + 1, file);
  const bool there = !(value[0] == 1 && value[1] == 0);
  if (present) *present = there;
  return there ? narrow(value) : std::string();
}

std::string fontName(const WCHAR* name) {
  std::u16string s;
  for (size_t i = 0; i < kFontNameUnits && name[i]; ++i) s.push_back(name[i]);
  return narrow(s);
}

void showFonts(DrvContext* ctx) {
  struct Table {
    WORD countItem, tableItem;
    const char* what;
  };
  const Table tables[] = {{10004, kItemFontTable, "font substitutions"},
                          {10006, kItemDeviceFont, "device fonts"},
                          {10008, kItemOptionFont, "option fonts"}};
  std::printf("font tables:\n");
  for (const Table& t : tables) {
    ContextItem* countItem = ItemFind(ctx, t.countItem);
    int32_t rows = 0;
    void* table = CtxGetVarTable(ctx, t.tableItem, &rows);
    const long long count = static_cast<int16_t>(ItemGetRaw(ctx, t.countItem, nullptr));
    std::printf("  %s = %lld (%s)\n", countItem ? itemName(ctx, countItem).c_str() : "count", count, t.what);
    const long long shown = table ? (count < rows ? count : rows) : 0;
    for (long long i = 0; i < shown; ++i) {
      if (t.tableItem == kItemFontTable) {
        const auto* e = static_cast<const FontSubstEntry*>(table) + i;
        std::printf("    %lld: %s -> %s\n", i + 1, fontName(e->trueTypeFace).c_str(), fontName(e->deviceFont).c_str());
      } else {
        const auto* e = static_cast<const DeviceFontEntry*>(table) + i;
        std::printf("    %lld: %s\n", i + 1, fontName(e->name).c_str());
      }
    }
  }
}

void showCustomMedia(DrvContext* ctx) {
  const long long max = static_cast<long long>(ItemGetRaw(ctx, kCustomMediaMax, nullptr));
  const long long count = static_cast<long long>(ItemGetRaw(ctx, kCustomMediaCount, nullptr));
  std::printf("custom media: %lld of %lld\n", count, max);
  long long slot = 0;
  for (const CustomMediaSlotRow* row = TblCustomMediaSlots(); row && row->slot != 0 && slot < count && slot < 16;
       ++row, ++slot) {
    ContextItem* name = ItemFind(ctx, row->nameItem);
    std::printf("  %lld: %s (base media %s)\n", slot + 1, name ? itemValueText(ctx, name).c_str() : "-",
                std::to_string(ItemGetRaw(ctx, row->baseMediaItem, nullptr)).c_str());
  }
}

void showLocks(DrvContext* ctx) {
  std::printf("locks: %s = 0x%08X\n", itemName(ctx, ItemFind(ctx, kLockInfo)).c_str(),
              static_cast<unsigned>(ItemGetRaw(ctx, kLockInfo, nullptr)));
  int on = 0;
  for (WORD bit = kLockBitFirst; bit <= kLockBitLast; ++bit) {
    ContextItem* item = ItemFind(ctx, bit);
    if (!item || ItemGetRaw(ctx, bit, nullptr) == 0) continue;
    ++on;
    std::printf("  %s on\n", itemName(ctx, item).c_str());
    for (const LockRow& l : kLocks) {
      if (l.bit != bit) continue;
      for (WORD v : l.values) {
        if (!v) break;
        if (ContextItem* value = ItemFind(ctx, v))
          std::printf("    %s = %s\n", itemName(ctx, value).c_str(), itemValueText(ctx, value).c_str());
      }
    }
  }
  if (!on) std::printf("  none on\n");
}

void showUserCode(DrvContext* ctx) {
  std::printf("user code:\n");
  for (WORD id : kUserCodeItems)
    if (ContextItem* item = ItemFind(ctx, id))
      std::printf("  %s = %s\n", itemName(ctx, item).c_str(), itemValueText(ctx, item).c_str());
}

void showLists(DrvContext* ctx) {
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  std::printf("per-printer ini: %s\n", ini ? narrow(ini).c_str() : "(none)");
  const WCHAR* section = UlistGetSection(ctx);
  // Entries are given files one by one, whatever "Count" says: every entry
  // with a file or a name is shown.
  std::printf("presets: %d\n", UlistGetPresetCount(ctx));
  for (int n = 0; n < kUlistPresetEntries; ++n) {
    WCHAR key[40], path[kUlistPathUnits];
    UlistFormatPresetKey(key, n, 0);
    UlistReadEntryPath(ctx, key, path);
    const std::string name = iniText(section, UlistFormatPresetKey(key, n, 1), ini);
    if (!path[0] && name.empty()) continue;
    std::printf("  %d: %s \"%s\"\n", n, path[0] ? narrow(path).c_str() : "(no file)", name.c_str());
  }
  const int qualities = UlistGetQualityCount(ctx);
  std::printf("quality sets: %d\n", qualities);
  for (int n = 0; n < qualities; ++n) {
    WCHAR key[40], path[kUlistPathUnits];
    UlistFormatQualityKey(key, n, 0);
    UlistReadEntryPath(ctx, key, path);
    std::u16string nameKey = std::u16string(key) + u"Name";
    std::printf("  %d: %s \"%s\"\n", n, path[0] ? narrow(path).c_str() : "(no file)",
                iniText(section, nameKey.c_str(), ini).c_str());
  }
  std::printf("watermarks: %d\n", UlistGetWatermarkCount(ctx));
  const WCHAR* language = UlistGetLanguageSection(ctx);
  const std::string sizes = language && ini ? iniText(language, u"FreeSizeCount", ini) : std::string();
  std::printf("custom sizes: %s\n", sizes.empty() ? "0" : sizes.c_str());
  // Each slot's section as the file holds it, keys in the order they are
  // written; a slot never stored has no section and no line.
  const char16_t* keys[] = {u"wdmFreeSizeName", u"wdmFreeSizeWidth", u"wdmFreeSizeLength", u"wdmFreeSizeTray",
                            u"wdmFreeSizeOrient"};
  for (int slot = 0; ini && slot < UlistGetCustomSizeSlotCount(ctx); ++slot) {
    WCHAR name[64] = {};
    if (!UlistFormatCustomSizeSection(name, slot, nullptr, ctx)) continue;
    std::string line;
    for (const char16_t* key : keys) {
      bool present = false;
      const std::string value = iniText(name, key, ini, &present);
      if (present) line += " " + narrow(key) + "=" + (key == keys[0] ? "\"" + value + "\"" : value);
    }
    if (!line.empty()) std::printf("  %s:%s\n", narrow(name).c_str(), line.c_str());
  }
}

// The chapter table as the module loads it (the limits first), the limits
// and the use-tray settings.
void showChapters(DrvContext* ctx) {
  UlistLoadModuleIniSettings(ctx);
  std::printf("chapters: ChapterMax %d, ChapterTrayMax %d, wdmChapterNum %d\n",
              static_cast<int>(ItemGetRaw(ctx, kChapItemMax, nullptr)),
              static_cast<int>(ItemGetRaw(ctx, kChapItemTrayMax, nullptr)), FmChapGetCount(ctx));
  for (int32_t i = 0; const ChapterEntry* e = FmChapGetEntry(ctx, i); ++i) {
    WCHAR range[17] = {};
    for (int k = 0; k < 16; ++k) range[k] = e->range[k];
    std::printf("  %d: page %d, kind %d, tray %d, side %d, range \"%s\"\n", i + 1, e->page, e->kind, e->tray,
                e->side, narrow(range).c_str());
  }
  auto trays = [&](const char* name, WORD count, const WORD* ids) {
    std::printf("  %s %d:", name, static_cast<int>(static_cast<int16_t>(ItemGetRaw(ctx, count, nullptr))));
    for (int k = 0; k < 8; ++k) std::printf(" %d", static_cast<int>(static_cast<int16_t>(ItemGetRaw(ctx, ids[k], nullptr))));
    std::printf("\n");
  };
  trays("chapter use trays", kChapItemTrayNum, kChapterUseTrays);
  trays("design use trays", kChapItemDesignTrayNum, kDesignUseTrays);
}

int storeShow(const std::vector<std::string>& args) {
  if (args.size() != 3 || args[2].rfind("-", 0) == 0) {
    if (args.size() > 3) return fail(2, "unexpected argument '" + args[3] + "'");
    return fail(2, "usage: zeltctl store show PRINTER");
  }
  Session s;
  if (int r = openContext(args[2], s)) return r;
  DrvContext* ctx = s.ctx;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  // Each setting is listed under its store; the store says which form of
  // store set changes it.
  std::printf("(printer data: store set --printer-sheet; per-printer ini settings: store set)\n");
  std::printf("printer data:\n");
  for (WORD i = 0; i < ctx->items->count; ++i) {
    ContextItem* item = &rows[i];
    if (ItemSection(item) != 2 || item->storageKind != kStorePrinterData || !item->key || !item->key[0]) continue;
    if (isVarTable(static_cast<WORD>(item->id))) continue;
    std::printf("  %s = %s\n", itemName(ctx, item).c_str(), itemValueText(ctx, item).c_str());
  }
  // Document settings count as stored when their key is in the ini.
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  std::printf("per-printer ini settings:\n");
  for (WORD i = 0; ini && ini[0] && i < ctx->items->count; ++i) {
    ContextItem* item = &rows[i];
    if (item->storageKind != kStoreIni || !item->key || !item->key[0]) continue;
    const WCHAR* section = item->iniSection && item->iniSection[0] ? item->iniSection : UlistGetSection(ctx);
    // The action bits are stored together as "rdmAction".
    const bool action = item->id >= 211 && item->id <= 226;
    bool present = false;
    iniText(section, action ? u"rdmAction" : item->key, ini, &present);
    if (present) std::printf("  %s = %s\n", itemName(ctx, item).c_str(), itemValueText(ctx, item).c_str());
  }
  showFonts(ctx);
  showCustomMedia(ctx);
  showLocks(ctx);
  showUserCode(ctx);
  showLists(ctx);
  showChapters(ctx);
  showProfiles(ctx);
  return 0;
}

// A preset entry number 0-15.
bool parseEntry(const std::string& text, int& n) {
  long long v = 0;
  if (!parseNumber(text, v) || v < 0 || v >= kUlistPresetEntries || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  n = static_cast<int>(v);
  return true;
}

int presetsList(const std::vector<std::string>& args) {
  if (args.size() != 3 || args[2].rfind("-", 0) == 0) return fail(2, "usage: zeltctl presets list PRINTER");
  Session s;
  if (int r = openContext(args[2], s)) return r;
  const WCHAR* ini = SfileGetPrinterIniPath(s.ctx);
  const WCHAR* section = UlistGetSection(s.ctx);
  // A save that died on the way is finished or undone first, so the list
  // shows the old entry or the new one.
  UlistRepairPresetSaves(s.ctx);
  std::printf("count %d\n", UlistGetPresetCount(s.ctx));
  for (int n = 0; n < kUlistPresetEntries; ++n) {
    WCHAR key[40], path[kUlistPathUnits];
    UlistFormatPresetKey(key, n, 0);
    UlistReadEntryPath(s.ctx, key, path);
    // Whether the dialogs may write the entry: never entry 0, nor a file
    // marked "Readonly".
    const char* writable = !path[0] ? "-" : FmPresetIsEntryWritable(s.ctx, n) ? "writable" : "read-only";
    std::printf("%d\t%s\t%s\t%s\n", n, iniText(section, UlistFormatPresetKey(key, n, 1), ini).c_str(),
                path[0] ? narrow(path).c_str() : "-", writable);
  }
  return 0;
}

int presetsLoad(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::string out;
  if (int r = parseWithOutput(args, 2, plain, out)) return r;
  if (plain.size() != 2) return fail(2, "usage: zeltctl presets load PRINTER N [-o DEVMODE]");
  int n = 0;
  if (!parseEntry(plain[1], n)) return fail(2, "'" + plain[1] + "' is no preset entry (0 to 15)");
  Session s;
  if (int r = openContext(plain[0], s, 0x0200)) return r;
  DrvContext* ctx = s.ctx;
  const SettingsSnapshot before = settingsSnapshot(ctx);
  bool refused = false;
  // The driver would load entry 0's file for an entry without one; by hand
  // that would only mislead.
  WCHAR key[40], path[kUlistPathUnits];
  if (!UlistReadEntryPath(ctx, UlistFormatPresetKey(key, n, 0), path))
    return fail(1, "preset " + std::to_string(n) + " of " + plain[0] + " has no file");
  // The driver warns only when it refuses the entry's file (a file it could
  // not read keeps its entry, so the warning is what tells).
  bool warned = false;
  zplat::setMessageBoxResponder(
      [](const zplat::MessageBoxRequest& box, void* flag) {
        *static_cast<bool*>(flag) = true;
        return printWarning(box, nullptr);
      },
      &warned);
  const int ok = UlistLoadPresetByIndex(ctx, n);
  zplat::setMessageBoxResponder(nullptr, nullptr);
  if (!ok) return fail(1, "preset " + std::to_string(n) + " of " + plain[0] + " could not be loaded");
  // A refused file leaves its entry and loads entry 0 instead; the warning
  // above said so, the exit status says it too.
  WCHAR after[kUlistPathUnits];
  if (warned || CtxGetLoadStatus(ctx) != kSfileAccepted || !UlistReadEntryPath(ctx, key, after)) refused = true;
  if (refused) {
    // What the driver loads in its place is its answer to the refusal, not
    // the preset: said in words, and no DEVMODE is written.
    std::printf("refused preset %d: the driver falls back to entry 0, as it does for a refused file; nothing was "
                "written\n",
                n);
    return fail(1, "the file of preset " + std::to_string(n) + " (" + narrow(path) + ") was refused");
  }
  const int changed = printChangedSettings(ctx, before);
  std::printf("loaded preset %d: %d setting%s changed\n", n, changed, changed == 1 ? "" : "s");
  std::string why;
  if (!out.empty() && !writeFileWhole(out, ctx->devmode->bytes, kDmDevmodeSize, &why)) return fail(1, why);
  return 0;
}

int presetsSave(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::string name, comment;
  bool hasName = false, hasComment = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--name" || args[i] == "--comment") {
      if (i + 1 >= args.size()) return fail(2, args[i] + " needs a text");
      (args[i] == "--name" ? name : comment) = args[i + 1];
      (args[i] == "--name" ? hasName : hasComment) = true;
      ++i;
    } else if (plain.size() < 2 && args[i].rfind("-", 0) != 0) {
      plain.push_back(args[i]);
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (plain.size() != 2) return fail(2, "usage: zeltctl presets save PRINTER N [--name NAME] [--comment TEXT]");
  int n = 0;
  if (!parseEntry(plain[1], n)) return fail(2, "'" + plain[1] + "' is no preset entry (0 to 15)");
  Session s;
  if (int r = openContext(plain[0], s, 0x0200)) return r;
  DrvContext* ctx = s.ctx;
  // The per-printer ini and the user preset files live in the shared data
  // folder, which a queue added by hand may not have yet.
  SfileCreateSharedDataDirCtx(ctx);
  // A save that died on the way is finished or undone before the entry is
  // read.
  UlistRepairPresetSaves(ctx);
  // The entry's name and comment are the preset items the save writes; an
  // option not given keeps what the entry has.
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  WCHAR key[40];
  if (!hasName) name = iniText(UlistGetSection(ctx), UlistFormatPresetKey(key, n, 1), ini);
  if (!hasComment) comment = iniText(UlistGetSection(ctx), UlistFormatPresetKey(key, n, 2), ini);
  for (auto [id, option, text] : {std::tuple{kPresetNameItem, "--name", &name},
                                  std::tuple{kPresetCommentItem, "--comment", &comment}}) {
    ContextItem* item = ItemFind(ctx, id);
    if (!item) return fail(1, "the context has no " + std::string(option == std::string("--name") ? "preset name" : "preset comment"));
    std::string why = writeSetting(ctx, item, option, *text);
    if (!why.empty()) return fail(1, why);
  }
  // The list holds entries 0 to Count - 1, each with its file; an entry past
  // its end would leave the ones between without a file, which a scenario
  // export (and every other walk up to Count) refuses. The sheet only ever
  // overwrites an entry or adds the next one, and so does this command.
  if (const int count = UlistGetPresetCount(ctx); n > count)
    return fail(1, "preset " + std::to_string(n) + " is past the end of the list, which holds " +
                       std::to_string(count) + (count == 1 ? " entry" : " entries") + ": save entry " +
                       std::to_string(count) + " to add one");
  // The file is written whole and renamed into place, then the list's
  // keys (the path of a new file, name, comment, the count for an added
  // entry) in one write.
  WCHAR path[kUlistPathUnits];
  zplat::setMessageBoxResponder(&printWarning, nullptr);
  const int saved = UlistSavePresetEntry(ctx, n, path);
  zplat::setMessageBoxResponder(nullptr, nullptr);
  if (saved == kUlistSaveNoName) return fail(1, "preset " + std::to_string(n) + " has no file and none is free");
  if (saved == kUlistSaveReadOnly) return fail(1, "preset " + std::to_string(n) + " is read-only");
  if (saved != kUlistSaved)
    return fail(1, "preset " + std::to_string(n) + " could not be written to " + narrow(path));
  std::printf("saved preset %d %s to %s\n", n, itemValueText(ctx, ItemFind(ctx, kPresetNameItem)).c_str(),
              narrow(path).c_str());
  return 0;
}

}  // namespace

int storeCommand(const std::vector<std::string>& args) {
  if (args.size() >= 2 && args[1] == "show") return storeShow(args);
  if (args.size() >= 2 && args[1] == "set") return storeSet(args);
  return fail(2, "usage: zeltctl store show PRINTER | store set PRINTER [--printer-sheet] NAME=VALUE ...");
}

// presets refresh PRINTER [--type 0|1|2]: the once-only rebuild of the
// preset list from the printer's default set, as the sheets run it.
int presetsRefresh(const std::vector<std::string>& args) {
  std::string printer;
  int type = 1;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--type") {
      if (i + 1 >= args.size() || args[i + 1].size() != 1 || args[i + 1][0] < '0' || args[i + 1][0] > '2')
        return fail(2, "--type needs 0, 1 or 2");
      type = args[++i][0] - '0';
    } else if (printer.empty() && args[i].rfind("-", 0) != 0) {
      printer = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (printer.empty()) return fail(2, "usage: zeltctl presets refresh PRINTER [--type 0|1|2]");
  Session s;
  // As the sheets run it: on the handle the printer folder gives, which
  // stores printer data's marker when the user may administer the queue.
  if (int r = openContext(printer, s, 0x0300, true)) return r;
  const WCHAR* ini = SfileGetPrinterIniPath(s.ctx);
  const WCHAR* section = UlistGetSection(s.ctx);
  const std::string before = iniText(section, u"PresetRefresh", ini);
  SetupRefreshDefaultPresets(s.ctx, type);
  const std::string after = iniText(section, u"PresetRefresh", ini);
  std::printf("PresetRefresh %s -> %s\n", before.empty() ? "-" : before.c_str(), after.empty() ? "-" : after.c_str());
  std::printf("count %d\n", UlistGetPresetCount(s.ctx));
  for (int n = 0; n < UlistGetPresetCount(s.ctx); ++n) {
    WCHAR key[40];
    std::printf("%d\t%s\t%s\n", n, iniText(section, UlistFormatPresetKey(key, n, 1), ini).c_str(),
                iniText(section, UlistFormatPresetKey(key, n, 0), ini).c_str());
  }
  return 0;
}

int presetsCommand(const std::vector<std::string>& args) {
  if (args.size() >= 2 && args[1] == "refresh") return presetsRefresh(args);
  if (args.size() >= 2 && args[1] == "list") return presetsList(args);
  if (args.size() >= 2 && args[1] == "load") return presetsLoad(args);
  if (args.size() >= 2 && args[1] == "save") return presetsSave(args);
  if (args.size() >= 2 && args[1] == "rebuild") return presetsRebuildCommand(args);
  if (args.size() >= 2 && (args[1] == "add" || args[1] == "move" || args[1] == "delete" || args[1] == "rename"))
    return presetsListCommand(args);
  return fail(2, "usage: zeltctl presets list|load|save|refresh|rebuild|add|move|delete|rename PRINTER ...");
}

ContextItem* findSettingByName(DrvContext* ctx, const std::string& name) { return findByName(ctx, name); }

std::string writeSettingText(DrvContext* ctx, ContextItem* item, const std::string& name, const std::string& text) {
  return writeSetting(ctx, item, name, text);
}
