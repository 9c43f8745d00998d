// The preset list of the per-printer ini: keys, paths, loading an entry
// (from its snapshot, its file or its distributed copy), saving it, and the
// refresh after an upgrade.
#include <algorithm>
#include <cstring>

#include "settings/ctx_services.h"
#include "settings/sys_env.h"
#include "settings/host_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/validation.h"
#include "setup/setup_files.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
#include "storage/store_views.h"
#include "storage/library_storage.h"
#include "storage/user_lists.h"
#include "storage/user_section_swap.h"
#include "zplat/fmt.h"

namespace {

enum : WORD {
  kWatermarkOn = 60,   // rdmFuncSelectWaterMark
  kWmKind = 117,       // rdmWmKind
  kWmId = 118,         // rdmWmID
  kPresetName = 945,   // wdmPresetName
  kPresetComment = 946,
};
constexpr UINT kWarnRejected = 10023;
constexpr DWORD kNameUnits = 1025;

int ClampedCount(DrvContext* ctx, const WCHAR* key, int max) {
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (!ini || !ini[0]) return 0;
  WCHAR text[16];
  ProfGetString(UlistGetSection(ctx), key, u"", text, 16, ini);
  // Only plain decimal digits count; "-1", "x" and the like read as 0.
  long value = 0;
  for (size_t i = 0; text[i]; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return 0;
    value = value * 10 + (text[i] - u'0');
    if (value > max) return max;
  }
  return static_cast<int>(value);
}

// <key>Name / <key>Comment of the ini into an ANSI work item, cut to it.
void ReadTextItem(DrvContext* ctx, const WCHAR* key, const WCHAR* suffix, WORD id) {
  WCHAR name[64];
  ulist::KeyWith(name, key, suffix);
  WCHAR* text = static_cast<WCHAR*>(SysAllocZero(kNameUnits * sizeof(WCHAR)));
  if (!text) return;
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (name[0] && ini && ini[0]) ProfGetString(UlistGetSection(ctx), name, u"", text, kNameUnits, ini);
  ItemSetText(ctx, ItemFind(ctx, id), text);
  SysFreeBlock(text);
}

void WriteTextItem(DrvContext* ctx, const WCHAR* key, const WCHAR* suffix, WORD id) {
  ContextItem* item = ItemFind(ctx, id);
  if (!item) return;
  WCHAR name[64];
  ulist::KeyWith(name, key, suffix);
  WCHAR text[514] = {};
  ItemGetTextN(ctx, item, text, 514);
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (name[0] && ini && ini[0]) ProfWriteString(UlistGetSection(ctx), name, text, ini);
}

// The watermark that goes with a preset, kept only when it still exists.
void CheckWatermark(DrvContext* ctx) {
  const uint64_t on = ItemGetRaw(ctx, kWatermarkOn, nullptr);
  const uint64_t id = ItemGetRaw(ctx, kWmId, nullptr);
  const int count = UlistGetWatermarkCount(ctx);
  if (on && id < static_cast<uint64_t>(count > 0 ? count : 0)) {
    const uint64_t kind = ItemGetRaw(ctx, kWmKind, nullptr);
    if (kind >= 1 && kind <= 3) {
      UlistLoadWatermarkByIndex(ctx, static_cast<int>(id));
      ItemSetRaw(ctx, kWmId, id);
    }
    return;
  }
  ItemSetRaw(ctx, kWatermarkOn, 0);
  ItemSetRaw(ctx, kWmId, 0);
}

void FinishLoad(DrvContext* ctx, const WCHAR* key) {
  ReadTextItem(ctx, key, u"Name", kPresetName);
  ReadTextItem(ctx, key, u"Comment", kPresetComment);
  CheckWatermark(ctx);
  UlistPresetSnapshot(ctx, key, kUlistSnapshotCapture);
}

int LoadFile(DrvContext* ctx, const WCHAR* path, DWORD flags, const SfileVariant* variant) {
  return SfileLoadEx(ctx->printer, path, flags, ctx, variant);
}

}  // namespace

WCHAR* UlistFormatPresetKey(WCHAR* buffer, int n, int part) {
  wsprintfW(buffer, u"PresetList%d%s", n, part == 1 ? u"Name" : part == 2 ? u"Comment" : u"");
  return buffer;
}

const WCHAR* UlistGetSection(DrvContext* ctx) {
  const WCHAR* name = ctx ? PdataGetPrinterName(ctx) : nullptr;
  return name ? name : u"";
}
const WCHAR* UlistGetPrinterSection(DrvContext* ctx) { return UlistGetSection(ctx); }

int UlistGetPresetCount(DrvContext* ctx) { return ClampedCount(ctx, u"Count", kUlistPresetEntries); }
int UlistGetQualityCount(DrvContext* ctx) { return ClampedCount(ctx, u"QualityCount", kUlistQualityEntries); }

int UlistReadEntryPath(DrvContext* ctx, const WCHAR* key, WCHAR* path) {
  if (!path) return 0;
  path[0] = 0;
  const WCHAR* ini = ctx && key ? SfileGetPrinterIniPath(ctx) : nullptr;
  if (!ini || !ini[0]) return 0;
  // One unit more than a path may hold tells a long value from a fitting one.
  WCHAR text[kUlistPathUnits + 1];
  DWORD n = ProfGetString(UlistGetSection(ctx), key, u"", text, kUlistPathUnits + 1, ini);
  // A cut path would name another file; relative and UNC paths would reach
  // places the list never names.
  bool ok = n >= 3 && n < kUlistPathUnits && text[1] == u':' && text[2] == u'\\' &&
            ((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z')) &&
            text[n - 1] != u'\\';
  if (ok) {
    DWORD attributes = GetFileAttributesW(text);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) ok = false;
  }
  if (!ok) return 0;
  std::memcpy(path, text, (n + 1) * sizeof(WCHAR));
  return 1;
}

int UlistLoadPresetEx(DrvContext* ctx, const WCHAR* key, const SfileVariant* variant) {
  if (!ctx || !ctx->work || !key) return 0;
  if (UlistPresetSnapshot(ctx, key, kUlistSnapshotRestore)) return 1;
  WCHAR path[kUlistPathUnits];
  WCHAR first[kUlistPathUnits];
  WCHAR key0[32];
  UlistFormatPresetKey(key0, 0, 0);
  UlistReadEntryPath(ctx, key, path);
  CtxSetLoadStatus(ctx, 0);
  // An entry without a usable path shows entry 0.
  if (!path[0]) UlistReadEntryPath(ctx, key0, path);
  if (path[0]) LoadFile(ctx, path, kSfileQuiet | kSfilePreset, variant);
  WCHAR rejected[kUlistPathUnits];
  std::memcpy(rejected, path, sizeof rejected);
  bool warn = false;
  const DWORD status = path[0] ? CtxGetLoadStatus(ctx) : 0;
  if (status != 0) {
    warn = true;
    // A file that does not belong to this printer leaves the list; one that
    // could not be read now (status 2) keeps its place for the next try.
    const WCHAR* ini = SfileGetPrinterIniPath(ctx);
    if (status != kSfileUnreadable && ini && ini[0]) ProfWriteString(UlistGetSection(ctx), key, u"", ini);
    CtxSetLoadStatus(ctx, 0);
    UlistReadEntryPath(ctx, key0, first);
    if (first[0]) LoadFile(ctx, first, kSfilePreset, variant);
  }
  FinishLoad(ctx, key);
  if (warn && variant->showMessages) SfileRaiseWarning(ctx, kWarnRejected, rejected);
  CtxBroadcastRecheck(ctx);
  return 1;
}

int UlistLoadPreset(DrvContext* ctx, const WCHAR* key) {
  if (SettingsBuilds() == kSettingsBuildExclude) return ExcLoadPreset(ctx, key);
  return UlistLoadPresetEx(ctx, key, &kSfileDriverVariant);
}

// An application's load always reads the file and leaves the list as it
// is: nobody is there to be told that an entry was dropped, so a rejected
// file shows only in the load status.
int ExcLoadPreset(DrvContext* ctx, const WCHAR* key) {
  if (!ctx || !ctx->work || !key) return 0;
  WCHAR path[kUlistPathUnits];
  WCHAR key0[32];
  UlistReadEntryPath(ctx, key, path);
  CtxSetLoadStatus(ctx, 0);
  if (!path[0]) UlistReadEntryPath(ctx, UlistFormatPresetKey(key0, 0, 0), path);
  if (path[0]) LoadFile(ctx, path, kSfileQuiet | kSfilePreset, &kSfileExcVariant);
  CheckWatermark(ctx);
  UlistPresetSnapshot(ctx, key, kUlistSnapshotCapture);
  CtxBroadcastRecheck(ctx);
  return 1;
}

namespace {
int LoadByIndex(DrvContext* ctx, int n, const SfileVariant* variant) {
  if (!ctx) return 0;
  if (n < 0 || n >= kUlistPresetEntries) {
    ItemSetText(ctx, ItemFind(ctx, kPresetName), u"");
    ItemSetText(ctx, ItemFind(ctx, kPresetComment), u"");
    return 0;
  }
  // A save that died after its file was renamed leaves the old name over
  // the new file until it is finished. A load by index is one choice of a
  // preset; the sheet's drawing loads by key, after the fill that looked.
  UlistRepairPendingPresetSave(ctx);
  WCHAR key[32];
  return UlistLoadPresetEx(ctx, UlistFormatPresetKey(key, n, 0), variant);
}
}  // namespace

int UlistLoadPresetByIndex(DrvContext* ctx, int n) {
  if (SettingsBuilds() == kSettingsBuildExclude) return ExcLoadPresetByIndex(ctx, n);
  return LoadByIndex(ctx, n, &kSfileDriverVariant);
}
int ExcLoadPresetByIndex(DrvContext* ctx, int n) {
  // Another index changes nothing, the preset's name and comment included.
  if (!ctx || n < 0 || n >= kUlistPresetEntries) return 0;
  UlistRepairPendingPresetSave(ctx);
  WCHAR key[32];
  return ExcLoadPreset(ctx, UlistFormatPresetKey(key, n, 0));
}

int UlistLoadDistributedPreset(DrvContext* ctx, int n) {
  if (!ctx || !ctx->work || n < 0 || n >= kUlistPresetEntries) return 0;
  WCHAR key[32];
  UlistFormatPresetKey(key, n, 0);
  WCHAR path[kUlistPathUnits];
  if (!UlistReadEntryPath(ctx, key, path)) return 0;
  // <base>.rsd: the file name without its extension (a name without one
  // keeps it whole).
  size_t baseUnits = 0;
  const WCHAR* base = SfileFindBaseName(path, &baseUnits);
  WCHAR name[kUlistPathUnits];
  if (baseUnits == 0 || baseUnits + 5 > kUlistPathUnits) return 0;
  std::memcpy(name, base, baseUnits * sizeof(WCHAR));
  std::memcpy(name + baseUnits, u".rsd", 5 * sizeof(WCHAR));
  WCHAR rsd[kNameUnits];
  SetupMakeSharedDataPath(rsd, kNameUnits, name, ctx);
  if (!rsd[0] || !SfileExists(rsd)) return 0;
  if (UlistPresetSnapshot(ctx, key, kUlistSnapshotRestore)) return 0;
  ulist::TransferSection(ctx, rsd, UlistGetLanguageSection(ctx), kSfileQuiet | kSfilePreset, false);
  FinishLoad(ctx, key);
  CtxBroadcastRecheck(ctx);
  return 1;
}

namespace {

// ---- Saving an entry whole --------------------------------------------------------
// A save builds the entry's file whole in a temporary file beside it and
// renames it into place. When the list changes too (a new entry, another
// name or comment), a marker file in the data folder, written before the
// rename, names the save (its entry, file, temporary file, name, comment);
// the list's keys are one write of the ini after the rename, and the
// marker goes last. Both files carry the process's id and are known as a
// dead process's by its guard: the next save or list of the printer
// finishes or undoes a save whose marker is dead (RepairSave), then removes
// the dead temporary files.
constexpr const WCHAR* kSaveGuard = u"zelt-preset-write-";
constexpr const WCHAR* kMarkSection = u"PresetSave";
enum : int { kMarkWithName = 1, kMarkAppend = 2 };
constexpr DWORD kTextUnits = 514;

// The prefixes of this printer's temporary files ("~zp") and markers
// ("~zq"), each followed by 8 hex digits of its section name. The same data
// folder's other printers use other digits: only a save of this printer
// removes its temporary files, and only after its markers were read, which
// tell a file renamed into place from one still to be renamed.
void Prefix(DrvContext* ctx, WCHAR kind, WCHAR* out) {
  uint32_t hash = 2166136261u;
  for (const WCHAR* c = UlistGetSection(ctx); *c; ++c) {
    const WCHAR folded = *c >= u'a' && *c <= u'z' ? WCHAR(*c - 32) : *c;
    hash = (hash ^ folded) * 16777619u;
  }
  wsprintfW(out, u"~z%c%08lx", kind, static_cast<unsigned long>(hash));
}

bool SameText(const WCHAR* a, const WCHAR* b) {
  size_t i = 0;
  while (a[i] && a[i] == b[i]) ++i;
  return a[i] == b[i];
}

// Whether `key` of the list holds `value` now (a missing key does not).
bool SameValue(DrvContext* ctx, const WCHAR* ini, const WCHAR* key, const WCHAR* value) {
  WCHAR now[kTextUnits + 1];
  const DWORD n = ProfGetString(UlistGetSection(ctx), key, u"\x01", now, kTextUnits + 1, ini);
  return key[0] && n < kTextUnits && SameText(now, value);
}

// The entry n of a key "PresetList<n>"; -1 for another key.
int EntryNumber(const WCHAR* key) {
  for (int n = 0; n < kUlistPresetEntries; ++n) {
    WCHAR name[32];
    if (lstrcmpiW(UlistFormatPresetKey(name, n, 0), key) == 0) return n;
  }
  return -1;
}

// A path in the data folder into out[kSfilePathUnits] (its file part is
// not used).
bool InDataFolder(DrvContext* ctx, WCHAR* out) { return SfileMakeRsrPath(out, u"x.rsr", kSfilePathUnits, ctx) != 0; }

// What a save puts into the list: entry `key`'s file, its name and comment
// (kMarkWithName), and the count when the entry is the list's next
// (kMarkAppend).
struct EntryWrite {
  WCHAR key[32];
  WCHAR file[kUlistPathUnits];
  WCHAR temp[kUlistPathUnits];
  WCHAR name[kTextUnits];
  WCHAR comment[kTextUnits];
  int flags;
};

// The list's keys of `e`, in one write of the ini.
int WriteEntry(DrvContext* ctx, const WCHAR* ini, const EntryWrite& e) {
  const WCHAR* section = UlistGetSection(ctx);
  const int n = EntryNumber(e.key);
  ProfHeldWrites held(ini);
  BOOL ok = ProfWriteString(section, e.key, e.file, ini);
  if (e.flags & kMarkWithName) {
    WCHAR key[64];
    ulist::KeyWith(key, e.key, u"Name");
    ok = key[0] && ProfWriteString(section, key, e.name, ini) && ok;
    ulist::KeyWith(key, e.key, u"Comment");
    ok = key[0] && ProfWriteString(section, key, e.comment, ini) && ok;
  }
  if ((e.flags & kMarkAppend) && n >= 0 && UlistGetPresetCount(ctx) <= n) {
    WCHAR count[12];
    wsprintfW(count, u"%d", n + 1);
    ok = ProfWriteString(section, u"Count", count, ini) && ok;
  }
  return held.Finish() && ok ? 1 : 0;
}

// The marker of `e` (in one write).
int WriteMark(const WCHAR* mark, const EntryWrite& e) {
  WCHAR flags[4];
  wsprintfW(flags, u"%d", e.flags);
  ProfHeldWrites held(mark);
  BOOL ok = ProfWriteString(kMarkSection, u"Entry", e.key, mark) &&
            ProfWriteString(kMarkSection, u"File", e.file, mark) &&
            ProfWriteString(kMarkSection, u"Temp", e.temp, mark) &&
            ProfWriteString(kMarkSection, u"Name", e.name, mark) &&
            ProfWriteString(kMarkSection, u"Comment", e.comment, mark) &&
            ProfWriteString(kMarkSection, u"Flags", flags, mark);
  return held.Finish() && ok ? 1 : 0;
}

// Finishes or undoes the save of dead marker `mark`, then deletes it. Its
// temporary file still there: the process died before the rename, the old
// file and list are whole, and the temporary file goes. Gone: the file was
// renamed into place, and the list is brought to it.
void RepairSave(DrvContext* ctx, const WCHAR* ini, const WCHAR* mark) {
  auto* e = static_cast<EntryWrite*>(SysAllocZero(sizeof(EntryWrite)));
  if (!e) return;
  WCHAR flags[4] = {};
  ProfGetString(kMarkSection, u"Entry", u"", e->key, 32, mark);
  ProfGetString(kMarkSection, u"File", u"", e->file, kUlistPathUnits, mark);
  ProfGetString(kMarkSection, u"Temp", u"", e->temp, kUlistPathUnits, mark);
  ProfGetString(kMarkSection, u"Name", u"", e->name, kTextUnits, mark);
  ProfGetString(kMarkSection, u"Comment", u"", e->comment, kTextUnits, mark);
  ProfGetString(kMarkSection, u"Flags", u"", flags, 4, mark);
  e->flags = flags[0] >= u'0' && flags[0] <= u'3' && !flags[1] ? flags[0] - u'0' : 0;
  // A marker is written whole before its rename: one without its entry,
  // file and temporary file was never the start of one. Only a temporary
  // file of this printer's saves beside the file is ever deleted.
  WCHAR prefix[16];
  Prefix(ctx, u'p', prefix);
  unsigned long pid = 0;
  const WCHAR* tempName = SfileFindFileName(e->temp);
  const size_t folder = static_cast<size_t>(tempName - e->temp);
  const bool whole = EntryNumber(e->key) >= 0 && e->file[0] && folder > 0 &&
                     SfileWriterTempOwner(tempName, prefix, &pid) && !SfileWriterAlive(kSaveGuard, pid) &&
                     SfileFindFileName(e->file) - e->file == static_cast<ptrdiff_t>(folder) &&
                     _wcsnicmp(e->temp, e->file, folder) == 0;
  bool done = true;
  if (whole && SfileExists(e->temp)) {
    DeleteFileW(e->temp);
  } else if (whole && SfileExists(e->file)) {
    done = WriteEntry(ctx, ini, *e) != 0;
  }
  // A list write that failed keeps the marker for the next try.
  if (done) DeleteFileW(mark);
  SysFreeBlock(e);
}

// Repairs every dead save of the printer that a marker names and deletes
// the dead temporary files in the data folder and beside `file` (NULL: the
// data folder's only). The caller holds the settings mutex.
// The mask of the printer's markers in the data folder into
// mask[kSfilePathUnits + 32]; `base`: the units of its folder part.
bool MarkerMask(DrvContext* ctx, WCHAR* folder, WCHAR* mask, WCHAR* prefix, size_t* base) {
  if (!InDataFolder(ctx, folder)) return false;
  Prefix(ctx, u'q', prefix);
  *base = 0;
  for (size_t i = 0; folder[i]; ++i)
    if (folder[i] == u'\\') *base = i + 1;
  SfileCopyText(mask, folder, *base + 1);
  SfileCopyText(mask + *base, prefix, 16);
  SfileCopyText(mask + lstrlenW(mask), u"*.tmp", 6);
  return true;
}

void RepairSaves(DrvContext* ctx, const WCHAR* ini, const WCHAR* file) {
  WCHAR folder[kSfilePathUnits], prefix[16], mask[kSfilePathUnits + 32];
  size_t base = 0;
  if (!MarkerMask(ctx, folder, mask, prefix, &base)) return;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(mask, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      unsigned long pid = 0;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !SfileWriterTempOwner(found.cFileName, prefix, &pid) ||
          SfileWriterAlive(kSaveGuard, pid))
        continue;
      SfileCopyText(mask + base, found.cFileName, kSfilePathUnits + 32 - base);
      RepairSave(ctx, ini, mask);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  Prefix(ctx, u'p', prefix);
  SfileRemoveDeadTempFiles(folder, prefix, kSaveGuard);
  const WCHAR* name = file ? SfileFindFileName(file) : nullptr;
  if (name && (static_cast<size_t>(name - file) != base || _wcsnicmp(file, folder, base) != 0))
    SfileRemoveDeadTempFiles(file, prefix, kSaveGuard);
}

// Writes the working settings to `file` whole (a temporary file beside it,
// renamed over it) and brings entry `key` of the list to it; `flags` as
// EntryWrite's. `repaired`: the caller has run RepairSaves for the data
// folder under the settings mutex it still holds. Returns 1 when the file
// was written.
int SaveWhole(DrvContext* ctx, const WCHAR* key, const WCHAR* file, int flags, bool repaired) {
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (!ini || !ini[0]) return 0;
  auto* e = static_cast<EntryWrite*>(SysAllocZero(sizeof(EntryWrite)));
  if (!e) return 0;
  e->flags = flags;
  SfileCopyText(e->key, key, 32);
  SfileCopyText(e->file, file, kUlistPathUnits);
  if (flags & kMarkWithName) {
    if (ContextItem* item = ItemFind(ctx, kPresetName)) ItemGetTextN(ctx, item, e->name, kTextUnits);
    if (ContextItem* item = ItemFind(ctx, kPresetComment)) ItemGetTextN(ctx, item, e->comment, kTextUnits);
  }
  WCHAR nameKey[64], commentKey[64];
  ulist::KeyWith(nameKey, key, u"Name");
  ulist::KeyWith(commentKey, key, u"Comment");
  HANDLE guard = SfileHoldWriterGuard(kSaveGuard);
  WCHAR prefix[16], folder[kSfilePathUnits], mark[kSfilePathUnits] = {};
  int ok = guard != nullptr;
  SysAcquireSettingsMutex(ctx);
  if (ok && !repaired) RepairSaves(ctx, ini, file);
  // The list is written only when it changes; a save that keeps it is the
  // rename alone.
  const bool listChanges = (flags & kMarkAppend) || !SameValue(ctx, ini, key, file) ||
                           ((flags & kMarkWithName) &&
                            (!SameValue(ctx, ini, nameKey, e->name) || !SameValue(ctx, ini, commentKey, e->comment)));
  Prefix(ctx, u'p', prefix);
  ok = ok && SfileMakeWriterTempPath(e->temp, kUlistPathUnits, file, prefix);
  // The copy keeps the sections other printers keep in the same file.
  ok = ok && (GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES || CopyFileW(file, e->temp, TRUE));
  ok = ok && SfileSave(ctx->printer, e->temp, kSfilePreset, ctx);
  if (ok && listChanges) {
    Prefix(ctx, u'q', prefix);
    ok = InDataFolder(ctx, folder) && SfileMakeWriterTempPath(mark, kSfilePathUnits, folder, prefix) &&
         WriteMark(mark, *e);
  }
  ok = ok && MoveFileExW(e->temp, file, MOVEFILE_REPLACE_EXISTING);
  if (!ok) {
    // A copy of a read-only file is read-only too.
    if (e->temp[0]) SfileDelete(e->temp);
  } else {
    StoreViewsWritten(0, file);
    // A list write that fails leaves the marker: the next save or list
    // tries it again.
    if (listChanges && !WriteEntry(ctx, ini, *e)) mark[0] = 0;
  }
  if (mark[0]) DeleteFileW(mark);
  SysReleaseSettingsMutex(ctx);
  if (guard) CloseHandle(guard);
  SysFreeBlock(e);
  return ok;
}

}  // namespace

int UlistSavePresetEx(DrvContext* ctx, const WCHAR* key, int withName, int* written) {
  if (written) *written = 0;
  if (!ctx || !ctx->work || !key) return 0;
  WCHAR path[kUlistPathUnits];
  if (UlistReadEntryPath(ctx, key, path)) {
    const int ok = SaveWhole(ctx, key, path, withName ? kMarkWithName : 0, false);
    if (written) *written = ok;
  } else if (withName) {
    // An entry without a usable path writes no file (the save fails); its
    // name and comment are the items'.
    WriteTextItem(ctx, key, u"Name", kPresetName);
    WriteTextItem(ctx, key, u"Comment", kPresetComment);
  }
  UlistPresetSnapshot(ctx, nullptr, kUlistSnapshotFree);
  return 0;
}

int UlistSavePresetEntry(DrvContext* ctx, int n, WCHAR* path) {
  if (path) path[0] = 0;
  if (!ctx || !ctx->work || n < 0 || n >= kUlistPresetEntries) return kUlistSaveFailed;
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (!ini || !ini[0]) return kUlistSaveFailed;
  WCHAR key[32], file[kUlistPathUnits];
  UlistFormatPresetKey(key, n, 0);
  // Choosing a new file's name and adding it to the list happen under the
  // settings mutex, after a dead save's repair: a save killed before its
  // list named its file leaves that name free again, and the next save
  // takes it.
  SysAcquireSettingsMutex(ctx);
  RepairSaves(ctx, ini, nullptr);
  const int flags = kMarkWithName | (n >= UlistGetPresetCount(ctx) ? kMarkAppend : 0);
  int result = kUlistSaveFailed;
  if (UlistReadEntryPath(ctx, key, file) && !UlistNeedsOwnFile(file)) {
    result = CtxIsFileWritable(ctx, file) ? kUlistSaved : kUlistSaveReadOnly;
  } else {
    auto* fresh = static_cast<WCHAR*>(SysAllocZero(1025 * sizeof(WCHAR)));
    if (fresh && UlistMakeUserPresetName(ctx, fresh) && lstrlenW(fresh) < static_cast<int>(kUlistPathUnits)) {
      SfileCopyText(file, fresh, kUlistPathUnits);
      result = kUlistSaved;
    } else {
      result = fresh ? kUlistSaveNoName : kUlistSaveFailed;
    }
    SysFreeBlock(fresh);
  }
  if (result == kUlistSaved && !SaveWhole(ctx, key, file, flags, true)) result = kUlistSaveFailed;
  SysReleaseSettingsMutex(ctx);
  if (path && result != kUlistSaveNoName) SfileCopyText(path, file, kUlistPathUnits);
  UlistPresetSnapshot(ctx, nullptr, kUlistSnapshotFree);
  return result;
}

int UlistAppendPresetEntry(DrvContext* ctx) {
  if (!ctx || !ctx->work) return -1;
  // The count is read and the entry added under one take of the settings
  // mutex: another process's new entry is never overwritten.
  SysAcquireSettingsMutex(ctx);
  const int n = UlistGetPresetCount(ctx);
  const bool saved = n < kUlistPresetEntries && UlistSavePresetEntry(ctx, n, nullptr) == kUlistSaved;
  SysReleaseSettingsMutex(ctx);
  return saved ? n : -1;
}

int UlistRepairPresetSaves(DrvContext* ctx) {
  const WCHAR* ini = ctx && ctx->work ? SfileGetPrinterIniPath(ctx) : nullptr;
  if (!ini || !ini[0]) return 0;
  SysAcquireSettingsMutex(ctx);
  RepairSaves(ctx, ini, nullptr);
  SysReleaseSettingsMutex(ctx);
  return 1;
}

int UlistRepairPendingPresetSave(DrvContext* ctx) {
  const WCHAR* ini = ctx && ctx->work ? SfileGetPrinterIniPath(ctx) : nullptr;
  if (!ini || !ini[0]) return 0;
  // Readers come often and a dead save is rare: one look for the printer's
  // markers, without the settings mutex, and the repair only behind a dead
  // one. A dead save's temporary files alone change no list and wait for
  // the next save.
  WCHAR folder[kSfilePathUnits], prefix[16], mask[kSfilePathUnits + 32];
  size_t base = 0;
  if (!MarkerMask(ctx, folder, mask, prefix, &base)) return 0;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(mask, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  bool dead = false;
  do {
    unsigned long pid = 0;
    dead = !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           SfileWriterTempOwner(found.cFileName, prefix, &pid) && !SfileWriterAlive(kSaveGuard, pid);
  } while (!dead && FindNextFileW(search, &found));
  FindClose(search);
  return dead ? UlistRepairPresetSaves(ctx) : 0;
}

int UlistSavePreset(DrvContext* ctx, const WCHAR* key) { return UlistSavePresetEx(ctx, key, 1, nullptr); }
int UlistSavePresetValuesByKey(DrvContext* ctx, const WCHAR* key) { return UlistSavePresetEx(ctx, key, 0, nullptr); }

int UlistSavePresetByIndex(DrvContext* ctx, int n) {
  if (n < 0 || n >= kUlistPresetEntries) return 0;
  WCHAR key[32];
  return UlistSavePreset(ctx, UlistFormatPresetKey(key, n, 0));
}
int UlistSavePresetValues(DrvContext* ctx, int n) {
  if (n < 0 || n >= kUlistPresetEntries) return 0;
  WCHAR key[32];
  return UlistSavePresetValuesByKey(ctx, UlistFormatPresetKey(key, n, 0));
}

int UlistIsPresetWritable(DrvContext* ctx, int n) {
  if (!ctx || n < 0 || n >= kUlistPresetEntries) return 0;
  WCHAR key[32];
  WCHAR path[kUlistPathUnits];
  UlistReadEntryPath(ctx, UlistFormatPresetKey(key, n, 0), path);
  return CtxIsFileWritable(ctx, path);
}

BYTE* UlistGetPresetNameBuf(DrvContext* ctx) { return ItemFieldPtr(ctx, ItemFind(ctx, kPresetName)); }
BYTE* UlistGetPresetCommentBuf(DrvContext* ctx) { return ItemFieldPtr(ctx, ItemFind(ctx, kPresetComment)); }

int UlistRefreshPresets(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  const int depth = CtxSnapshotDepth(ctx);
  CtxPushSnapshot(ctx);
  if (CtxSnapshotDepth(ctx) != depth + 1) return 0;
  const int count = UlistGetPresetCount(ctx);
  for (int n = 0; n < count; ++n) {
    WCHAR key[32];
    WCHAR path[kUlistPathUnits];
    WCHAR readonly[16] = {};
    UlistFormatPresetKey(key, n, 0);
    if (UlistReadEntryPath(ctx, key, path))
      ProfGetString(ctx->work->printerSection, u"Readonly", u"", readonly, 16, path);
    UlistLoadDistributedPreset(ctx, n);
    UlistLoadPresetByIndex(ctx, n);
    UlistSavePresetByIndex(ctx, n);
    // A save rewrites the whole section, the mark included.
    if (readonly[0] && path[0]) ProfWriteString(ctx->work->printerSection, u"Readonly", readonly, path);
  }
  CtxPopSnapshot(ctx, 1);
  return 1;
}

void UlistLoadChapterLimits(DrvContext* ctx) {
  const WCHAR* ini = ctx ? SfileGetPrinterIniPath(ctx) : nullptr;
  if (!ini || !ini[0]) return;
  // Clamped, not stored raw: a negative limit reads as 0, and neither limit
  // may pass what its one-byte setting holds (ChapterMax also stays below
  // the 512 entries of the table and of the add command's page list), so a
  // large value never wraps into a small one.
  auto clamped = [&](const WCHAR* key, int64_t most) {
    const auto v = static_cast<int32_t>(ProfGetInt(UlistGetSection(ctx), key, 0, ini));
    return static_cast<uint64_t>(std::clamp<int64_t>(v, 0, most));
  };
  ItemSetRaw(ctx, 1014, clamped(u"ChapterMax", 255));
  ItemSetRaw(ctx, 1015, clamped(u"ChapterTrayMax", 255));
}

DWORD UlistLoadModuleIniSettings(DrvContext* ctx) {
  FmRecord<kFmEventModuleIniLoad> record{1};
  CtxBroadcastEvent(ctx, kFmEventModuleIniLoad, &record);
  return static_cast<DWORD>(record.value & 0xFFFFFFFFu);
}

void UlistNoOp(HWND, int) {}

void UlistRestoreClassWndProcs(HWND owner, HWND window) {
  (void)owner;
  if (!FindWindowW(u"CorelDRAW 8.0", nullptr) && !FindWindowW(u"CorelDRAW 9.0", nullptr)) {
    UlistNoOp(window, 0);
    return;
  }
  // That program subclasses every control of the process; its procedures
  // misdraw our pages, so each child gets its class's own back.
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[48];
    if (GetClassNameW(child, name, 48) <= 0) continue;
    WNDCLASSEXW info = {};
    info.cbSize = sizeof info;
    if (!GetClassInfoExW(nullptr, name, &info) || !info.lpfnWndProc) continue;
    SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(info.lpfnWndProc));
  }
}
