// The preset list of the per-printer ini: keys, paths, loading an entry
// (from its snapshot, its file or its distributed copy), saving it, and the
// refresh after an upgrade.
#include <cstring>

#include "settings/ctx_services.h"
#include "settings/host_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/validation.h"
#include "setup/setup_files.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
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

int UlistLoadPreset(DrvContext* ctx, const WCHAR* key) { return UlistLoadPresetEx(ctx, key, &kSfileDriverVariant); }
int ExcLoadPreset(DrvContext* ctx, const WCHAR* key) { return UlistLoadPresetEx(ctx, key, &kSfileExcVariant); }

namespace {
int LoadByIndex(DrvContext* ctx, int n, const SfileVariant* variant) {
  if (!ctx) return 0;
  if (n < 0 || n >= kUlistPresetEntries) {
    ItemSetText(ctx, ItemFind(ctx, kPresetName), u"");
    ItemSetText(ctx, ItemFind(ctx, kPresetComment), u"");
    return 0;
  }
  WCHAR key[32];
  return UlistLoadPresetEx(ctx, UlistFormatPresetKey(key, n, 0), variant);
}
}  // namespace

int UlistLoadPresetByIndex(DrvContext* ctx, int n) { return LoadByIndex(ctx, n, &kSfileDriverVariant); }
int ExcLoadPresetByIndex(DrvContext* ctx, int n) { return LoadByIndex(ctx, n, &kSfileExcVariant); }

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

int UlistSavePresetEx(DrvContext* ctx, const WCHAR* key, int withName, int* written) {
  if (written) *written = 0;
  if (!ctx || !ctx->work || !key) return 0;
  WCHAR path[kUlistPathUnits];
  // An entry without a usable path writes nothing (the save fails).
  if (UlistReadEntryPath(ctx, key, path)) {
    int ok = SfileSave(ctx->printer, path, kSfilePreset, ctx);
    if (written) *written = ok;
  }
  if (withName) {
    WriteTextItem(ctx, key, u"Name", kPresetName);
    WriteTextItem(ctx, key, u"Comment", kPresetComment);
  }
  UlistPresetSnapshot(ctx, nullptr, kUlistSnapshotFree);
  return 0;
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
  ItemSetRaw(ctx, 1014, ProfGetInt(UlistGetSection(ctx), u"ChapterMax", 0, ini));
  ItemSetRaw(ctx, 1015, ProfGetInt(UlistGetSection(ctx), u"ChapterTrayMax", 0, ini));
}

DWORD UlistLoadModuleIniSettings(DrvContext* ctx) {
  uint64_t record[3] = {1, 0, 0};
  CtxBroadcastEvent(ctx, 12, record);
  return static_cast<DWORD>(record[0] & 0xFFFFFFFFu);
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
