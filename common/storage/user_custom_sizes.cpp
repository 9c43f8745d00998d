// The ten custom paper sizes: one "FreeSize%d%s" section per slot in the
// per-printer ini (settings-file flags 0x80 for the current entry, 0x200 for
// the source entry), the twelve-slot cache in the work record (slot 10 the
// custom paper size of form 256, slot 11 the custom print size of form 448)
// and the slots' user items.
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_image.h"
#include "settings/ansi_text.h"
#include "settings/kept_rows.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/step_trace.h"
#include "settings/public_model.h"
#include "settings/res_strings.h"
#include "settings/sys_env.h"
#include "settings/units.h"
#include "storage/devmode_storage.h"
#include "storage/library_storage.h"
#include "storage/profile.h"
#include "storage/user_custom_sizes.h"
#include "storage/user_lists.h"
#include "storage/user_section_swap.h"
#include "zplat/fmt.h"
#include "zplat/module_serial.h"

namespace {

enum : WORD {
  kDmPaperSize = 8,
  kPaperFreeSizeWidth = 340,  // 340-343: width, length, tray, orientation
  kPrintFreeSizeWidth = 344,  // 344-347
  kFreeSizeName = 935,        // 935-939: name, width, length, tray, orientation
  kSrcFreeSizeName = 940,     // 940-944
  kFreeSizeUserFirst = 1149,  // four user items per slot
};
enum : UINT { kStringFirstSlot = 109, kStringCustomPaper = 752, kStringCustomPrint = 753 };
constexpr int kNameBytes = 64;

// clang-format off
const WORD kUserItemMap[kCustomSizeSlots + 1][4] = {
    {1149, 1150, 1151, 1152}, {1153, 1154, 1155, 1156}, {1157, 1158, 1159, 1160},
    {1161, 1162, 1163, 1164}, {1165, 1166, 1167, 1168}, {1169, 1170, 1171, 1172},
    {1173, 1174, 1175, 1176}, {1177, 1178, 1179, 1180}, {1181, 1182, 1183, 1184},
    {1185, 1186, 1187, 1188}, {0, 0, 0, 0},
};
const CustomFormMapRow kFormMap[] = {
    {0, 384}, {1, 385}, {2, 386}, {3, 387}, {4, 388}, {5, 389}, {6, 390}, {7, 391},
    {8, 392}, {9, 393}, {10, 256}, {11, 448}, {0, 0}, {0, 0},
};
// clang-format on
static_assert(sizeof kFormMap / sizeof kFormMap[0] - 2 == kCustomFormSlots);

bool UserSlot(int slot) { return slot >= 0 && slot < kCustomSizeSlots; }

WCHAR* SectionOf(DrvContext* ctx, int slot, WCHAR* out) { return UlistFormatCustomSizeSection(out, slot, nullptr, ctx); }

// Empties the five items of an entry (the name text and four numbers);
// `all` false keeps tray and orientation.
void ClearEntry(DrvContext* ctx, WORD first, bool all) {
  if (ContextItem* name = ItemFind(ctx, first)) ItemSetText(ctx, name, u"");
  for (WORD id = WORD(first + 1); id <= WORD(first + (all ? 4 : 2)); ++id) ItemSetRaw(ctx, id, 0);
}

int LoadEntry(DrvContext* ctx, const WCHAR* file, const WCHAR* section, WORD first, DWORD flags, bool clearAll) {
  if (!ctx || !ctx->work || !section || !section[0]) return 0;
  ClearEntry(ctx, first, clearAll);
  return ulist::TransferSection(ctx, file, section, flags, false);
}

// The slot's form name into an ANSI cache field: the string resource,
// substituted or as stored, cut to `bytes` - 1 bytes.
void LoadName(DrvContext* ctx, UINT id, int substitute, char* out, int bytes) {
  WCHAR text[kNameBytes];
  ResLoadString(ctx, id, text, kNameBytes, substitute);
  SysWideToAnsi(out, text, bytes);
}

UINT NameStringOf(int slot) {
  return slot == 10 ? kStringCustomPaper : slot == 11 ? kStringCustomPrint : UINT(kStringFirstSlot + slot);
}

// Items of an entry (first = 935 current, 940 source) into cache slot
// 0-11; the graphics library keeps the names as they are.
int ItemsToCache(DrvContext* ctx, int slot, WORD first, bool withNames) {
  CustomSizeSlot* row = UlistGetCacheSlot(ctx, slot);
  if (!row) return 0;
  row->width = static_cast<int32_t>(ItemGet(ctx, WORD(first + 1), nullptr));
  row->length = static_cast<int32_t>(ItemGet(ctx, WORD(first + 2), nullptr));
  row->tray = static_cast<int16_t>(ItemGetRaw(ctx, WORD(first + 3), nullptr));
  row->orientation = static_cast<int16_t>(ItemGetRaw(ctx, WORD(first + 4), nullptr));
  WCHAR text[kNameBytes] = {};
  if (ContextItem* name = ItemFind(ctx, first)) ItemGetTextN(ctx, name, text, kNameBytes);
  SysWideToAnsi(row->userName, text, kNameBytes);
  if (withNames) {
    // The substituted text reads the user name and size just stored.
    LoadName(ctx, NameStringOf(slot), 1, row->name, kNameBytes);
    std::memcpy(row->sizeName, row->name, kNameBytes);
  }
  return 1;
}

int CacheToEntry(DrvContext* ctx, int slot, WORD first) {
  CustomSizeSlot* row = UlistGetCacheSlot(ctx, slot);
  if (!row) return 0;
  char user[kNameBytes];
  std::memcpy(user, row->userName, kNameBytes);
  user[kNameBytes - 1] = 0;
  WCHAR text[kNameBytes];
  SysAnsiToWide(text, user, kNameBytes);
  if (ContextItem* name = ItemFind(ctx, first)) ItemSetText(ctx, name, text);
  ItemSet(ctx, WORD(first + 1), static_cast<uint32_t>(row->width));
  ItemSet(ctx, WORD(first + 2), static_cast<uint32_t>(row->length));
  ItemSetRaw(ctx, WORD(first + 3), static_cast<uint16_t>(row->tray));
  ItemSetRaw(ctx, WORD(first + 4), static_cast<uint16_t>(row->orientation));
  return 1;
}

}  // namespace

CustomSizeSlot* UlistGetCacheSlot(DrvContext* ctx, int slot) {
  if (!ctx || !ctx->work || slot < 0 || slot >= kCustomFormSlots) return nullptr;
  return reinterpret_cast<CustomSizeSlot*>(ctx->work->customSizeCache) + slot;
}

const WORD (*UlistGetCustomSizeItemMap(void))[4] { return kUserItemMap; }
const CustomFormMapRow* UlistGetCustomFormMap(void) { return kFormMap; }

WCHAR* UlistFormatCustomSizeSection(WCHAR* buffer, int slot, void* /*ignored*/, DrvContext* ctx) {
  if (!buffer || !ctx) return nullptr;
  WCHAR language[32];
  return ulist::FormatNumbered(buffer, u"FreeSize", slot, ulist::LanguageSection(ctx, language));
}

int UlistGetCustomSizeSlotCount(DrvContext*) { return kCustomSizeSlots; }
int UlistGetCustomFormCount(DrvContext*) { return kCustomFormSlots; }

int UlistGetDefaultCustomSizeCount(DrvContext* ctx) {
  WCHAR language[32];
  const WCHAR* file = SfileGetDefaultsIniPath(ctx);
  if (!ulist::LanguageSection(ctx, language) || !file || !file[0]) return 0;
  return ProfGetInt(language, u"FreeSizeCount", 0, file) == UINT(kCustomSizeSlots) ? kCustomSizeSlots : 0;
}

int UlistSetCustomSizeCount(DrvContext* ctx, int count) {
  return ulist::WriteLanguageCount(ctx, u"FreeSizeCount", count);
}

int UlistSyncCustomSizeUserItems(DrvContext* ctx, const WCHAR* section) {
  if (!ctx || !section) return 0;
  for (int slot = 0; slot < kCustomSizeSlots; ++slot) {
    WCHAR name[ulist::kSectionUnits];
    SectionOf(ctx, slot, name);
    size_t i = 0;
    while (name[i] && name[i] == section[i]) ++i;
    if (name[i] != section[i]) continue;
    for (int k = 0; k < 4; ++k)
      ItemSetRaw(ctx, kUserItemMap[slot][k], ItemGetRaw(ctx, WORD(kFreeSizeName + 1 + k), nullptr));
    return 1;
  }
  return 0;
}

int UlistLoadCustomSizeSection(DrvContext* ctx, const WCHAR* section) {
  if (!ctx) return 0;
  LoadEntry(ctx, SfileGetPrinterIniPath(ctx), section, kFreeSizeName, kSfileCustomTarget, true);
  return UlistSyncCustomSizeUserItems(ctx, section);
}

// The DEVMODE code's calls note themselves as steps that the merge
// order tests read.
int UlistLoadCustomSizeByIndex(DrvContext* ctx, int slot) {
  DmNoteStep("UlistLoadCustomSizeByIndex");
  if (!ctx || !UserSlot(slot)) return 0;
  WCHAR section[ulist::kSectionUnits];
  return UlistLoadCustomSizeSection(ctx, SectionOf(ctx, slot, section));
}

int UlistLoadSourceCustomSizeSection(DrvContext* ctx, const WCHAR* section) {
  if (!ctx) return 0;
  return LoadEntry(ctx, SfileGetPrinterIniPath(ctx), section, kSrcFreeSizeName, kSfileCustomSource, true);
}

int UlistLoadSourceCustomSizeByIndex(DrvContext* ctx, int slot) {
  DmNoteStep("UlistLoadSourceCustomSizeByIndex");
  if (!ctx || !UserSlot(slot)) return 0;
  WCHAR section[ulist::kSectionUnits];
  return UlistLoadSourceCustomSizeSection(ctx, SectionOf(ctx, slot, section));
}

int UlistSaveCustomSizeSection(DrvContext* ctx, const WCHAR* section) {
  if (!ctx) return 0;
  int result = ulist::TransferSection(ctx, SfileGetPrinterIniPath(ctx), section, kSfileCustomTarget, true);
  UlistSyncCustomSizeUserItems(ctx, section);
  return result;
}

int UlistSaveCustomSizeByIndex(DrvContext* ctx, int slot) {
  DmNoteStep("UlistSaveCustomSizeByIndex");
  if (!ctx || !UserSlot(slot)) return 0;
  WCHAR section[ulist::kSectionUnits];
  return UlistSaveCustomSizeSection(ctx, SectionOf(ctx, slot, section));
}

int UlistLoadDefaultCustomSizeSection(DrvContext* ctx, const WCHAR* section) {
  if (!ctx) return 0;
  return LoadEntry(ctx, SfileGetDefaultsIniPath(ctx), section, kFreeSizeName, kSfileCustomTarget, false);
}

int UlistLoadDefaultCustomSizeByIndex(DrvContext* ctx, int slot) {
  if (!ctx || !UserSlot(slot)) return 0;
  WCHAR section[ulist::kSectionUnits];
  return UlistLoadDefaultCustomSizeSection(ctx, SectionOf(ctx, slot, section));
}

int UlistApplyCustomSizeSlot(DrvContext* ctx, int slot) {
  const CustomSizeSlot* row = UserSlot(slot) ? UlistGetCacheSlot(ctx, slot) : nullptr;
  if (!row) return 0;
  ItemSetRaw(ctx, kUserItemMap[slot][0], static_cast<uint32_t>(row->width));
  ItemSetRaw(ctx, kUserItemMap[slot][1], static_cast<uint32_t>(row->length));
  ItemSetRaw(ctx, kUserItemMap[slot][2], static_cast<uint16_t>(row->tray));
  ItemSetRaw(ctx, kUserItemMap[slot][3], static_cast<uint16_t>(row->orientation));
  return 1;
}

namespace {

// ---- The ten loads, once per state of what they read ----------------------
// Each cold context loads the ten sections again, one settings-file load
// each, and gets the same cache rows as the last context that brought the
// same state. What the loads read is the key: the per-printer ini's bytes
// (read on every call, so a change by any process is seen by the next), the
// section names, the model and its item rows, the settings and change flags
// the context brings, and the language library's contents (its resource
// serial) for the names. What they leave is the result: the ten rows and
// the work-record fields a load writes. A load that changed anything else
// of the work record is not kept. The ini's content number, when it was the
// same before and after the loads, finds the entry without reading the
// file: the number is taken from the file's status at each call, so a
// change by any process gives another one, and the bytes are then read and
// compared as before.

struct LoadedSizes {
  // Key.
  std::u16string file;
  std::string text;
  ULONGLONG content = 0;  // zplat_ProfileContentId of `text`; 0 unknown
  std::u16string sections;  // the ten names, each ended by a NUL
  std::u16string printerSection;
  uint64_t generation = 0;
  int builds = 0;
  uint64_t library = 0;
  DWORD changeFlagsIn = 0;
  int32_t dirtyIn = 0;
  std::vector<BYTE> model;
  std::vector<BYTE> devmodeIn;
  std::vector<BYTE> rowsIn;  // CtxKeptRows
  // Result.
  std::vector<BYTE> slots;  // rows 0-9 of the cache
  DWORD loadStatus = 0;
  std::vector<WCHAR> scratch;
  std::vector<WCHAR> userListText;
};

constexpr size_t kLoadedSizesEntries = 4;
std::mutex g_loadedLock;
LoadedSizes g_loaded[kLoadedSizesEntries];
size_t g_loadedNext = 0;
bool g_loadedOn = true;
long g_loadedHits = 0;

// The key of a context's loads; false when they cannot be kept (no model
// image, no item table, no language library: its first load is the loads'
// own doing).
// The key's part that the context and the names give.
bool stateKeyOf(DrvContext* ctx, const WCHAR* file, const std::u16string& sections, LoadedSizes& key) {
  if (!g_loadedOn || !ctx->image || !ctx->model || !ctx->devmode || !ctx->items || !ctx->items->rows || !file)
    return false;
  key.generation = MdlImageGeneration(ctx->image);
  key.library = ctx->langLibrary ? zplat_ModuleResourceSerial(ctx->langLibrary) : 0;
  if (!key.generation || !key.library) return false;
  key.builds = SettingsBuilds();
  key.file = file;
  key.sections = sections;
  key.printerSection = ctx->work->printerSection;
  // The change flags and dirty state are the caller's: it reads them before
  // the snapshot it pushes can move them.
  return true;
}

// The key's part that the file's text gives, after stateKeyOf.
bool textKeyOf(const WCHAR* file, const char* text, std::string_view& textKey) {
  if (!text) return false;
  // The loads read the file as text up to its first NUL and the rest
  // through the profile functions: only a file that is all text up to its
  // end is a key whole.
  const size_t bytes = std::strlen(text);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(file, GetFileExInfoStandard, &data) || data.nFileSizeHigh != 0 ||
      data.nFileSizeLow != bytes)
    return false;
  textKey = std::string_view(text, bytes);
  return true;
}

// The entry against the key: the file by its content number (`text` null)
// or by its bytes.
bool matches(const LoadedSizes& e, const LoadedSizes& key, const std::string_view* text, DrvContext* ctx) {
  return !e.slots.empty() && (text ? e.text == *text : e.content != 0 && e.content == key.content) &&
         e.generation == key.generation && e.library == key.library && e.builds == key.builds &&
         e.changeFlagsIn == key.changeFlagsIn && e.dirtyIn == key.dirtyIn && e.file == key.file &&
         e.sections == key.sections && e.printerSection == key.printerSection &&
         CtxSameBytes(e.model, ctx->model, 1) && CtxSameBytes(e.devmodeIn, ctx->devmode, 1) &&
         CtxSameKeptRows(e.rowsIn, ctx);
}

// A kept entry's result into the work record; false when none matches.
bool takeKept(const LoadedSizes& key, const std::string_view* text, DrvContext* ctx) {
  WorkRecord* w = ctx->work;
  std::lock_guard<std::mutex> guard(g_loadedLock);
  for (const LoadedSizes& e : g_loaded) {
    if (!matches(e, key, text, ctx)) continue;
    std::memcpy(w->customSizeCache, e.slots.data(), e.slots.size());
    w->loadStatus = e.loadStatus;
    std::memcpy(w->scratch, e.scratch.data(), e.scratch.size() * sizeof(WCHAR));
    std::memcpy(w->userListText, e.userListText.data(), e.userListText.size() * sizeof(WCHAR));
    ++g_loadedHits;
    return true;
  }
  return false;
}

// The work record's bytes outside the fields the loads are known to leave
// (the rows, the status, the scratch text, the section swap's buffer) and
// the flags and dirty mark the restore sets: equal before and after, or
// the loads did something no entry could give again.
bool onlyKnownFieldsMoved(const std::vector<BYTE>& before, const WorkRecord* after) {
  const auto* b = before.data();
  const auto* a = reinterpret_cast<const BYTE*>(after);
  struct Span {
    size_t at, size;
  } skip[] = {
      {offsetof(WorkRecord, customSizeCache), kCustomSizeSlots * sizeof(CustomSizeSlot)},
      {offsetof(WorkRecord, loadStatus), sizeof(DWORD)},
      {offsetof(WorkRecord, scratch), sizeof(WorkRecord::scratch)},
      {offsetof(WorkRecord, userListText), sizeof(WorkRecord::userListText)},
      {offsetof(WorkRecord, changeFlags), sizeof(DWORD)},
      {offsetof(WorkRecord, dirty), sizeof(int32_t)},
  };
  size_t at = 0;
  while (at < sizeof(WorkRecord)) {
    const Span* next = nullptr;
    for (const Span& s : skip)
      if (s.at >= at && (!next || s.at < next->at)) next = &s;
    const size_t end = next ? next->at : sizeof(WorkRecord);
    if (std::memcmp(a + at, b + at, end - at) != 0) return false;
    at = next ? next->at + next->size : end;
  }
  return true;
}

// The ten loads as each context made them: one settings-file load per
// section, its items into the cache row.
void loadAll(DrvContext* ctx) {
  WCHAR section[ulist::kSectionUnits];
  for (int slot = 0; slot < kCustomSizeSlots; ++slot) {
    UlistLoadCustomSizeSection(ctx, SectionOf(ctx, slot, section));
    ItemsToCache(ctx, slot, kFreeSizeName, true);
  }
}

}  // namespace

void UlistSetLoadedSizesCache(int on) {
  std::lock_guard<std::mutex> guard(g_loadedLock);
  g_loadedOn = on != 0;
  for (LoadedSizes& e : g_loaded) e = LoadedSizes();
}

long UlistLoadedSizesHits(void) {
  std::lock_guard<std::mutex> guard(g_loadedLock);
  return g_loadedHits;
}

int UlistLoadCustomSizes(DrvContext* ctx) {
  DmNoteStep("UlistLoadCustomSizes");
  if (!ctx || !ctx->work) return 0;
  if (CtxGetChangeFlags(ctx) & kChangeCustomSizesLoaded) return 1;
  WorkRecord* w = ctx->work;
  LoadedSizes key;
  // Taken before the snapshot: the key is the state the loads start from.
  const DWORD changeFlagsIn = w->changeFlags;
  const int32_t dirtyIn = w->dirty;
  if (!CtxPushSnapshot(ctx)) return 0;
  {
    // The ten sections lie in one file: it is read once for all of them
    // while nothing is written in between.
    SysReadPass pass;
    WCHAR file[ulist::kPathUnits];
    ulist::CopyText(file, SfileGetPrinterIniPath(ctx), ulist::kPathUnits);
    ProfMemKeptFile kept(file);
    // The names as SectionOf makes them, the language section read once:
    // nothing runs between them that could move it.
    std::u16string sections;
    WCHAR section[ulist::kSectionUnits];
    WCHAR language[32];
    const WCHAR* tail = ulist::LanguageSection(ctx, language);
    for (int slot = 0; slot < kCustomSizeSlots; ++slot) {
      sections += ulist::FormatNumbered(section, u"FreeSize", slot, tail);
      sections += u'\0';
    }
    const bool stateKeyed = file[0] && stateKeyOf(ctx, file, sections, key);
    key.changeFlagsIn = changeFlagsIn;
    key.dirtyIn = dirtyIn;
    // The file's content number first: an entry kept under it needs no read.
    key.content = stateKeyed ? zplat_ProfileContentId(file) : 0;
    bool hit = key.content != 0 && takeKept(key, nullptr, ctx);
    // The bytes the loads will read (the kept text serves their reads).
    char* text = !hit && file[0] ? ProfMemLoad(file, 0) : nullptr;
    std::string_view textKey;
    bool keyed = stateKeyed && textKeyOf(file, text, textKey);
    if (!hit && keyed) hit = takeKept(key, &textKey, ctx);
    if (!hit && keyed) {
      key.text.assign(textKey);
      key.model = CtxBytesOf(ctx->model, 1);
      key.devmodeIn = CtxBytesOf(ctx->devmode, 1);
      key.rowsIn = CtxKeptRows(ctx);
      const std::vector<BYTE> before = CtxBytesOf(w, 1);
      loadAll(ctx);
      // The number stands for the bytes read only when the file held the
      // same ones all through the loads.
      if (key.content && zplat_ProfileContentId(file) != key.content) key.content = 0;
      // The loads leave the work record as the restore below finds it: the
      // entry is kept only when nothing but the known fields moved.
      if (onlyKnownFieldsMoved(before, w)) {
        key.slots.assign(w->customSizeCache, w->customSizeCache + kCustomSizeSlots * sizeof(CustomSizeSlot));
        key.loadStatus = w->loadStatus;
        key.scratch.assign(w->scratch, w->scratch + std::size(w->scratch));
        key.userListText.assign(w->userListText, w->userListText + std::size(w->userListText));
      } else {
        keyed = false;
      }
    } else if (!hit) {
      loadAll(ctx);
    }
    if (!hit && keyed) {
      std::lock_guard<std::mutex> guard(g_loadedLock);
      g_loaded[g_loadedNext] = std::move(key);
      g_loadedNext = (g_loadedNext + 1) % kLoadedSizesEntries;
    }
    if (text) ProfMemFree(text);
  }
  CtxPopSnapshot(ctx, 1);
  // The restore brought back the user items and the change-flag word, so
  // both are set after it.
  for (int slot = 0; slot < kCustomSizeSlots; ++slot) UlistApplyCustomSizeSlot(ctx, slot);
  CtxAddChangeFlags(ctx, kChangeCustomSizesLoaded);
  return 1;
}

int UlistSaveCustomSizes(DrvContext* ctx) {
  if (!ctx || !ctx->work || !CtxPushSnapshot(ctx)) return 0;
  WCHAR section[ulist::kSectionUnits];
  for (int slot = 0; slot < kCustomSizeSlots; ++slot) {
    CacheToEntry(ctx, slot, kFreeSizeName);
    UlistSaveCustomSizeSection(ctx, SectionOf(ctx, slot, section));
  }
  CtxPopSnapshot(ctx, 1);
  return 1;
}

int UlistRefreshCustomSizes(DrvContext* ctx) {
  if (!ctx || !ctx->work || !CtxPushSnapshot(ctx)) return 0;
  WCHAR section[ulist::kSectionUnits];
  for (int slot = 0; slot < kCustomSizeSlots; ++slot) {
    UlistLoadCustomSizeSection(ctx, SectionOf(ctx, slot, section));
    UlistSaveCustomSizeSection(ctx, section);
  }
  CtxPopSnapshot(ctx, 1);
  return 1;
}

int UlistLoadDefaultCustomSizes(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  WCHAR path[ulist::kPathUnits];
  ulist::CopyText(path, SfileGetDefaultsIniPath(ctx), ulist::kPathUnits);
  static const char16_t* const kLiteral[4] = {u"wdmFreeSizeWidth", u"wdmFreeSizeLength", u"wdmFreeSizeTray",
                                              u"wdmFreeSizeOrient"};
  static const INT kDefault[4] = {9921, 14031, 4, 1};
  for (int slot = 0; slot < kCustomSizeSlots; ++slot) {
    CustomSizeSlot* row = UlistGetCacheSlot(ctx, slot);
    WCHAR section[ulist::kSectionUnits];
    SectionOf(ctx, slot, section);
    INT value[4];
    for (int k = 0; k < 4; ++k) {
      const WCHAR* key = ItemGetName(ctx, WORD(kFreeSizeName + 1 + k));
      if (!key || !key[0]) key = kLiteral[k];
      value[k] = path[0] ? static_cast<INT>(ProfGetInt(section, key, kDefault[k], path)) : kDefault[k];
    }
    row->width = value[0];
    row->length = value[1];
    row->tray = static_cast<int16_t>(value[2]);
    row->orientation = static_cast<int16_t>(value[3]);
    LoadName(ctx, UINT(kStringFirstSlot + slot), 0, row->name, kNameBytes);
    std::memcpy(row->userName, row->name, kNameBytes);
    // The substitution reads the user name and size stored above.
    LoadName(ctx, UINT(kStringFirstSlot + slot), 1, row->sizeName, kNameBytes);
  }
  return 1;
}

int UlistItemsToCache(DrvContext* ctx, int slot) {
  DmNoteStep("UlistItemsToCache");
  return ItemsToCache(ctx, slot, kFreeSizeName, true);
}
int UlistSourceItemsToCache(DrvContext* ctx, int slot) {
  DmNoteStep("UlistSourceItemsToCache");
  return ItemsToCache(ctx, slot, kSrcFreeSizeName, true);
}
int GrUlistItemsToCache(DrvContext* ctx, int slot) { return ItemsToCache(ctx, slot, kFreeSizeName, false); }
int GrUlistSourceItemsToCache(DrvContext* ctx, int slot) { return ItemsToCache(ctx, slot, kSrcFreeSizeName, false); }

int UlistCacheToItems(DrvContext* ctx, int slot) {
  DmNoteStep("UlistCacheToItems");
  return CacheToEntry(ctx, slot, kFreeSizeName);
}
int UlistCacheToSourceItems(DrvContext* ctx, int slot) {
  DmNoteStep("UlistCacheToSourceItems");
  return CacheToEntry(ctx, slot, kSrcFreeSizeName);
}

int UlistCacheCurrentCustomPaper(DrvContext* ctx, int form, int slot) {
  DmNoteStep("UlistCacheCurrentCustomPaper");
  CustomSizeSlot* row = UlistGetCacheSlot(ctx, slot);
  if (!row || (form != 256 && form != 448)) return 0;
  const WORD first = form == 256 ? kPaperFreeSizeWidth : kPrintFreeSizeWidth;
  row->width = static_cast<int32_t>(ItemGet(ctx, first, nullptr));
  row->length = static_cast<int32_t>(ItemGet(ctx, WORD(first + 1), nullptr));
  row->tray = static_cast<int16_t>(ItemGetRaw(ctx, WORD(first + 2), nullptr));
  row->orientation = static_cast<int16_t>(ItemGetRaw(ctx, WORD(first + 3), nullptr));
  // At most 31 characters of the substituted text.
  WCHAR text[32];
  ResLoadString(ctx, form == 256 ? kStringCustomPaper : kStringCustomPrint, text, 32, 1);
  SysWideToAnsi(row->name, text, kNameBytes);
  return 1;
}

int UlistGetCachedSlotSize(DrvContext* ctx, int slot, DWORD* width, DWORD* length) {
  if (width) *width = 0;
  if (length) *length = 0;
  const CustomSizeSlot* row = UlistGetCacheSlot(ctx, slot);
  if (!row || !width || !length) return 0;
  *width = static_cast<DWORD>(row->width);
  *length = static_cast<DWORD>(row->length);
  return 1;
}

int UlistIsCustomSizeForm(int form) { return form >= 384 && form <= 393 ? 1 : 0; }

int UlistSlotToForm(int slot, int count, DrvContext*) {
  if (slot > count) return 0;
  for (int i = 0; i < count && i < kCustomFormSlots; ++i)
    if (kFormMap[i].slot == slot) return kFormMap[i].form;
  return 0;
}

int UlistFormToSlot(int form, DrvContext*) {
  DmNoteStep("UlistFormToSlot");
  for (int i = 0; i < kCustomFormSlots; ++i)
    if (kFormMap[i].form == form) return kFormMap[i].slot;
  return 0;
}

int UlistIsCustomPaperInch(DrvContext* ctx) {
  return ctx && ItemGetRaw(ctx, kDmPaperSize, nullptr) == 256 && !ItemIsMetricUnit(ctx) ? 1 : 0;
}
int UlistIsCustomPaperMm(DrvContext* ctx) {
  return ctx && ItemGetRaw(ctx, kDmPaperSize, nullptr) == 256 && ItemIsMetricUnit(ctx) ? 1 : 0;
}

int UlistGetCustomSlot(DrvContext* ctx, int slot, DWORD* width, DWORD* length, int32_t* tray) {
  const CustomSizeSlot* row = UlistGetCacheSlot(ctx, slot);
  if (!row || !width || !length || !tray) return 0;
  *width = static_cast<DWORD>(row->width);
  *length = static_cast<DWORD>(row->length);
  *tray = row->tray;
  return 1;
}
