// The settings lock module's command and event hooks, which every library
// links (the libraries without dialogs pass on only 312, 328, 10000-11993
// and events 59 and 60): the locked values recorded and restored, and the
// locks pushed into the preset, quality, watermark and exported files.
#include "features/fm_lock.h"

#include <cstring>

#include "features/fm_codes.h"
#include "features/fm_events.h"
#include "features/fm_hooks.h"
#include "features/fm_presets.h"
#include "model/caps_resolutions.h"
#include "settings/ansi_text.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/lookup_tables.h"
#include "settings/public_model.h"
#include "setup/setup_scenario.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/file_ops.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "storage/storage_classes.h"
#include "storage/user_section_swap.h"
#include "zplat/wstr.h"

namespace {

enum : WORD {
  kItemDefaultSource = 13,
  kItemColor = 15,
  kItemMediaType = 54,
  kItemNupPostKind = 91,
  kItemResolutionW = 38,
  kItemResolutionH = 39,
  kItemHFString = 114,
  kItemHFFontName = 115,
  kItemWmId = 118,
  kItemResolutionBoth = 152,
  kItemPrnMethod = 209,
  kItemLockPrnMethod = 689,
  kItemPresetName = 945,
  kItemPresetComment = 946,
  kItemLocked001 = 1233,  // wdmLock001Info .. wdmLock008Info
  kItemLockResolutionBoth = 10434,
  kBitTray = 10419,
  kBitMedia = 10420,
  kBitNup = 10421,
  kBitDuplex = 10423,
  kBitPrintType = 10424,
  kBitResolution = 10425,
  kBitColor = 10426,
  kBitHeaderFooter = 10427,
};

// clang-format off
const FmLockSetting kSettings[] = {
    {13, kBitTray, false},                                    // dmDefaultSource
    {54, kBitMedia, false},                                   // rdmMediaType
    {56, kBitNup, false}, {91, kBitNup, false}, {92, kBitNup, false},
    {58, kBitDuplex, false}, {94, kBitDuplex, false},
    {209, kBitPrintType, false},                              // rdmPrnMethod
    {15, kBitColor, false},                                   // dmColor
    {67, kBitHeaderFooter, false}, {100, kBitHeaderFooter, false}, {108, kBitHeaderFooter, false},
    {109, kBitHeaderFooter, false}, {101, kBitHeaderFooter, false}, {111, kBitHeaderFooter, false},
    {102, kBitHeaderFooter, false}, {112, kBitHeaderFooter, false}, {113, kBitHeaderFooter, false},
    {114, kBitHeaderFooter, true}, {1008, kBitHeaderFooter, false}, {115, kBitHeaderFooter, true},
    {116, kBitHeaderFooter, false},
};
// clang-format on
constexpr size_t kSettingCount = sizeof(kSettings) / sizeof(kSettings[0]);
static_assert(kSettingCount == 22);
const WORD kResolutionSettings[] = {kItemResolutionBoth, kItemResolutionW, kItemResolutionH};

// Every key, value and path of the propagation: 259 characters and a
// terminator. A longer value is read cut, as every other reader reads it.
constexpr DWORD kUnits = 260;
constexpr size_t kKeyUnits = 64;
// A default no profile value holds, so a missing key is told from an empty
// one.
constexpr WCHAR kAbsent[] = u"\x01\x02<absent>";

bool Locked(DrvContext* ctx, WORD bit) { return ItemGetRaw(ctx, bit, nullptr) != 0; }

bool SameText(const WCHAR* a, const WCHAR* b) {
  size_t i = 0;
  while (a[i] && a[i] == b[i]) ++i;
  return a[i] == b[i];
}

// The key a setting is stored under in a settings file, and the same with "Lock"; false
// for a setting without one.
bool KeysOf(DrvContext* ctx, WORD id, WCHAR* key, WCHAR* lockKey) {
  // A settings file keys its settings by their names.
  const WCHAR* name = ItemGetName(ctx, id);
  if (!name || !name[0]) return false;
  size_t n = 0;
  while (name[n] && n + 5 < kKeyUnits) key[n] = name[n], ++n;
  if (name[n]) return false;
  key[n] = 0;
  std::memcpy(lockKey, key, n * sizeof(WCHAR));
  std::memcpy(lockKey + n, u"Lock", 5 * sizeof(WCHAR));
  return true;
}

// The setting's current value as the files hold it: a number as signed or
// unsigned decimal by its type, a bit as 0 or 1, a text as itself.
void CurrentText(DrvContext* ctx, WORD id, WCHAR* out) {
  out[0] = 0;
  ContextItem* item = ItemFind(ctx, id);
  if (!item) return;
  const unsigned type = ItemType(item);
  if (ItemIsTextType(type)) {
    ItemGetTextN(ctx, item, out, kUnits);
    return;
  }
  const uint64_t raw = ItemReadValue(ctx, item);
  const bool isUnsigned = type == 4 || type == 5 || type == 6;
  const int64_t value = ItemIsBitType(type) ? (raw ? 1 : 0)
                        : isUnsigned        ? static_cast<int64_t>(static_cast<uint32_t>(raw))
                                            : static_cast<int64_t>(static_cast<int32_t>(raw));
  zplat::wstr::decimal(value, out);
}

// One file of a list, checked once per event.
struct ListedFile {
  WCHAR path[kUnits];
};

// The list's files that the propagation may change: listed with a usable
// path, existing, and carrying this printer's header in `section`.
//   formatKey  UlistFormatPresetKey or UlistFormatQualityKey
int CollectFiles(DrvContext* ctx, int count, WCHAR* (*formatKey)(WCHAR*, int, int), ListedFile* files,
                 int capacity) {
  const WCHAR* section = UlistGetPrinterSection(ctx);
  int n = 0;
  for (int i = 0; i < count && n < capacity; ++i) {
    WCHAR key[40];
    formatKey(key, i, 0);
    if (!UlistReadEntryPath(ctx, key, files[n].path)) continue;
    if (!SfileExists(files[n].path) || !FmLockHeaderPasses(ctx, files[n].path, section)) continue;
    ++n;
  }
  return n;
}

// Reads `key` of the printer section; false when the key is missing.
bool Read(const WCHAR* section, const WCHAR* key, WCHAR* out, const WCHAR* file) {
  ProfGetString(section, key, kAbsent, out, kUnits, file);
  return !SameText(out, kAbsent);
}

void Write(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
  ProfWriteString(section, key, value, file);
}

// One setting of the lock groups in one preset file. Locking keeps the
// file's own value under the Lock key and writes the locked one; unlocking
// puts the kept value back (texts included) and drops the Lock key. A file
// without the setting's key is left alone either way.
void ApplyToPreset(DrvContext* ctx, const FmLockSetting& s, const WCHAR* section, const WCHAR* file,
                   const WCHAR* current, WCHAR* key, WCHAR* lockKey, WCHAR* own, WCHAR* kept) {
  const bool locked = Locked(ctx, s.lockBit);
  const bool hasKept = Read(section, lockKey, kept, file);
  if (locked) {
    if (!Read(section, key, own, file)) return;
    if (!hasKept) Write(section, lockKey, own, file);
    if (!SameText(own, current)) Write(section, key, current, file);
    return;
  }
  if (!hasKept) return;
  if (!Read(section, key, own, file) || !SameText(own, kept)) Write(section, key, kept, file);
  Write(section, lockKey, nullptr, file);
}

// The resolution's x and y dpi texts of a combined code; false without a row.
bool DpiOf(const WCHAR* code, WCHAR* x, WCHAR* y) {
  int32_t v = 0;
  bool any = false;
  for (const WCHAR* p = code; *p >= u'0' && *p <= u'9' && v < 100000; ++p) v = v * 10 + (*p - u'0'), any = true;
  const ResolutionEntry* row = any ? CapsFindResolutionEntry(v) : nullptr;
  if (!row) return false;
  zplat::wstr::decimal(row->xdpi, x);
  zplat::wstr::decimal(row->ydpi, y);
  return true;
}

// Buffers for one file pass, allocated once per event.
struct Scratch {
  WCHAR current[kUnits];
  WCHAR own[kUnits];
  WCHAR kept[kUnits];
  WCHAR extra[kUnits];
  WCHAR extraKept[kUnits];
  WCHAR x[24];
  WCHAR y[24];
  WCHAR key[kKeyUnits];
  WCHAR lockKey[kKeyUnits];
  WCHAR wKey[kKeyUnits], wLock[kKeyUnits], hKey[kKeyUnits], hLock[kKeyUnits];
};

// One resolution setting in one quality file; answers false when the
// combined setting meets a file without its key (the pass then goes on with
// width and height).
bool ApplyToQuality(DrvContext* ctx, WORD id, const WCHAR* section, const WCHAR* file, Scratch& s) {
  const bool combined = id == kItemResolutionBoth;
  const bool locked = Locked(ctx, kBitResolution);
  const bool hasOwn = Read(section, s.key, s.own, file);
  if (combined && !hasOwn) return false;
  const bool hasKept = Read(section, s.lockKey, s.kept, file);
  if (locked) {
    if (!hasOwn) return true;
    if (!hasKept) Write(section, s.lockKey, s.own, file);
    if (SameText(s.own, s.current)) return true;
    Write(section, s.key, s.current, file);
    if (!combined || !DpiOf(s.current, s.x, s.y)) return true;
    const WCHAR* keys[2][2] = {{s.wKey, s.wLock}, {s.hKey, s.hLock}};
    const WCHAR* dpi[2] = {s.x, s.y};
    for (int k = 0; k < 2; ++k) {
      if (!Read(section, keys[k][0], s.extra, file)) continue;
      if (!hasKept && !Read(section, keys[k][1], s.extraKept, file)) Write(section, keys[k][1], s.extra, file);
      if (!SameText(s.extra, dpi[k])) Write(section, keys[k][0], dpi[k], file);
    }
    return true;
  }
  if (!hasKept) return true;
  if (!hasOwn || !SameText(s.own, s.kept)) Write(section, s.key, s.kept, file);
  if (combined) {
    const WCHAR* keys[2][2] = {{s.wKey, s.wLock}, {s.hKey, s.hLock}};
    for (auto& k : keys) {
      if (!Read(section, k[1], s.extraKept, file)) continue;
      Write(section, k[0], s.extraKept, file);
      Write(section, k[1], nullptr, file);
    }
  }
  Write(section, s.lockKey, nullptr, file);
  return true;
}

// The file of index i beside an exported file: the character five places
// from the end becomes the index, the last three the extension. False for a
// path too short for the rule or an index past 'Z'.
bool SiblingOf(const WCHAR* path, int i, const WCHAR* ext, WCHAR* out) {
  if (i < 0 || i >= 36) return false;
  const size_t n = zplat::wstr::u16nlen(path, kUnits);
  if (n < 5 || n >= kUnits) return false;
  std::memcpy(out, path, (n + 1) * sizeof(WCHAR));
  out[n - 5] = i < 10 ? WCHAR(u'0' + i) : WCHAR(u'A' + (i - 10));
  out[n - 3] = ext[0];
  out[n - 2] = ext[1];
  out[n - 1] = ext[2];
  return true;
}

// Deletes the Lock keys of `ids` in the language section of an exported
// file that exists and carries this printer's header there.
void CleanExported(DrvContext* ctx, const WCHAR* file, const WORD* ids, size_t count) {
  WCHAR language[32];
  if (!ulist::LanguageSection(ctx, language) || !SfileExists(file) || !FmLockHeaderPasses(ctx, file, language))
    return;
  WCHAR key[kKeyUnits], lockKey[kKeyUnits], kept[kUnits];
  for (size_t i = 0; i < count; ++i)
    if (KeysOf(ctx, ids[i], key, lockKey) && Read(language, lockKey, kept, file))
      Write(language, lockKey, nullptr, file);
}

// The section of watermark n's locked copy: its own section and "Lock".
bool CopySection(DrvContext* ctx, int n, WCHAR* out) {
  UlistFormatWatermarkSection(out, n, nullptr, ctx);
  const size_t at = zplat::wstr::u16nlen(out, ulist::kSectionUnits);
  if (at + 5 > ulist::kSectionUnits) return false;
  std::memcpy(out + at, u"Lock", 5 * sizeof(WCHAR));
  return true;
}

}  // namespace

const FmLockSetting* FmLockSettings(size_t* count) {
  if (count) *count = kSettingCount;
  return kSettings;
}

const WORD* FmLockResolutionSettings(size_t* count) {
  if (count) *count = 3;
  return kResolutionSettings;
}

int FmLockHeaderPasses(DrvContext* ctx, const WCHAR* file, const WCHAR* section) {
  if (!ctx || !ctx->model || !file || !section) return 0;
  constexpr UINT kMissing = 0xFFFF;
  const UINT version = ProfGetInt(section, u"RstVersion", static_cast<INT>(kMissing), file);
  const UINT machine = ProfGetInt(section, u"RstMachine", static_cast<INT>(kMissing), file);
  const UINT language = ProfGetInt(section, u"RstLanguage", static_cast<INT>(kMissing), file);
  if (version == kMissing || machine == kMissing || language == kMissing) return 0;
  const DWORD current = static_cast<DWORD>(MdlNumber(ctx->model, kMdlSettingsFileVersion));
  return SfileSameMajorVersion(version, current) &&
                 machine == static_cast<UINT>(MdlNumber(ctx->model, kMdlMachineCode) & 0xFFFFFFFFu) &&
                 language == static_cast<UINT>(ItemGetRaw(ctx, 169, nullptr) & 0xFFFF)
             ? 1
             : 0;
}

// ---- Commands ----------------------------------------------------------------------

void FmLockRecordLockedValues(DrvContext* ctx) {
  // wdmLock001Info, 002, 003, 006, 007, 008 in that order.
  const struct {
    WORD target, source;
  } rows[] = {{kItemLocked001, kItemDefaultSource},     {kItemLocked001 + 1, kItemMediaType},
              {kItemLocked001 + 2, kItemNupPostKind},   {kItemLocked001 + 5, kItemPrnMethod},
              {kItemLocked001 + 6, kItemLockResolutionBoth}, {kItemLocked001 + 7, kItemColor}};
  for (const auto& r : rows) ItemSetRaw(ctx, r.target, ItemGetRaw(ctx, r.source, nullptr));
}

void FmLockUpdatePrnMethod(DrvContext* ctx) {
  const BYTE method = static_cast<BYTE>(ItemGetRaw(ctx, kItemPrnMethod, nullptr));
  if (method == 2 || method == 5 || method == 7) return;
  ItemSetRaw(ctx, kItemLockPrnMethod, method);
}

int FmLockLoadHeaderFooterFont(DrvContext* ctx) {
  if (!ctx) return 0;
  // 260 bytes of UTF-16 read into room for one unit more, so the name always
  // ends inside the buffer; then cut to the item, never inside a character.
  WCHAR wide[131] = {};
  if (!PdataReadZeroed(ctx->printer, wide, 260, u"LockHFChoiceFontDataName", nullptr)) return 0;
  wide[130] = 0;
  ContextItem* item = ItemFind(ctx, kItemHFFontName);
  if (!item) return 0;
  const size_t size = ItemSize(item);
  char ansi[262] = {};
  if (size == 0 || size > sizeof(ansi)) return 0;
  SysWideToAnsi(ansi, wide, static_cast<int>(size));
  ItemWriteValue(ctx, item, reinterpret_cast<uintptr_t>(ansi));
  return 1;
}

int FmLockRestoreItemForCommand(DrvContext* ctx, WORD code) {
  const WORD id = TblFindLockCommandItem(code);
  // The layout, environment, computed, table and lock-state settings are not
  // the administrator's default to hand out: restoring them would move the
  // record's layout or the locks themselves.
  const auto in = [id](WORD a, WORD b) { return id >= a && id <= b; };
  if (id == 0 || in(1, 5) || in(717, 934) || in(10001, 10011) || in(10386, 10434)) return 0;
  return ItemRestoreLockCommand(ctx, code);
}

int FmLockLoadWatermarkCopy(DrvContext* ctx, int n) {
  if (!ctx || !ctx->work) return 0;
  WCHAR section[ulist::kSectionUnits];
  if (!CopySection(ctx, n, section)) return 0;
  // The swap of the section name is undone inside the load, on every path.
  const int result = UlistLoadWatermarkSection(ctx, section);
  ItemSet(ctx, kItemWmId, static_cast<uint64_t>(n));
  return result;
}

void FmLockUpdateDevmode(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return;
  const DWORD biDirect = CtxGetBiDirect(ctx);
  const DWORD bidiFunc = CtxGetBidiFunc(ctx);
  PdataAdoptPrinterDevmode(ctx);
  CtxSetBiDirect(ctx, biDirect);
  CtxSetBidiFunc(ctx, bidiFunc);
  PdataLoadClasses(ctx, 1);
  CtxSetPropertyTypePrinter(ctx);
  DmMergeIncoming(ctx, nullptr, 0x408000C);
}

// ---- Events ------------------------------------------------------------------------

void FmLockSyncPresetFiles(DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  auto* files = static_cast<ListedFile*>(SysAllocZero(sizeof(ListedFile) * kUlistPresetEntries));
  auto* s = static_cast<Scratch*>(SysAllocZero(sizeof(Scratch)));
  if (files && s) {
    const int n = CollectFiles(ctx, UlistGetPresetCount(ctx), UlistFormatPresetKey, files, kUlistPresetEntries);
    const WCHAR* section = UlistGetPrinterSection(ctx);
    for (const FmLockSetting& setting : kSettings) {
      if (!KeysOf(ctx, setting.id, s->key, s->lockKey)) continue;
      CurrentText(ctx, setting.id, s->current);
      for (int i = 0; i < n; ++i)
        ApplyToPreset(ctx, setting, section, files[i].path, s->current, s->key, s->lockKey, s->own, s->kept);
    }
  }
  SysFreeBlock(s);
  SysFreeBlock(files);
}

void FmLockSyncQualityFiles(DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  auto* files = static_cast<ListedFile*>(SysAllocZero(sizeof(ListedFile) * kUlistQualityEntries));
  auto* s = static_cast<Scratch*>(SysAllocZero(sizeof(Scratch)));
  if (files && s && KeysOf(ctx, kItemResolutionW, s->wKey, s->wLock) &&
      KeysOf(ctx, kItemResolutionH, s->hKey, s->hLock)) {
    const int n = CollectFiles(ctx, UlistGetQualityCount(ctx), UlistFormatQualityKey, files, kUlistQualityEntries);
    const WCHAR* section = UlistGetPrinterSection(ctx);
    bool combined = KeysOf(ctx, kItemResolutionBoth, s->key, s->lockKey);
    if (combined) {
      CurrentText(ctx, kItemResolutionBoth, s->current);
      for (int i = 0; i < n && combined; ++i) combined = ApplyToQuality(ctx, kItemResolutionBoth, section, files[i].path, *s);
    }
    if (!combined) {
      for (WORD id : {WORD(kItemResolutionW), WORD(kItemResolutionH)}) {
        if (!KeysOf(ctx, id, s->key, s->lockKey)) continue;
        CurrentText(ctx, id, s->current);
        for (int i = 0; i < n; ++i) ApplyToQuality(ctx, id, section, files[i].path, *s);
      }
    }
  }
  SysFreeBlock(s);
  SysFreeBlock(files);
}

void FmLockSaveWatermarkCopies(DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  const int count = UlistGetWatermarkCount(ctx);
  if (count <= 0) return;
  const int depth = CtxSnapshotDepth(ctx);
  CtxPushSnapshot(ctx);
  // Without the snapshot the working settings could not be put back.
  if (CtxSnapshotDepth(ctx) != depth + 1) return;
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  WCHAR path[ulist::kPathUnits];
  ulist::CopyText(path, ini ? ini : u"", ulist::kPathUnits);
  for (int i = 0; i < count && path[0]; ++i) {
    UlistLoadWatermarkByIndex(ctx, i);
    ItemSet(ctx, kItemWmId, static_cast<uint64_t>(i));
    WCHAR section[ulist::kSectionUnits];
    // The transfer puts the printer's own section name back itself.
    if (CopySection(ctx, i, section)) ulist::TransferSection(ctx, path, section, kSfileWatermark, true);
  }
  CtxPopSnapshot(ctx, 1);
}

void FmLockDeleteWatermarkCopies(DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  const int count = UlistGetWatermarkCount(ctx);
  WCHAR path[ulist::kPathUnits];
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  ulist::CopyText(path, ini ? ini : u"", ulist::kPathUnits);
  if (!path[0] || !SfileExists(path)) return;
  for (int i = 0; i < count; ++i) {
    WCHAR section[ulist::kSectionUnits];
    if (CopySection(ctx, i, section)) ProfWriteString(section, nullptr, nullptr, path);
  }
}

void FmLockCleanExportedPresets(DrvContext* ctx, const WCHAR* path) {
  if (!ctx || !ctx->work || !path) return;
  WORD ids[kSettingCount];
  size_t count = 0;
  for (const FmLockSetting& s : kSettings)
    if (Locked(ctx, s.lockBit)) ids[count++] = s.id;
  if (count == 0) return;
  const int presets = UlistGetPresetCount(ctx);
  WCHAR file[kUnits];
  for (int i = 0; i < presets; ++i)
    if (SiblingOf(path, i, u"rsd", file)) CleanExported(ctx, file, ids, count);
}

void FmLockCleanExportedQuality(DrvContext* ctx, const WCHAR* path) {
  if (!ctx || !ctx->work || !path || !Locked(ctx, kBitResolution)) return;
  const size_t n = zplat::wstr::u16nlen(path, kUnits);
  if (n < 12 || n >= kUnits) return;
  WCHAR base[kUnits];
  std::memcpy(base, path, (n + 1) * sizeof(WCHAR));
  // The quality files carry the set code after the presets' one.
  SetupIncrementBase36(base + n - 11);
  const int qualities = UlistGetQualityCount(ctx);
  WCHAR file[kUnits];
  for (int i = 0; i < qualities; ++i)
    if (SiblingOf(base, i, u"rsq", file)) CleanExported(ctx, file, kResolutionSettings, 3);
}

void FmLockLoadPresetName(DrvContext* ctx) {
  if (!ctx) return;
  ContextItem* name = ItemFind(ctx, kItemPresetName);
  ContextItem* comment = ItemFind(ctx, kItemPresetComment);
  const int n = FmPresetGetNumber(ctx);
  WCHAR text[kScratchUnits] = {};
  // ItemSetText cuts each text to its item, never inside a character.
  if (n >= 0 && n < kFmPresetEntries) {
    const WCHAR* ini = SfileGetPrinterIniPath(ctx);
    WCHAR key[64];
    if (ini && ini[0]) {
      ProfGetString(UlistGetPrinterSection(ctx), UlistFormatPresetKey(key, n, 1), u"", text, kScratchUnits, ini);
      if (name) ItemSetText(ctx, name, text);
      ProfGetString(UlistGetPrinterSection(ctx), UlistFormatPresetKey(key, n, 2), u"", text, kScratchUnits, ini);
      if (comment) ItemSetText(ctx, comment, text);
      return;
    }
  }
  if (name) ItemSetText(ctx, name, u"");
  if (comment) ItemSetText(ctx, comment, u"");
}

// ---- Hooks ---------------------------------------------------------------------------

ZELT_FM_COMMAND(FmLockCommandHook) {
  (void)state;
  if (!ctx) return 0;
  switch (code) {
    case BUILT_IN_FUNC_INIT_LOCKINFO:
      FmLockRecordLockedValues(ctx);
      return 1;
    case BUILT_IN_FUNC_LOCK_UPDATE_DEVMODE:
      FmLockUpdateDevmode(ctx);
      return 1;
    case BUILT_IN_FUNC_LOCK_UPDATE_PRNMETHOD:
      FmLockUpdatePrnMethod(ctx);
      return 1;
    case BUILT_IN_FUNC_LOCKHFFONTNAME:
      if (!ItemIsHeaderFooterLocked(ctx)) return 0;
      FmLockLoadHeaderFooterFont(ctx);
      return 1;
    default:
      break;
  }
  if (code >= BUILT_IN_FUNC_STAMPID_LOCK_0 && code <= BUILT_IN_FUNC_STAMPID_LOCK_4) {
    if (!ItemIsDefaultLocked(ctx)) return 0;
    FmLockLoadWatermarkCopy(ctx, code - BUILT_IN_FUNC_STAMPID_LOCK_0);
    return 1;
  }
  if (code >= 10000 && code <= 11993) return ItemIsDefaultLocked(ctx) ? FmLockRestoreItemForCommand(ctx, code) : 0;
  return 0;
}

ZELT_FM_EVENT(FmLockEventHook) {
  (void)state;
  switch (code) {
    case kFmEventLocksChanged:
      FmLockSyncPresetFiles(ctx);
      return 1;
    case kFmEventLocksChanging:
      FmLockSyncQualityFiles(ctx);
      return 1;
    case kFmEventDefaultLocked:
      FmLockSaveWatermarkCopies(ctx);
      return 1;
    case kFmEventDefaultFree:
      FmLockDeleteWatermarkCopies(ctx);
      return 1;
    case kFmEventExportPresets:
      FmLockCleanExportedPresets(ctx, param ? static_cast<FmPathEvent*>(param)->path : nullptr);
      return 1;
    case kFmEventExportQuality:
      FmLockCleanExportedQuality(ctx, param ? static_cast<FmPathEvent*>(param)->path : nullptr);
      return 1;
    default:
      return PdataReplyByNameSilent(code, param);
  }
}
