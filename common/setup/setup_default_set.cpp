// A default set's presets and quality files: the paths it lists, their
// installation from the driver folder, their registered copies and their
// entries in the per-printer ini's preset and quality lists.
#include <vector>

#include "features/fm_services.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "setup/setup_batch_run.h"
#include "setup/setup_files.h"
#include "setup/setup_paths.h"
#include "setup/setup_presets.h"
#include "storage/data_folders.h"
#include "storage/data_folders_text.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"

using namespace setup_detail;

namespace {

constexpr int kPresetLimit = 16;
constexpr int kListLimit = 0xFFFE;
constexpr WORD kFreeSizeFirst = 935;  // wdmFreeSizeName .. wdmFreeSizeOrient
constexpr WORD kFreeSizeLast = 939;

bool StartsWith(const WCHAR* text, const WCHAR* prefix) {
  for (; *prefix; ++text, ++prefix) {
    WCHAR a = *text, b = *prefix;
    if (a >= u'A' && a <= u'Z') a = WCHAR(a + 32);
    if (b >= u'A' && b <= u'Z') b = WCHAR(b + 32);
    if (a != b) return false;
  }
  return true;
}

// The text after a prefix stays below the folder it is joined to: no ':'
// and no ".." component.
bool RestStaysInside(const WCHAR* rest) {
  size_t start = 0;
  for (size_t i = 0;; ++i) {
    const WCHAR c = rest[i];
    if (c == u':') return false;
    if (c == 0 || c == u'\\' || c == u'/') {
      if (i - start == 2 && rest[start] == u'.' && rest[start + 1] == u'.') return false;
      if (c == 0) return true;
      start = i + 1;
    }
  }
}

// folder + "\" + rest into out[units]; false when it does not fit.
bool Join(WCHAR* out, size_t units, const WCHAR* folder, const WCHAR* rest) {
  while (*rest == u'\\') ++rest;
  if (!folder || !folder[0]) return false;
  const size_t n = static_cast<size_t>(lstrlenW(folder));
  return sfile_text::Join(out, units, folder, folder[n - 1] == u'\\' ? u"" : u"\\", rest);
}

bool DriverFolder(WCHAR* out, DrvContext* ctx) {
  SfileCopyText(out, SfileGetDriverDir(ctx), kPathUnits);
  size_t n = static_cast<size_t>(lstrlenW(out));
  while (n > 3 && out[n - 1] == u'\\') out[--n] = 0;
  return out[0] != 0;
}

}  // namespace

void SetupMakeSystemPathSafe(WCHAR* out, const WCHAR* name) { SetupMakeSystemPath(out, kPathUnits, name); }

bool SetupIsPlainFileName(const WCHAR* name) {
  if (!name || !name[0]) return false;
  if ((name[0] == u'.' && !name[1]) || (name[0] == u'.' && name[1] == u'.' && !name[2])) return false;
  for (const WCHAR* p = name; *p; ++p)
    if (*p == u'\\' || *p == u'/' || *p == u':') return false;
  return true;
}

namespace {

// The highest n for which the section lists the key "<entry>n", or -1 when
// its keys could not be read whole.
int HighestListedIndex(const WCHAR* section, const WCHAR* entry, const WCHAR* file) {
  constexpr DWORD kUnits = 1 << 16;
  std::vector<WCHAR> keys(kUnits);
  const DWORD n = ProfGetString(section, nullptr, u"", keys.data(), kUnits, file);
  if (n + 2 >= kUnits) return -1;
  const size_t prefix = static_cast<size_t>(lstrlenW(entry));
  int highest = 0;
  for (const WCHAR* k = keys.data(); *k; k += lstrlenW(k) + 1) {
    size_t i = 0;
    while (i < prefix && k[i] && (k[i] | 0x20) == (entry[i] | 0x20)) ++i;
    if (i < prefix || !k[i]) continue;
    long long index = 0;
    for (; k[i] >= u'0' && k[i] <= u'9' && index <= 0xFFFF; ++i) index = index * 10 + (k[i] - u'0');
    if (!k[i] && index > highest && index <= 0xFFFF) highest = static_cast<int>(index);
  }
  return highest;
}

}  // namespace

int SetupReadSetCount(const WCHAR* section, const WCHAR* key, int max, int absent, const WCHAR* file) {
  WCHAR text[24];
  if (ProfGetString(section, key, u"\x01", text, 24, file) == 1 && text[0] == 1) return absent;
  // A count a hostile file gives is bounded by the slots it indexes: signs,
  // blanks and letters read as 0, a huge number as the limit.
  long long value = 0;
  size_t i = 0;
  if (!text[0]) return 0;
  for (; text[i]; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return 0;
    value = value * 10 + (text[i] - u'0');
    if (value > max) {
      value = max;
      break;
    }
  }
  // A list count ("NumDeficonfiles" over "Deficonfiles1" ..) larger than a
  // real set needs stops at the last entry the file lists: every slot past
  // it reads as absent, and a count of 99,999,999 would cost a read each.
  constexpr long long kPlainCount = 64;
  if (value > kPlainCount && key[0] == u'N' && key[1] == u'u' && key[2] == u'm' && key[3]) {
    const int highest = HighestListedIndex(section, key + 3, file);
    if (highest >= 0 && highest < value) value = highest;
  }
  return static_cast<int>(value);
}

int SetupResolveListedPath(WCHAR* path, size_t capacity, int mode, DrvContext* ctx) {
  if (!path || capacity == 0 || !path[0]) return 0;
  if (path[1] == u':') return 1;
  WCHAR scratch[kPathUnits];
  if (static_cast<size_t>(lstrlenW(path)) >= kPathUnits) return 0;
  SfileCopyText(scratch, path, kPathUnits);
  const bool install = mode != 0 && SysIsNt5OrLater();
  WCHAR folder[kPathUnits] = {};
  const WCHAR* rest = scratch;
  if (StartsWith(scratch, u"%windir%")) {
    rest = scratch + 8;
    if (install) DriverFolder(folder, ctx);
    else GetWindowsDirectoryW(folder, kPathUnits);
  } else if (StartsWith(scratch, u"%sysdir%")) {
    rest = scratch + 8;
    if (install) SfileResolveSharedDataDir(folder, kPathUnits, ctx);
    else GetSystemDirectoryW(folder, kPathUnits);
  } else if (StartsWith(scratch, u"..\\")) {
    GetSystemDirectoryW(folder, kPathUnits);
    while (StartsWith(rest, u"..\\")) {
      rest += 3;
      WCHAR* cut = folder + lstrlenW(folder);
      while (cut > folder && *cut != u'\\') --cut;
      if (cut <= folder + 2) return 0;  // nothing left to climb above the drive
      *cut = 0;
    }
  } else if (StartsWith(scratch, u".\\")) {
    rest = scratch + 2;
    if (install) DriverFolder(folder, ctx);
    else GetSystemDirectoryW(folder, kPathUnits);
  } else {
    if (install) DriverFolder(folder, ctx);
    else GetSystemDirectoryW(folder, kPathUnits);
  }
  if (!rest[0] || !RestStaysInside(rest)) return 0;
  WCHAR built[kPathUnits];
  if (!Join(built, kPathUnits, folder, rest) || static_cast<size_t>(lstrlenW(built)) >= capacity) return 0;
  SfileCopyText(path, built, capacity);
  return 1;
}

int SetupResolveInstallPath(WCHAR* path, size_t capacity, DrvContext* ctx) {
  if (!path || !SfileHasShortExtension(path)) return 0;
  return SetupResolveListedPath(path, capacity, 1, ctx);
}

int SetupResolveListedPathPlain(WCHAR* path, size_t capacity, DrvContext* ctx) {
  return SetupResolveListedPath(path, capacity, 0, ctx);
}

int SetupIsUsableFile(const WCHAR* path) { return path && SfileHasShortExtension(path) && FileExists(path) ? 1 : 0; }

int SetupIsRsbFile(const WCHAR* path) {
  if (!SetupIsUsableFile(path)) return 0;
  size_t n = 0;
  const WCHAR* ext = SfileFindExtension(path, &n);
  return n == 3 && StartsWith(ext, u"rsb") ? 1 : 0;
}

// ---- Presets ------------------------------------------------------------------------

namespace {

// Appends a qualifying preset; with the qualification flag the tests are
// asked again, so a preset that fails them is never registered.
int RegisterDefaultPreset(const WCHAR* copy, const WCHAR* listed, const WCHAR* name, const WCHAR* comment,
                          DWORD flags, DrvContext* ctx) {
  if ((flags & kImportQualify) && !(SetupPresetNotDisabled(listed, ctx) && SetupCheckPresetConditions(listed, ctx) &&
                                    SetupCheckPresetTintBlock(listed, ctx)))
    return 0;
  return FmPresetAppend(ctx, copy, name && name[0] ? name : u"NoName", comment ? comment : u"");
}

// 1 when one of the first `count` preset entries names `copy`.
bool ListsCopy(const WCHAR* copy, int count, DrvContext* ctx) {
  for (int n = 0; n < count; ++n) {
    WCHAR key[32], path[kUlistPathUnits];
    UlistFormatPresetKey(key, n, 0);
    if (UlistReadEntryPath(ctx, key, path) && SameText(path, copy)) return true;
  }
  return false;
}

// Installs a listed file and its registered copy as the import flags ask.
int InstallListed(const WCHAR* listed, const WCHAR* copy, DWORD flags, DrvContext* ctx, DWORD copyFlags) {
  const bool batch = (flags & kImportBatch) != 0;
  int ok = SfileInstallFile(listed, nullptr, 2, ctx);
  if (!ok && batch) ok = SfileInstallFile(listed, nullptr, 2, ctx);
  if (!FileExists(copy)) {
    if (batch) ok = SfileInstallFile(copy, nullptr, 1, ctx);
    else ok = 1;
    WCHAR version[16] = {};
    if (!FileExists(copy) || ProfGetString(UlistGetSection(ctx), u"RstVersion", u"", version, 16, copy) == 0)
      if (SetupCopySettingsFile(copy, listed, copyFlags, ctx)) ok = 1;
  } else if (!(flags & kImportKeepCopies)) {
    SetupCopySettingsFile(copy, listed, copyFlags, ctx);
  }
  return ok;
}

}  // namespace

int SetupImportDefaultPresets(const WCHAR* set, const WCHAR* language, DWORD flags, DrvContext* ctx, int count,
                              PresetImportEntry* entries) {
  if (!set || !language || !ctx || !ctx->work) return 0;
  WCHAR ini[kPathUnits];
  SfileCopyText(ini, SfileGetPrinterIniPath(ctx), kPathUnits);
  const WCHAR* section = UlistGetSection(ctx);
  const bool batch = (flags & kImportBatch) != 0;
  if ((flags & kImportRegister) && !(flags & kImportRebuild) && !(batch && (flags & kImportQualify)) && ini[0])
    ProfWriteString(section, u"Count", u"0", ini);
  int c = UlistGetPresetCount(ctx);
  const int n = SetupReadSetCount(language, u"NumDeficonfiles", kListLimit, 0, set);
  if (n == 0) return 1;
  if (!sfile_text::IsAbsolute(ini)) return 0;
  int result = 1;
  for (int i = 1; i <= n; ++i) {
    WCHAR key[32];
    wsprintfW(key, u"Deficonfiles%u", i);
    WCHAR listed[kPathUnits + 1] = {};
    if (!ReadText(language, key, listed, kPathUnits + 1, set) || !SetupResolveInstallPath(listed, kPathUnits, ctx))
      continue;
    WCHAR copy[kPathUnits];
    if (!SfileMakeRsrPath(copy, listed, kPathUnits, ctx)) continue;
    if (flags & kImportRegister) {
      WCHAR name[kPathUnits] = {}, comment[kPathUnits] = {};
      ProfGetString(language, u"setname", u"", name, kPathUnits, listed);
      ProfGetString(language, u"setcomment", u"", comment, kPathUnits, listed);
      bool add = false;
      if (flags & kImportQualify) {
        if (SetupPresetNotDisabled(listed, ctx) && SetupCheckPresetConditions(listed, ctx) &&
            SetupCheckPresetTintBlock(listed, ctx)) {
          if (batch) {
            // A batch installation keeps the list it finds: one the spooler
            // runs again after a crash already lists the copies it made.
            add = !ListsCopy(copy, c, ctx);
          } else if (!SetupFindPresetDuplicate(copy, name, count, entries, nullptr) && i != 1 &&
                     (flags & kImportRebuild)) {
            add = true;
            if (!SfileCheckHeader(copy, section, kSfileRead | kSfilePreset, 0, ctx, nullptr, nullptr, nullptr, 0))
              SetupCopySettingsFile(copy, listed, kSfilePreset, ctx);
          }
        }
      } else {
        add = SetupPresetNotDisabled(listed, ctx) != 0;
      }
      // A file the set lists but the driver folder does not hold, with no
      // copy made earlier, would be an entry that loads nothing.
      if (add && !FileExists(listed) && !FileExists(copy)) add = false;
      if (add) {
        if (c + 1 > kPresetLimit) break;
        if (RegisterDefaultPreset(copy, listed, name, comment, flags, ctx)) ++c;
      }
      if (flags & kImportCopy) SetupCopySettingsFile(copy, listed, kSfilePreset, ctx);
    }
    if ((flags & kImportInstall) && !InstallListed(listed, copy, flags, ctx, kSfilePreset)) result = 0;
    if (flags & kImportDelete) SfileDelete(copy);
  }
  if (batch && result == 1) ProfWriteString(language, u"DrvInstPresetDone", u"1", set);
  return result;
}

int SetupImportDefaultQuality(const WCHAR* set, const WCHAR* language, DWORD flags, DrvContext* ctx) {
  if (!set || !language || !ctx || !ctx->work) return 0;
  WCHAR ini[kPathUnits];
  SfileCopyText(ini, SfileGetPrinterIniPath(ctx), kPathUnits);
  const WCHAR* section = UlistGetSection(ctx);
  if ((flags & kImportRegister) && ini[0]) ProfWriteString(section, u"QualityCount", u"0", ini);
  const int n = SetupReadSetCount(language, u"NumDefqualityfiles", kListLimit, 0, set);
  if (n == 0) return 1;
  if (!sfile_text::IsAbsolute(ini)) return 0;
  const bool batch = (flags & kImportBatch) != 0;
  int c = UlistGetQualityCount(ctx);
  int result = 1;
  for (int i = 1; i <= n; ++i) {
    WCHAR key[32];
    wsprintfW(key, u"Defqualityfiles%u", i);
    WCHAR listed[kPathUnits + 1] = {};
    if (!ReadText(language, key, listed, kPathUnits + 1, set) || !SetupResolveInstallPath(listed, kPathUnits, ctx))
      continue;
    WCHAR copy[kPathUnits];
    if (!SfileMakeRsrPath(copy, listed, kPathUnits, ctx)) continue;
    if (flags & kImportRegister) {
      WCHAR name[kPathUnits] = {};
      ProfGetString(language, u"qualityname", u"", name, kPathUnits, listed);
      if (c < 256 && (FileExists(listed) || FileExists(copy))) {
        // The entry's keys first, the count last: a reader never counts an
        // entry without its keys.
        WCHAR entry[40], count[12];
        UlistFormatQualityKey(entry, c, 0);
        SysAcquireSettingsMutex(ctx);
        ProfWriteString(section, entry, copy, ini);
        WCHAR nameKey[48];
        wsprintfW(nameKey, u"%sName", entry);
        ProfWriteString(section, nameKey, name[0] ? name : u"NoName", ini);
        wsprintfW(count, u"%d", c + 1);
        ProfWriteString(section, u"QualityCount", count, ini);
        SysReleaseSettingsMutex(ctx);
        ++c;
      }
      if (flags & kImportCopy) SetupCopySettingsFile(copy, listed, kSfileQuality, ctx);
    }
    if ((flags & kImportInstall) && !InstallListed(listed, copy, flags, ctx, kSfileQuality)) result = 0;
    if (flags & kImportDelete) SfileDelete(copy);
  }
  if (batch && result == 1) ProfWriteString(language, u"DrvInstQualityDone", u"1", set);
  return result;
}

// ---- The set's printer-side items, custom sizes and watermarks --------------------

void SetupLoadPrinterSection(const WCHAR* set, DrvContext* ctx) {
  if (set && set[0] && ctx) SfileWritePrinterSection(set, kSfileDefaults | kSfileRead, ctx);
}

int SetupImportDefaultSet(const WCHAR* set, const WCHAR* language, DWORD flags, DrvContext* ctx) {
  SetupLoadPrinterSection(set, ctx);
  const int presets = SetupImportDefaultPresets(set, language, flags | kImportRegister, ctx, 0, nullptr);
  const int quality = SetupImportDefaultQuality(set, language, flags | kImportRegister, ctx);
  return presets && quality ? 1 : 0;
}

int SetupLoadBatchPrinterSide(const WCHAR* set, const WCHAR* /*language*/, DrvContext* ctx) {
  if (!set || !ctx) return 1;
  SfileLoad(ctx->printer, set, kSfileDefaults, ctx);
  SetupLoadPrinterSection(set, ctx);
  CtxSetPresentUIMode(ctx, ItemGetRaw(ctx, 36, nullptr) != 0 ? 1 : 0);
  return 1;
}

namespace {

// Loads `section` of the set into the context as a settings-file load of
// its own section: the printer-name buffer holds the section name for the
// load and is put back after it.
int LoadSetSection(const WCHAR* set, const WCHAR* section, DWORD flags, DrvContext* ctx) {
  WCHAR* name = ctx->work->printerSection;
  WCHAR own[kNameUnits];
  SfileCopyText(own, name, kNameUnits);
  SfileCopyText(name, section, kNameUnits);
  const int ok = SfileLoad(ctx->printer, set, flags, ctx);
  SfileCopyText(name, own, kNameUnits);
  return ok;
}

}  // namespace

int SetupLoadBatchCustomSizes(const WCHAR* set, const WCHAR* language, DrvContext* ctx) {
  if (!set || !language || !ctx || !ctx->work) return 1;
  const int n = SetupReadSetCount(language, u"FreeSizeCount", UlistGetCustomSizeSlotCount(ctx), 0, set);
  for (int i = 0; i < n; ++i) {
    for (WORD id = kFreeSizeFirst; id <= kFreeSizeLast; ++id)
      if (ContextItem* item = ItemFind(ctx, id)) {
        if (ItemIsTextType(ItemType(item))) ItemSetText(ctx, item, u"");
        else ItemWriteValueQuiet(ctx, item, 0);
      }
    WCHAR section[64];
    wsprintfW(section, u"FreeSize%d%s", i, language);
    // A size without a user name is a whole size: the load reports the
    // empty name as a key it could not read, so the slot counts as loaded
    // when the section gives its width and length.
    const bool loaded = LoadSetSection(set, section, kSfileCustomTarget, ctx) != 0;
    WCHAR width[16] = {}, length[16] = {};
    if (loaded || (ReadText(section, u"wdmFreeSizeWidth", width, 16, set) &&
                   ReadText(section, u"wdmFreeSizeLength", length, 16, set)))
      UlistSaveCustomSizeByIndex(ctx, i);
  }
  return 1;
}

int SetupLoadBatchWatermarks(const WCHAR* set, const WCHAR* language, DrvContext* ctx) {
  if (!set || !language || !ctx || !ctx->work) return 1;
  const int n = SetupReadSetCount(language, u"StampCount", 256, 0, set);
  if (UlistGetWatermarkCount(ctx) < n) UlistSetWatermarkCount(ctx, n);
  const uint64_t id = ItemGetRaw(ctx, 118, nullptr);
  for (int i = 0; i < n; ++i) {
    WCHAR section[64];
    wsprintfW(section, u"Stamp%d%s", i, language);
    if (UlistLoadWatermarkSectionFromFile(set, nullptr, section, ctx)) UlistSaveWatermarkByIndex(ctx, i);
  }
  ItemSetRaw(ctx, 118, id);
  return 1;
}
