// The colour module's profile list: the per-printer ini's entries, the
// exchange texts, the matching slots, the header check and the judges.
//
// The list is shared by every process that shows or prints for the
// printer, so each change is written in the order a crash can survive (a
// new section before the count that names it) and under the settings
// mutex, as the watermark list is; every figure read from the ini is
// bounded before a loop trusts it.
#include <cstring>

#include "features/fm_cmm.h"
#include "features/fm_codes.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_queries.h"
#include "settings/page_def.h"
#include "settings/page_lookup.h"
#include "settings/sys_env.h"
#include "settings/value_sets.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"
#include "storage/user_section_swap.h"

namespace {

enum : WORD {
  kItemAdjustMode = 128,
  kItemAdjustObject = 129,
  kItemColorMatchingMode = 133,
  kItemMatchingText = 981,
  kItemMatchingLine = 982,
  kItemMatchingImage = 983,
};
constexpr WORD kMatchingItems[4] = {kItemColorMatchingMode, kItemMatchingText, kItemMatchingLine,
                                     kItemMatchingImage};
constexpr WORD kPageUserIcm = 4010, kPageAddProfile = 4011;
constexpr WORD kControlChoice = 2256, kControlName = 2823, kControlFile = 2825;
// The ini keys of an entry: the names of the settings the original dialogs
// exchanged them through.
const WCHAR kKeyName[] = u"rdmColorMatchingMode";
const WCHAR kKeyFile[] = u"wdmColorProfilePath";
// An entry's texts as read from the ini: at most 259 characters.
constexpr DWORD kEntryUnits = 260;

constexpr size_t kNameUnits = sizeof(CmmWork::name) / sizeof(WCHAR);
constexpr size_t kFileUnits = sizeof(CmmWork::file) / sizeof(WCHAR);

int Clamp(int64_t value, int low, int high) {
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<int>(value);
}

struct Figures {
  int count = 0, defaults = 0, max = 0;
};

// The figures as the ini holds them now, bounded: "CmmMax" 0-16 (the value
// ids 565-580 name 16 profiles; more would make other ids count as
// profiles), the others 0..CmmMax; a negative or unreadable value is 0.
Figures ReadFigures(DrvContext* ctx) {
  Figures f;
  WCHAR language[32];
  if (!ctx || !ctx->work || !ulist::LanguageSection(ctx, language)) return f;
  WCHAR path[ulist::kPathUnits];
  ulist::CopyText(path, SfileGetPrinterIniPath(ctx), ulist::kPathUnits);
  if (!path[0]) return f;
  // ProfGetInt answers a UINT: a negative text comes back as a huge value.
  auto read = [&](const WCHAR* key, int fallback) {
    return static_cast<int64_t>(static_cast<int32_t>(ProfGetInt(language, key, fallback, path)));
  };
  f.max = Clamp(read(u"CmmMax", kFmCmmMaxProfiles), 0, kFmCmmMaxProfiles);
  f.defaults = Clamp(read(u"CmmDefault", 4), 0, f.max);
  f.count = Clamp(read(u"CmmCount", 0), 0, f.max);
  return f;
}

bool SharedBuild() { return SettingsBuilds() == kSettingsBuildShared; }

// The header check of this library: the file's own in the printer-interface
// library, always passed where no dialog can offer another file.
int LibraryHeaderCheck(const WCHAR* path) {
  return SharedBuild() ? ProfileHeaderCheck(path) : ExcCheckProfileHeader(path);
}

// Takes the figures and the check's answer the judges read: called when
// the list or the file text changes, and at a context's first judge.
Figures TakeFigures(DrvContext* ctx) {
  const Figures f = ReadFigures(ctx);
  if (ctx && ctx->work) {
    CmmWork& w = ctx->work->cmm;
    w.count = f.count;
    w.defaults = f.defaults;
    w.max = f.max;
    w.kept = 1;
  }
  return f;
}

void TakeHeaderAnswer(DrvContext* ctx) {
  CmmWork& w = ctx->work->cmm;
  w.headerOk = LibraryHeaderCheck(w.file) ? 1 : 0;
}

const CmmWork* Kept(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  CmmWork& w = ctx->work->cmm;
  if (!w.kept) {
    TakeFigures(ctx);
    TakeHeaderAnswer(ctx);
  }
  return &w;
}

void CopyBounded(WCHAR* dest, size_t units, const WCHAR* source) {
  size_t n = 0;
  while (source && source[n] && n + 1 < units) {
    dest[n] = source[n];
    ++n;
  }
  // A pair cut at the end would leave half a character.
  if (n && dest[n - 1] >= 0xD800 && dest[n - 1] <= 0xDBFF && source[n]) --n;
  dest[n] = 0;
}

int StoredIndex(int64_t stored, int count) {
  const int64_t index = stored - kFmCmmStoredFirst;
  return index >= 0 && index < count ? static_cast<int>(index) : -1;
}

// The setting the profile choice shows: its bound one, else the one the
// rebinding gives it now (the whole page's, or the adjusted object's), so a
// context whose choice is unbound or absent (the libraries without
// dialogs) selects and judges the same profile.
ContextItem* ChoiceSetting(DrvContext* ctx) {
  ControlDef* choice = FmCmmProfileChoice(ctx);
  if (choice && choice->item) return choice->item;
  WORD id = kItemColorMatchingMode;
  if (ItemGetRaw(ctx, kItemAdjustMode, nullptr) != 0) {
    const uint64_t object = ItemGetRaw(ctx, kItemAdjustObject, nullptr);
    id = kMatchingItems[object == 0 ? 1 : object == 1 ? 2 : 3];
  }
  return ItemFind(ctx, id);
}

int SelectedWith(DrvContext* ctx, int count) {
  ContextItem* item = ChoiceSetting(ctx);
  if (!item) return -1;
  return StoredIndex(static_cast<int64_t>(ItemGetRaw(ctx, static_cast<WORD>(item->id), nullptr)), count);
}

// Writes the exchange texts into section `index` (the caller bounds it).
int WriteEntry(DrvContext* ctx, int index) {
  WCHAR language[32];
  if (!ctx->work || !ulist::LanguageSection(ctx, language)) return 0;
  WCHAR path[ulist::kPathUnits];
  ulist::CopyText(path, SfileGetPrinterIniPath(ctx), ulist::kPathUnits);
  if (!path[0]) return 0;
  WCHAR section[ulist::kSectionUnits];
  FmCmmFormatSection(ctx, section, index);
  const CmmWork& w = ctx->work->cmm;
  const BOOL name = ProfWriteString(section, kKeyName, w.name, path);
  const BOOL file = ProfWriteString(section, kKeyFile, w.file, path);
  return name && file ? 1 : 0;
}

int WriteCount(DrvContext* ctx, int count) { return ulist::WriteLanguageCount(ctx, u"CmmCount", count); }

}  // namespace

// ---- The list ----------------------------------------------------------------

int FmCmmGetProfileCount(DrvContext* ctx) { return TakeFigures(ctx).count; }
int FmCmmGetDefaultCount(DrvContext* ctx) { return TakeFigures(ctx).defaults; }
int FmCmmGetMaxProfiles(DrvContext* ctx) { return TakeFigures(ctx).max; }

int FmCmmSetProfileCount(DrvContext* ctx, int count) {
  if (!ctx || count < 0 || count > ReadFigures(ctx).max) return 0;
  const int written = WriteCount(ctx, count);
  TakeFigures(ctx);
  return written;
}

WCHAR* FmCmmFormatSection(DrvContext* ctx, WCHAR* buffer, int index) {
  if (!buffer) return nullptr;
  WCHAR language[32] = {};
  ulist::LanguageSection(ctx, language);
  return ulist::FormatNumbered(buffer, u"ColorMatching", index, language);
}

// ---- Exchange texts --------------------------------------------------------

WCHAR* FmCmmExchangeText(DrvContext* ctx, int which) {
  if (!ctx || !ctx->work) return nullptr;
  if (which == kFmCmmName) return ctx->work->cmm.name;
  if (which == kFmCmmFile) return ctx->work->cmm.file;
  return nullptr;
}

int FmCmmSetExchangeText(DrvContext* ctx, int which, const WCHAR* text) {
  WCHAR* dest = FmCmmExchangeText(ctx, which);
  if (!dest) return 0;
  CopyBounded(dest, which == kFmCmmName ? kNameUnits : kFileUnits, text);
  if (which == kFmCmmFile) {
    Kept(ctx);
    TakeHeaderAnswer(ctx);
  }
  return 1;
}

ControlDef* FmCmmNameControl(DrvContext* ctx) {
  PageDef* page = ctx ? CtxFindPage(ctx, kPageAddProfile) : nullptr;
  return page ? CtxFindControlByDlgId(ctx, page, kControlName) : nullptr;
}

ControlDef* FmCmmFileControl(DrvContext* ctx) {
  PageDef* page = ctx ? CtxFindPage(ctx, kPageAddProfile) : nullptr;
  return page ? CtxFindControlByDlgId(ctx, page, kControlFile) : nullptr;
}

ControlDef* FmCmmProfileChoice(DrvContext* ctx) {
  PageDef* page = ctx ? CtxFindPage(ctx, kPageUserIcm) : nullptr;
  return page ? CtxFindControlByDlgId(ctx, page, kControlChoice) : nullptr;
}

// ---- Entries ---------------------------------------------------------------

int FmCmmReadProfileEntry(DrvContext* ctx, int index) {
  if (!ctx || !ctx->work) return 0;
  const Figures f = TakeFigures(ctx);
  if (index >= f.count) index = 0;
  WCHAR name[kEntryUnits] = {};
  WCHAR file[kEntryUnits] = {};
  WCHAR section[ulist::kSectionUnits];
  WCHAR path[ulist::kPathUnits];
  ulist::CopyText(path, SfileGetPrinterIniPath(ctx), ulist::kPathUnits);
  if (index >= 0 && path[0]) {
    FmCmmFormatSection(ctx, section, index);
    ProfGetString(section, kKeyName, u"", name, kEntryUnits, path);
    ProfGetString(section, kKeyFile, u"", file, kEntryUnits, path);
  }
  FmCmmSetExchangeText(ctx, kFmCmmName, name);
  FmCmmSetExchangeText(ctx, kFmCmmFile, file);
  return 1;
}

int FmCmmLoadProfileEntry(DrvContext* ctx, int index) { return FmCmmReadProfileEntry(ctx, index); }

int FmCmmStoreProfileEntry(DrvContext* ctx, int index) {
  if (!ctx || !ctx->work) return 0;
  SysAcquireSettingsMutex(ctx);
  const Figures f = ReadFigures(ctx);
  const int written = index >= 0 && index < f.count ? WriteEntry(ctx, index) : 0;
  SysReleaseSettingsMutex(ctx);
  return written;
}

int FmCmmAppendProfile(DrvContext* ctx) {
  if (!ctx || !ctx->work) return -1;
  SysAcquireSettingsMutex(ctx);
  const Figures f = ReadFigures(ctx);
  int index = -1;
  // The section goes first: a crash before the count leaves an unlisted
  // section, never a listed profile without its texts.
  if (f.count < f.max && WriteEntry(ctx, f.count) && WriteCount(ctx, f.count + 1)) index = f.count;
  SysReleaseSettingsMutex(ctx);
  TakeFigures(ctx);
  return index;
}

int FmCmmDeleteProfile(DrvContext* ctx, int index) {
  if (!ctx || !ctx->work || index < 0) return 0;
  SysAcquireSettingsMutex(ctx);
  const Figures f = ReadFigures(ctx);
  int deleted = 0;
  if (index < f.count) {
    // The exchange texts carry each entry down; the dialog's own texts come
    // back afterwards.
    CmmWork& w = ctx->work->cmm;
    WCHAR name[kNameUnits], file[kFileUnits];
    std::memcpy(name, w.name, sizeof name);
    std::memcpy(file, w.file, sizeof file);
    WCHAR language[32];
    WCHAR path[ulist::kPathUnits];
    ulist::CopyText(path, SfileGetPrinterIniPath(ctx), ulist::kPathUnits);
    if (ulist::LanguageSection(ctx, language) && path[0]) {
      for (int j = index + 1; j < f.count; ++j) {
        WCHAR section[ulist::kSectionUnits];
        FmCmmFormatSection(ctx, section, j);
        w.name[0] = w.file[0] = 0;
        ProfGetString(section, kKeyName, u"", w.name, kEntryUnits, path);
        ProfGetString(section, kKeyFile, u"", w.file, kEntryUnits, path);
        WriteEntry(ctx, j - 1);
      }
      // The count drops last: until then a reader sees every profile once
      // or the moved one twice, never a gap.
      deleted = WriteCount(ctx, f.count - 1);
    }
    std::memcpy(w.name, name, sizeof name);
    std::memcpy(w.file, file, sizeof file);
  }
  SysReleaseSettingsMutex(ctx);
  TakeFigures(ctx);
  return deleted;
}

// ---- Selections ------------------------------------------------------------

int FmCmmProfileIndexFromValue(DrvContext* ctx, int64_t stored) {
  const CmmWork* w = Kept(ctx);
  return w ? StoredIndex(stored, w->count) : -1;
}

int FmCmmItemProfileIndex(DrvContext* ctx, WORD settingId) {
  if (!ctx || !ItemFind(ctx, settingId)) return -1;
  return FmCmmProfileIndexFromValue(ctx, static_cast<int64_t>(ItemGetRaw(ctx, settingId, nullptr)));
}

int FmCmmSelectedProfileIndex(DrvContext* ctx) {
  const CmmWork* w = Kept(ctx);
  return w ? SelectedWith(ctx, w->count) : -1;
}

void FmCmmSelectProfile(DrvContext* ctx, int index) {
  // The libraries without dialogs keep the selection as it is.
  if (!SharedBuild()) return;
  ContextItem* item = ChoiceSetting(ctx);
  const CmmWork* w = Kept(ctx);
  if (!item || !w) return;
  if (index >= 0 && index < w->count) {
    ItemSetRaw(ctx, static_cast<WORD>(item->id), static_cast<uint64_t>(kFmCmmStoredFirst + index));
    return;
  }
  // The choice's first entry, as the list shows it.
  ControlDef* choice = FmCmmProfileChoice(ctx);
  if (choice && choice->window) {
    const LRESULT data = SendMessageW(choice->window, CB_GETITEMDATA, 0, 0);
    if (data != CB_ERR && data > 0) ItemSetMappedValue(ctx, item, static_cast<uint64_t>(data));
  }
}

void FmCmmSaveMatchingSlot(DrvContext* ctx, int /*ignored*/) {
  if (!ctx || !ctx->work) return;
  CmmWork& w = ctx->work->cmm;
  int slot = -1;
  if (ItemGetRaw(ctx, kItemAdjustMode, nullptr) == 0) {
    slot = 0;
  } else {
    const uint64_t object = ItemGetRaw(ctx, kItemAdjustObject, nullptr);
    if (object <= 2) slot = 1 + static_cast<int>(object);
  }
  if (slot < 0) return;
  w.slots[slot] = static_cast<BYTE>(ItemGetRaw(ctx, kMatchingItems[slot], nullptr));
  w.slotFlags = static_cast<BYTE>(w.slotFlags | (1u << slot));
}

void FmCmmRevalidateMatching(DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  const int32_t set = ItemGetUserMacroNumber(ctx);
  if (set == -1) return;
  uint64_t kept[4], fromSet[4];
  for (int i = 0; i < 4; ++i) kept[i] = ItemGetRaw(ctx, kMatchingItems[i], nullptr);
  // A trial load: the set's values are read and the settings put back whole,
  // with the marks a pop clears (a refresh may be pending on them).
  const int depth = CtxSnapshotDepth(ctx);
  CtxPushSnapshot(ctx);
  if (CtxSnapshotDepth(ctx) != depth + 1) return;
  TableRef* items = ItemSnapshotTable(ctx);
  const int32_t dirty = ctx->work->dirty;
  UlistLoadQualityDefault(ctx, set);
  for (int i = 0; i < 4; ++i) fromSet[i] = ItemGetRaw(ctx, kMatchingItems[i], nullptr);
  CtxPopSnapshot(ctx, 1);
  ItemRestoreTable(ctx, items);
  ctx->work->dirty = dirty;
  const int count = TakeFigures(ctx).count;
  for (int i = 0; i < 4; ++i) {
    if (kept[i] >= static_cast<uint64_t>(kFmCmmStoredFirst) && StoredIndex(static_cast<int64_t>(kept[i]), count) < 0)
      ItemSetRaw(ctx, kMatchingItems[i], fromSet[i]);
  }
}

// ---- Header check and judges --------------------------------------------------

namespace {

struct HeaderField {
  int offset;
  char bytes[5];
};
const HeaderField kHeaderFields[] = {
    {4, "TVMS"}, {12, "prtr"}, {20, "RGB "}, {36, "acsp"}, {48, "TORV"},
};
constexpr DWORD kHeaderBytes = 52;

// Opens the profile file through the ANSI code page as the job header will
// name it: a path that converts only with a substitute character, or needs
// more than 259 bytes, is refused rather than opened under another name.
HANDLE OpenProfile(const WCHAR* path) {
  if (!path || !path[0]) return INVALID_HANDLE_VALUE;
  int units = 0;
  while (path[units] && units < 0x8000) ++units;
  char ansi[MAX_PATH] = {};
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, 0, path, units, ansi, MAX_PATH - 1, nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return INVALID_HANDLE_VALUE;
  ansi[n] = 0;
  return CreateFileA(ansi, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The first 52 bytes; bytes past the end stay 0. False when it does not open.
bool ReadHeader(const WCHAR* path, BYTE (&head)[kHeaderBytes]) {
  std::memset(head, 0, sizeof head);
  HANDLE file = OpenProfile(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD at = 0;
  while (at < kHeaderBytes) {
    DWORD got = 0;
    if (!ReadFile(file, head + at, kHeaderBytes - at, &got, nullptr) || got == 0) break;
    at += got;
  }
  CloseHandle(file);
  return true;
}

}  // namespace

int ProfileHeaderFirstFailure(const WCHAR* path, int* offset, BYTE* found) {
  BYTE head[kHeaderBytes];
  if (!ReadHeader(path, head)) {
    if (offset) *offset = -1;
    if (found) std::memset(found, 0, 4);
    return 1;
  }
  return ProfileHeaderCompare(head, offset, found);
}

int ProfileHeaderCompare(const BYTE* head, int* offset, BYTE* found) {
  for (const HeaderField& f : kHeaderFields) {
    if (std::memcmp(head + f.offset, f.bytes, 4) == 0) continue;
    if (offset) *offset = f.offset;
    if (found) std::memcpy(found, head + f.offset, 4);
    return 1;
  }
  return 0;
}

int ProfileHeaderCheck(const WCHAR* path) { return ProfileHeaderFirstFailure(path, nullptr, nullptr) == 0 ? 1 : 0; }

int ExcCheckProfileHeader(const WCHAR*) { return 1; }

uint32_t FmCmmJudgeHookItem(DrvContext* ctx, WORD id) {
  const CmmWork* w = Kept(ctx);
  if (!w) return 0;
  switch (id) {
    case 1334:
      return SelectedWith(ctx, w->count) < w->defaults ? 1 : 0;
    case 1335:
      return w->count >= w->max ? 1 : 0;
    case 1336:
      return w->headerOk ? 1 : 0;
    default:
      return 0;
  }
}

uint64_t FmCmmJudgeKey(DrvContext* ctx) {
  // Figures not taken yet are no key: the judges take them when a rule
  // first reads one, and the next key differs from this one.
  if (!ctx || !ctx->work || !ctx->work->cmm.kept) return 0;
  const CmmWork* w = &ctx->work->cmm;
  return 1u | static_cast<uint64_t>(w->headerOk) << 1 | static_cast<uint64_t>(w->count & 0xFF) << 8 |
         static_cast<uint64_t>(w->defaults & 0xFF) << 16 | static_cast<uint64_t>(w->max & 0xFF) << 24;
}
