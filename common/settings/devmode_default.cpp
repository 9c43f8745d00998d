// Creation of a context's DEVMODE buffer and its reset to the model defaults.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "features/fm_presets.h"
#include "model/model_defaults.h"
#include "features/res_libraries.h"
#include "model/model_image.h"
#include "settings/exclusion_builds.h"
#include "settings/ansi_text.h"
#include "settings/kept_rows.h"
#include "settings/ctx_defaults.h"
#include "settings/ctx_services.h"
#include "settings/devmode_convert.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/languages.h"
#include "settings/sys_env.h"
#include "settings/validation.h"
#include "storage/devmode_storage.h"
#include "storage/library_storage.h"

namespace {

// Items the reset treats apart.
constexpr WORD kItemPresetNo = 37;
constexpr WORD kPresetValueBase = 119;  // value identifier of preset 0
constexpr WORD kItemFontTableNum = 10004;
constexpr WORD kItemOptionFontLast = 10009;  // 10004-10009: the font tables and their counts
constexpr WORD kItemHFFontName = 115;
constexpr WORD kItemCopyProtectFontName = 525;
constexpr WORD kItemLanguageId = 169;
constexpr WORD kItemDspLanguageId = 170;
constexpr WORD kItemCharSet = 686;
constexpr WORD kItemDriverVersion = 1292;  // wdmDriverVersion
constexpr WORD kItemUiModeChange = 36;
constexpr WORD kItemLogCodeUse = 10002;
constexpr int kCompanionJobBinder = 2;
constexpr int kCompanionPreview = 8;
constexpr int kAuthBothCharsets = 3;

void put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void put32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

const ModelRecord* modelOf(DrvContext* ctx) { return ctx && ctx->model ? ctx->model : MdlStaticRecord(); }

void setText(DrvContext* ctx, WORD id, const WCHAR* text) {
  if (ContextItem* item = ItemFind(ctx, id)) ItemSetText(ctx, item, text ? text : u"");
}

// A text of the model record into a zero-filled 16-byte ANSI field.
void putHeaderText(BYTE* field, const WCHAR* text) {
  char ansi[kDmHeaderTextBytes];
  std::memset(ansi, 0, sizeof ansi);
  if (text) SysWideToAnsi(ansi, text, static_cast<int>(sizeof ansi));
  std::memcpy(field, ansi, sizeof ansi);
}

// The queue's DEVMODE as the spooler hands it out: the record and the bytes
// of the spooler's block from it on (it cannot be read past them). `block`
// receives what the caller frees; NULL when the queue has none.
const DEVMODEW* queueDevmode(DrvContext* ctx, void** block, size_t* bytes) {
  *block = nullptr;
  *bytes = 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(ctx->printer, 2));
  if (!info) return nullptr;
  *block = info;
  const BYTE* start = reinterpret_cast<const BYTE*>(info);
  const BYTE* dm = reinterpret_cast<const BYTE*>(info->pDevMode);
  size_t held = GlobalSize(info);
  if (!dm || dm < start || size_t(dm - start) >= held) return nullptr;
  *bytes = held - size_t(dm - start);
  return info->pDevMode;
}

// Overlay of the create: a queue DEVMODE whose sizes and driver version are
// the buffer's and whose private part passes the full check replaces the
// defaulted 1,236 bytes.
void overlayQueueDevmode(DrvContext* ctx) {
  void* block;
  size_t bytes;
  const DEVMODEW* q = queueDevmode(ctx, &block, &bytes);
  const auto* own = reinterpret_cast<const DEVMODEW*>(ctx->devmode->bytes);
  if (q && bytes >= kDmDevmodeSize && q->dmSize != 0 && q->dmDriverExtra != 0 && q->dmDriverVersion != 0 &&
      q->dmSize == own->dmSize && q->dmDriverExtra == own->dmDriverExtra &&
      q->dmDriverVersion == own->dmDriverVersion && q->dmSize + size_t(q->dmDriverExtra) == kDmDevmodeSize &&
      DmCheckPrivateFull(q)) {
    std::memcpy(ctx->devmode->bytes, q, kDmDevmodeSize);
    // The queue's record may carry any bases; items are found through ours.
    DmRewriteSectionBases(reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes));
  }
  SysFreeBlock(block);
}


// ---- The model's defaults, once per image ------------------------------------
// Setting every item from the model is the costly part of a new context's
// defaults, and its result is fixed by the image, the library's build and the
// state the context brings in. It is kept, with that state as its key, and
// copied into the next context that brings the same; anything the key does
// not pin (the texts of the resource library) is checked again on every use.

bool isTextItem(const ContextItem* item) {
  unsigned type = ItemType(item);
  return type >= 7 && type <= 15 && type != 9 && type != 12;
}

// The strings a text default may load: the items' own and the unit names
// a custom size's text takes.
constexpr UINT kUnitStrings[] = {153, 154};

struct DefaultsEntry {
  // Key.
  uint64_t generation = 0;
  int builds = 0;
  std::vector<BYTE> model;
  std::vector<BYTE> rowsIn;
  std::vector<BYTE> devmodeIn;
  int32_t dirtyIn = 0;
  DWORD changeFlagsIn = 0;
  std::vector<BYTE> judgesIn;
  bool hadLibrary = false;
  // The language library the walk opened, and the language item's value
  // when it did (the library's file name carries that language's code).
  bool triedLibrary = false;
  bool openedLibrary = false;
  uint64_t languageAtOpen = 0;
  std::vector<std::pair<UINT, std::u16string>> strings;  // id, text (empty: none)
  // Result.
  std::vector<BYTE> rowsOut;
  std::vector<std::pair<uint32_t, uint32_t>> rowsChanged;  // runs (first, count) where rowsOut differs from rowsIn
  std::vector<BYTE> devmodeOut;
  int32_t dirtyOut = 0;
  DWORD changeFlagsOut = 0;
  std::vector<BYTE> judgesOut;
  std::vector<WCHAR> scratchOut;
};

constexpr size_t kDefaultsEntries = 8;
std::mutex g_defaultsLock;
DefaultsEntry g_defaults[kDefaultsEntries];
size_t g_defaultsNext = 0;
bool g_defaultsOn = true;
long g_defaultsHits = 0;

// The text of string `id`, without the substitutions a text default may
// make of it (they follow from the items, which the key holds).
int loadText(HMODULE library, UINT id, WCHAR (&buffer)[kScratchUnits]) {
  buffer[0] = 0;
  int n = library ? LoadStringW(library, id, buffer, static_cast<int>(kScratchUnits)) : 0;
  return n > 0 ? n : 0;
}
std::u16string loadedText(HMODULE library, UINT id) {
  WCHAR buffer[kScratchUnits];
  return std::u16string(buffer, static_cast<size_t>(loadText(library, id, buffer)));
}

// The lockable settings the exclusion library's reset leaves alone while
// their administrator lock bit is set, with that bit.
struct LockedDefault {
  WORD setting;
  WORD lockBit;
};
constexpr LockedDefault kLockedDefaults[] = {
    {13, 10419},     // dmDefaultSource: rdmLock000InfoBitTray
    {54, 10420},     // rdmMediaType: rdmLock000InfoBitMedia
    {91, 10421},     // rdmNUPPOSTKind: rdmLock000InfoBitNupKind
    {58, 10423},     // rdmFuncSelectDuplex: rdmLock000InfoBitDuplex
    {689, 10424},    // rdmLockPrnMethod: rdmLock000InfoBitPrintType
    {10434, 10425},  // rdmLockDstResolutionBoth: rdmLock000InfoBitResolution
    {15, 10426},     // dmColor: rdmLock001InfoBitColor
    {67, 10427},     // rdmFuncSelectMargin: rdmLock001InfoBitHeaderFooter
};
constexpr WORD kSwitchLocks = 2;

// The settings a reset keeps, read once before the walk: the walk resets
// the lock bits themselves (10419-10427) on its way, before it reaches
// rdmLockDstResolutionBoth (10434), so a bit read during the walk would no
// longer protect it.
struct KeptSettings {
  WORD ids[std::size(kLockedDefaults)] = {};
  size_t count = 0;
  bool has(WORD id) const { return std::find(ids, ids + count, id) != ids + count; }
};

KeptSettings lockedSettings(DrvContext* ctx, int builds) {
  KeptSettings kept;
  if (builds != kSettingsBuildExclude || !TblIsSwitchOn(ctx, kSwitchLocks, nullptr)) return kept;
  for (const LockedDefault& row : kLockedDefaults)
    if (ItemGetRaw(ctx, row.lockBit, nullptr) != 0) kept.ids[kept.count++] = row.setting;
  return kept;
}

void walkItems(DrvContext* ctx, DefaultsEntry* record, int* opens, const KeptSettings& kept) {
  auto* items = static_cast<ContextItem*>(ctx->items->rows);
  for (WORD i = 0; i < ctx->items->count; ++i) {
    WORD id = static_cast<WORD>(items[i].id);
    if (id >= kItemFontTableNum && id <= kItemOptionFontLast) continue;
    if (kept.count && kept.has(id)) continue;
    if (id == kItemInstOptionFont) {
      // The slot holds a table, never a number from the model.
      ItemSetRaw(ctx, id, 0);
      continue;
    }
    DWORD def = MdlGetDefaultValue(id, ctx);
    if (id == kItemPresetNo) {
      // Presets are numbered from value identifier 119; a model without a
      // preset default (below 119) means preset 0, not a negative number.
      FmPresetSetNumber(ctx, def >= kPresetValueBase && def < kPresetValueBase + kFmPresetEntries
                                 ? static_cast<int>(def - kPresetValueBase)
                                 : 0);
      continue;
    }
    if (record && ctx->work && isTextItem(&items[i])) {
      if (!ctx->langLibrary) {
        // Each try names the library by the language item of its moment.
        uint64_t language = ItemGetRaw(ctx, kItemLanguageId, nullptr);
        if (*opens > 0 && language != record->languageAtOpen) *opens = -1000000;
        if (*opens >= 0) ++*opens;
        record->languageAtOpen = language;
      }
      record->strings.emplace_back(static_cast<UINT>(def), std::u16string());
    }
    ItemSetFromStringId(ctx, id, def);
  }
}

// The kept value information of every row equals the other kept form's.
bool sameInfos(const std::vector<BYTE>& a, const std::vector<BYTE>& b, size_t n) {
  const size_t at = n * sizeof(ContextItem);
  return a.size() == b.size() && std::memcmp(a.data() + at, b.data() + at, n * sizeof(ItemValueInfo)) == 0;
}

// The rows the walk changed, as runs of neighbouring rows (first, count):
// those whose kept form after it differs from the one before it (the value
// information is the same, see sameInfos).
std::vector<std::pair<uint32_t, uint32_t>> changedRuns(const std::vector<BYTE>& in, const std::vector<BYTE>& out,
                                                       size_t n) {
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  for (size_t i = 0; i < n; ++i) {
    if (!std::memcmp(in.data() + i * sizeof(ContextItem), out.data() + i * sizeof(ContextItem), sizeof(ContextItem)))
      continue;
    if (!runs.empty() && runs.back().first + runs.back().second == i)
      ++runs.back().second;
    else
      runs.emplace_back(static_cast<uint32_t>(i), 1u);
  }
  return runs;
}

// Puts the kept rows back, each row keeping its own value-information
// address. The context's rows equal the key's (CtxSameKeptRows said so), so only
// the rows the walk changed are written, a run at a time.
void restoreRows(DrvContext* ctx, const std::vector<BYTE>& from, const std::vector<std::pair<uint32_t, uint32_t>>& runs) {
  auto* rows = static_cast<ContextItem*>(ctx->items->rows);
  ItemValueInfo* own[64];
  for (const auto& [first, count] : runs) {
    for (uint32_t done = 0; done < count;) {
      const uint32_t take = std::min<uint32_t>(count - done, std::size(own));
      ContextItem* at = rows + first + done;
      for (uint32_t k = 0; k < take; ++k) own[k] = at[k].valueInfo;
      std::memcpy(at, from.data() + size_t(first + done) * sizeof(ContextItem), take * sizeof(ContextItem));
      for (uint32_t k = 0; k < take; ++k) at[k].valueInfo = own[k];
      done += take;
    }
  }
}

bool keyMatches(const DefaultsEntry& e, DrvContext* ctx, uint64_t generation, int builds) {
  const WorkRecord* w = ctx->work;
  return e.generation == generation && e.builds == builds && (ctx->langLibrary != nullptr) == e.hadLibrary &&
         e.dirtyIn == w->dirty && e.changeFlagsIn == w->changeFlags &&
         CtxSameBytes(e.model, ctx->model, 1) && CtxSameBytes(e.devmodeIn, ctx->devmode, 1) &&
         CtxSameKeptRows(e.rowsIn, ctx) &&
         CtxSameBytes(e.judgesIn, w->judgeCache, std::size(w->judgeCache));
}

// Opens the language library as the walk did and checks that it still holds
// the texts the entry was built from.
bool textsStillHold(const DefaultsEntry& e, DrvContext* ctx) {
  if (e.triedLibrary) {
    ContextItem* language = ItemFind(ctx, kItemLanguageId);
    uint64_t saved = ItemReadValue(ctx, language);
    ItemWriteValueQuiet(ctx, language, e.languageAtOpen);
    ResLoadLanguageDll(ctx);
    ItemWriteValueQuiet(ctx, language, saved);
    if ((ctx->langLibrary != nullptr) != e.openedLibrary) return false;
  }
  WCHAR buffer[kScratchUnits];
  for (const auto& s : e.strings) {
    size_t n = static_cast<size_t>(loadText(ctx->langLibrary, s.first, buffer));
    if (n != s.second.size() || std::memcmp(buffer, s.second.data(), 2 * n) != 0) return false;
  }
  return true;
}

// The walk of every item to its model default, through the cache. The
// cache key holds the builds and the incoming DEVMODE (lock bits and kept
// values included), so no entry is shared between the libraries' builds.
void resetItemsFromModel(DrvContext* ctx, int builds) {
  const KeptSettings kept = lockedSettings(ctx, builds);
  const uint64_t generation = g_defaultsOn ? MdlImageGeneration(ctx->image) : 0;
  if (generation == 0 || !ctx->work || !ctx->model || !ctx->items->rows) {
    walkItems(ctx, nullptr, nullptr, kept);
    return;
  }
  WorkRecord* w = ctx->work;
  {
    std::lock_guard<std::mutex> guard(g_defaultsLock);
    for (const DefaultsEntry& e : g_defaults) {
      if (!keyMatches(e, ctx, generation, builds) || !textsStillHold(e, ctx)) continue;
      std::memcpy(ctx->devmode, e.devmodeOut.data(), e.devmodeOut.size());
      restoreRows(ctx, e.rowsOut, e.rowsChanged);
      w->dirty = e.dirtyOut;
      w->changeFlags = e.changeFlagsOut;
      std::memcpy(w->judgeCache, e.judgesOut.data(), e.judgesOut.size());
      std::memcpy(w->scratch, e.scratchOut.data(), e.scratchOut.size() * sizeof(WCHAR));
      // The table slot's release is the context's own business.
      ItemSetRaw(ctx, kItemInstOptionFont, 0);
      ++g_defaultsHits;
      return;
    }
  }

  DefaultsEntry e;
  e.generation = generation;
  e.builds = builds;
  e.model = CtxBytesOf(ctx->model, 1);
  e.rowsIn = CtxKeptRows(ctx);
  e.devmodeIn = CtxBytesOf(ctx->devmode, 1);
  e.dirtyIn = w->dirty;
  e.changeFlagsIn = w->changeFlags;
  e.judgesIn = CtxBytesOf(w->judgeCache, std::size(w->judgeCache));
  e.hadLibrary = ctx->langLibrary != nullptr;
  int opens = 0;
  walkItems(ctx, &e, &opens, kept);
  e.triedLibrary = opens > 0;
  e.openedLibrary = !e.hadLibrary && ctx->langLibrary;
  // One try reproduces the walk's: it opened the library at its first try,
  // or failed at every try under the same name. Any other walk is not kept.
  if (opens < 0 || (e.openedLibrary && opens != 1)) return;
  if (!e.strings.empty())
    for (UINT id : kUnitStrings) e.strings.emplace_back(id, std::u16string());
  for (auto& s : e.strings) s.second = loadedText(ctx->langLibrary, s.first);
  e.rowsOut = CtxKeptRows(ctx);
  // The walk reads the value lists, never moves them.
  if (!sameInfos(e.rowsIn, e.rowsOut, ctx->items->count)) return;
  e.rowsChanged = changedRuns(e.rowsIn, e.rowsOut, ctx->items->count);
  e.devmodeOut = CtxBytesOf(ctx->devmode, 1);
  e.dirtyOut = w->dirty;
  e.changeFlagsOut = w->changeFlags;
  e.judgesOut = CtxBytesOf(w->judgeCache, std::size(w->judgeCache));
  e.scratchOut.assign(w->scratch, w->scratch + kScratchUnits);
  std::lock_guard<std::mutex> guard(g_defaultsLock);
  g_defaults[g_defaultsNext] = std::move(e);
  g_defaultsNext = (g_defaultsNext + 1) % kDefaultsEntries;
}

}  // namespace

void DmSetDefaultsCache(int on) {
  std::lock_guard<std::mutex> guard(g_defaultsLock);
  g_defaultsOn = on != 0;
  for (DefaultsEntry& e : g_defaults) e = DefaultsEntry();
}

long DmDefaultsCacheHits(void) {
  std::lock_guard<std::mutex> guard(g_defaultsLock);
  return g_defaultsHits;
}

namespace {
}  // namespace

void DmRewriteSectionBases(DEVMODEW* record) {
  if (!record) return;
  BYTE* b = reinterpret_cast<BYTE*>(record);
  put16(b + kDmSectionBaseAt[1], 0);
  put16(b + kDmSectionBaseAt[2], static_cast<WORD>(kDmSection2Base));
  put16(b + kDmSectionBaseAt[3], static_cast<WORD>(kDmSection3Base));
}

void DmWritePrivateHeader(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return;
  const ModelRecord* m = modelOf(ctx);
  BYTE* b = ctx->devmode->bytes;
  std::memcpy(b + kDmSignatureAt, "ZELT", 4);
  put32(b + kDmJobBinderAt, 0);
  put32(b + kDmPrivateTagAt, static_cast<DWORD>(MdlNumber(m, kMdlPrivateTag)));
  put32(b + kDmPrivateSizeAt, static_cast<DWORD>(kDmPrivateSize));
  put32(b + kDmPrivateVersionAt, static_cast<DWORD>(MdlNumber(m, kMdlPrivateVersion)));
  DmRewriteSectionBases(reinterpret_cast<DEVMODEW*>(b));
}

namespace {

// The identity header; `quickTag` writes the quick-settings tag and version
// (the common features on), else an empty tag and version 0.
void writeHeaderTexts(DrvContext* ctx, bool quickTag) {
  if (!ctx || !ctx->devmode) return;
  const ModelRecord* m = modelOf(ctx);
  BYTE* b = ctx->devmode->bytes;
  putHeaderText(b + kDmIniFileNameAt, MdlText(m, kMdlIniName));
  putHeaderText(b + kDmVersionText1At, MdlText(m, kMdlVersionText1));
  putHeaderText(b + kDmVersionText2At, MdlText(m, kMdlVersionText2));
  std::memset(b + kDmRcomMarkAt, 0, 8);
  if (quickTag) {
    std::memcpy(b + kDmRcomMarkAt, "DEDAREZ", 8);
    b[kDmRcomVersionAt] = kDmRcomVersion;
  } else {
    b[kDmRcomVersionAt] = 0;
  }
  std::memset(b + kDmQuickSettingsAt, 0, 2 * kDmQuickBlockBytes);
}

}  // namespace

void DmWriteHeaderTexts(DrvContext* ctx) {
  if (SettingsBuilds() == kSettingsBuildExclude) {
    ExcFillDevmodeIdentity(ctx);
    return;
  }
  writeHeaderTexts(ctx, TblCommonFeaturesOn() != 0);
}

void ExcFillDevmodeIdentity(DrvContext* ctx) { writeHeaderTexts(ctx, false); }

uint64_t ItemResetToModelDefault(DrvContext* ctx, WORD id) {
  ContextItem* item = ItemFind(ctx, id);
  if (!item) return 0;
  return ItemSetMappedValue(ctx, item, MdlGetDefaultValue(id, ctx));
}

namespace {

void resetItems(DrvContext* ctx, int builds) {
  if (!ctx || !ctx->devmode || !ctx->items) return;
  DmWritePrivateHeader(ctx);

  resetItemsFromModel(ctx, builds);

  // The exclusion library has no driver help file to read: the language
  // comes from the queue's recorded help file name.
  int language = builds == kSettingsBuildExclude ? TblLangNumberFromHelpFileName(ctx) : TblLangNumberFromDriverHelp(ctx);
  ItemSetRaw(ctx, kItemLanguageId, static_cast<uint64_t>(language));
  ItemSetRaw(ctx, kItemDspLanguageId, static_cast<uint64_t>(language));
  WCHAR face[64] = {};
  CtxDefaultFontName(ctx, face);
  face[63] = 0;
  setText(ctx, kItemHFFontName, face);
  setText(ctx, kItemCopyProtectFontName, face);
  ItemSetAuthCharsets(ctx, kAuthBothCharsets);
  ItemLoadDriverId(ctx);
  ItemSetCharsetFromCodePage(ctx, kItemCharSet);
}

// `companions` reads the installed companion components from the registry;
// the exclusion library sets both flags to 0 (a later merge reads them).
void resetFlagBytes(DrvContext* ctx, bool companions) {
  if (!ctx || !ctx->devmode) return;
  CtxSetCallSrc(ctx, 1);
  CtxSetOSKind(ctx, SysIsNt5OrLater() ? 2 : 1);
  CtxSetTSE(ctx, SysIsTerminalServerCached(ctx->printer));
  CtxSetAdmin(ctx, SysIsAdmin(ctx));
  CtxSetBatchInst(ctx, 1);
  CtxSetPrintLog(ctx, 0);
  CtxSetBiDirect(ctx, 0);
  CtxSetNoPermission(ctx, 0);
  CtxSetPresentUIMode(ctx, ItemGetRaw(ctx, kItemUiModeChange, nullptr) != 0);
  CtxSetBidiSupport(ctx, SysIsBidiEnabled(ctx));
  CtxSetServerClientMode(ctx, SysIsPrinterConnection(ctx));
  CtxSetUserCodeFIX(ctx, ItemGetRaw(ctx, kItemLogCodeUse, nullptr) != 0);
  CtxSetUserCodeGet(ctx, 0);
  CtxSetJBInstalled(ctx, companions ? PdataIsCompanionInstalled(kCompanionJobBinder, ctx) : 0);
  CtxSetPLInstalled(ctx, companions ? PdataIsCompanionInstalled(kCompanionPreview, ctx) : 0);
  CtxSetPropertyType(ctx, 0);
  CtxSetUserCodeDLL(ctx, 0);
}

}  // namespace

void DmResetItemsToDefaults(DrvContext* ctx) { resetItems(ctx, SettingsBuilds()); }

void ExcResetItemsToDefaults(DrvContext* ctx) { resetItems(ctx, kSettingsBuildExclude); }

void DmResetFlagBytes(DrvContext* ctx) { resetFlagBytes(ctx, SettingsBuilds() != kSettingsBuildExclude); }

void ExcResetDevmodeDefaults(DrvContext* ctx) { resetFlagBytes(ctx, false); }

void DmSetEnvironmentFlags(DrvContext* ctx) { DmResetFlagBytes(ctx); }

void DmResetToDefaults(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return;
  DmResetItemsToDefaults(ctx);
  setText(ctx, kItemDriverVersion, MdlText(modelOf(ctx), kMdlFileVersion));
  DmSetPublicDefaults(1, ctx);
  auto* record = reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes);
  ItemApplyFallbackRules(record, ctx, 1);
  DmApplyItemsToPublicBase(record, ctx, 1);
  DmWriteHeaderTexts(ctx);
  DmResetFlagBytes(ctx);
  int language = TblLangNumberFromHelpFileName(ctx);
  ItemSetRaw(ctx, kItemLanguageId, static_cast<uint64_t>(language));
  ItemSetRaw(ctx, kItemDspLanguageId, static_cast<uint64_t>(language));
}

namespace {

DevmodeBuffer* createDefaultRecord(DrvContext* ctx, WORD mode, bool graphics) {
  if (!ctx) return nullptr;
  auto* dm = static_cast<DevmodeBuffer*>(SysAllocZero(sizeof(DevmodeBuffer)));
  if (!dm) return nullptr;
  // The item store works on the context's buffer: lend it the new block for
  // the duration and give the old pointer back at the end.
  DevmodeBuffer* previous = ctx->devmode;
  ctx->devmode = dm;
  auto* record = reinterpret_cast<DEVMODEW*>(dm->bytes);

  if (PdataAdoptPrinterDevmode(ctx) && mode != 3) {
    DmRewriteSectionBases(record);
    if (ctx->items && !graphics) {
      auto* items = static_cast<ContextItem*>(ctx->items->rows);
      for (WORD i = 0; i < ctx->items->count; ++i) {
        if (ItemSection(&items[i]) != 3) continue;
        WORD id = static_cast<WORD>(items[i].id);
        ItemSetFromStringId(ctx, id, MdlGetDefaultValue(id, ctx));
      }
    }
    if (!graphics) setText(ctx, kItemDriverVersion, MdlText(modelOf(ctx), kMdlFileVersion));
    if (mode == 1) DmApplyItemsToPublicBase(record, ctx, 1);
  } else {
    // A take that failed its check left the queue's bytes behind; the reset
    // starts from a clean record so none of them survives between items.
    std::memset(dm->bytes, 0, kDmDevmodeSize);
    DmResetToDefaults(ctx);
    overlayQueueDevmode(ctx);
  }

  ctx->devmode = previous;
  return dm;
}

}  // namespace

DevmodeBuffer* DmCreateDefaultRecord(DrvContext* ctx, WORD mode) { return createDefaultRecord(ctx, mode, false); }

DevmodeBuffer* GrDmCreateDefaultRecord(DrvContext* ctx, WORD mode) { return createDefaultRecord(ctx, mode, true); }
