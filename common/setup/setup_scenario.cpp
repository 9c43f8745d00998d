// The scenario install set written beside a saved settings file: a default
// set (".rsb") in the form the batch installation reads, one preset file per
// preset entry, one quality file per quality entry, and a list file next to
// the saved file that names them; and its removal.
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "setup/setup_batch_run.h"
#include "setup/setup_scenario.h"
#include "storage/data_folders.h"
#include "storage/data_folders_text.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"

using namespace setup_detail;

namespace {

constexpr DWORD kSectionUnits = 0x7FFF;
constexpr int kIndexCharacters = 36;  // "0"-"9", then "A"-"Z"
constexpr const WCHAR* kData = u"ScenarioInstallData";

WCHAR Digit36(unsigned d) { return d < 10 ? WCHAR(u'0' + d) : WCHAR(u'A' + (d - 10)); }

// A whole section of `source` into `target` under another name. A read
// that fills the buffer is cut, and a cut section is never written.
// Returns 1 written, 0 missing, empty, cut or not written.
int CopyWholeSection(WCHAR* buffer, const WCHAR* source, const WCHAR* from, const WCHAR* target, const WCHAR* to) {
  const DWORD got = GetPrivateProfileSectionW(from, buffer, kSectionUnits, source);
  if (got == 0 || got >= kSectionUnits - 2) return 0;
  if (!WritePrivateProfileSectionW(to, buffer, target)) return 0;
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, target);
  return 1;
}

int WriteDataKeys(const WCHAR* file, DrvContext* ctx) {
  const WCHAR* driver = PdataGetDriverName(ctx);
  return ProfWriteString(kData, u"DriverType", u"ZELT", file) && ProfWriteString(kData, u"RstFileOSVersion", u"1", file) &&
         ProfWriteString(kData, u"DriverVersion", DriverVersionText(), file) &&
         ProfWriteString(kData, u"DrvInst", driver ? driver : u"", file);
}

// The export folder's file named "R" + code + index + "." + extension.
bool SetFileName(WCHAR* out, const WCHAR* folder, const WCHAR* code, WCHAR index, const WCHAR* ext) {
  WCHAR name[32];
  wsprintfW(name, u"R%s%c.%s", code, index, ext);
  if (!folder) return sfile_text::Join(out, kPathUnits, name);
  return sfile_text::Join(out, kPathUnits, folder, u"\\", name);
}

// The export folder and the set code of a ".rsb" path "<folder>\R<C>1.rsb".
bool SplitSetPath(const WCHAR* rsb, WCHAR* folder, WCHAR* code) {
  if (!FolderOf(rsb, folder, kPathUnits)) return false;
  const WCHAR* name = SfileFindFileName(rsb);
  if (lstrlenW(name) != 12 || name[0] != u'R') return false;
  for (int i = 0; i < 6; ++i) code[i] = name[1 + i];
  code[6] = 0;
  return true;
}

bool IsDigits(const WCHAR* s, int n) {
  for (int i = 0; i < n; ++i)
    if (s[i] < u'0' || s[i] > u'9') return false;
  return true;
}

// An export in progress leaves a marker in its folder, "~zx" and the 8 hex
// digits of its process id (short enough for the longest folder name the
// export makes), naming the list file it will write. The process holds its
// guard from its first export to its end: a marker whose guard nobody
// holds was left by an export that died before its list file named the
// folder, which nothing else would ever remove.
constexpr const WCHAR* kBusySection = u"Export";
constexpr const WCHAR* kBusyKey = u"ListFile";

void BusyGuardName(WCHAR* out, unsigned long pid) { wsprintfW(out, u"zelt-export-%08lx", pid); }

bool BusyMarkerPath(WCHAR* out, const WCHAR* folder, unsigned long pid) {
  WCHAR name[16];
  wsprintfW(name, u"~zx%08lx", pid);
  return sfile_text::Join(out, kPathUnits, folder, u"\\", name);
}

void HoldBusyGuard() {
  static HANDLE guard = nullptr;
  if (guard) return;
  WCHAR name[32];
  BusyGuardName(name, static_cast<unsigned long>(GetCurrentProcessId()));
  guard = CreateMutexW(nullptr, FALSE, name);
}

// Whether the list file a marker names exists and names a set in `folder`:
// the export finished and only the marker's removal was lost.
bool ListNamesFolder(const WCHAR* marker, const WCHAR* folder) {
  WCHAR list[kPathUnits] = {}, rsb[kPathUnits] = {}, owner[kPathUnits];
  ProfGetString(kBusySection, kBusyKey, u"", list, kPathUnits, marker);
  if (!list[0] || !FileExists(list)) return false;
  ProfGetString(kData, u"DefaultRst", u"", rsb, kPathUnits, list);
  return rsb[0] && FolderOf(rsb, owner, kPathUnits) && SameText(owner, folder);
}

// Whether `name` is a busy name ("~zx" and 8 hex digits) whose process
// holds no guard any more.
bool DeadBusyName(const WCHAR* name) {
  if (lstrlenW(name) != 11 || name[0] != u'~' || name[1] != u'z' || name[2] != u'x') return false;
  unsigned long pid = 0;
  for (int i = 3; i < 11; ++i) {
    const WCHAR c = name[i];
    const int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
    if (d < 0) return false;
    pid = pid * 16 + static_cast<unsigned long>(d);
  }
  WCHAR guard[32];
  BusyGuardName(guard, pid);
  HANDLE alive = OpenMutexW(SYNCHRONIZE, FALSE, guard);
  if (alive) CloseHandle(alive);
  return !alive;
}

// Removes what dead exports left under `zelt`: a staging folder that never
// became an export folder, and an export folder still marked busy whose
// list file does not name it.
void RemoveDeadExports(const WCHAR* zelt) {
  WCHAR mask[kPathUnits];
  if (!sfile_text::Join(mask, kPathUnits, zelt, u"\\*")) return;
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW(mask, &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    WCHAR folder[kPathUnits], marker[kPathUnits];
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !sfile_text::Join(folder, kPathUnits, zelt, u"\\", found.cFileName))
      continue;
    const bool staging = DeadBusyName(found.cFileName);
    if (!staging && (lstrlenW(found.cFileName) < 14 || !IsDigits(found.cFileName, 14))) continue;
    WIN32_FIND_DATAW inner = {};
    if (!sfile_text::Join(marker, kPathUnits, folder, u"\\~zx*")) continue;
    HANDLE markers = FindFirstFileW(marker, &inner);
    bool dead = false;
    if (markers != INVALID_HANDLE_VALUE) {
      do dead = DeadBusyName(inner.cFileName) && sfile_text::Join(marker, kPathUnits, folder, u"\\", inner.cFileName);
      while (!dead && FindNextFileW(markers, &inner));
      FindClose(markers);
    }
    if (staging) {
      if (!dead) sfile_text::Join(marker, kPathUnits, folder, u"\\x");
      SetupRemoveExportFolder(marker);
      RemoveDirectoryW(folder);
    } else if (dead) {
      if (ListNamesFolder(marker, folder)) {
        DeleteFileW(marker);
      } else {
        SetupRemoveExportFolder(marker);
      }
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace

void SetupMakeSetCode(const SYSTEMTIME* t, WCHAR* code) {
  // Seconds since 1970 in a calendar of 31-day months and 372-day years,
  // wrapping in 32 bits as the stored codes do.
  uint32_t v = uint32_t(t->wYear - 1970) * 372u + uint32_t(t->wMonth - 1) * 31u + uint32_t(t->wDay - 1);
  v = ((v * 24u + t->wHour) * 60u + t->wMinute) * 60u + t->wSecond;
  for (int i = 5; i >= 0; --i) {
    code[i] = Digit36(v % 36);
    v /= 36;
  }
  code[6] = 0;
}

void SetupIncrementBase36(WCHAR* code) {
  for (int i = 5; i >= 0; --i) {
    WCHAR& c = code[i];
    if (c == u'Z') {
      c = u'0';
      continue;  // carry; out of the first digit it is dropped
    }
    c = c == u'9' ? u'A' : WCHAR(c + 1);
    return;
  }
}

void SetupDecrementBase36(WCHAR* code) {
  for (int i = 5; i >= 0; --i) {
    WCHAR& c = code[i];
    if (c == u'0') {
      c = u'Z';
      continue;
    }
    c = c == u'A' ? u'9' : WCHAR(c - 1);
    return;
  }
}

int SetupMakeListFilePath(WCHAR* out, const WCHAR* saved) {
  const size_t n = static_cast<size_t>(lstrlenW(saved));
  size_t dot = n;
  const WCHAR* name = SfileFindFileName(saved);
  const size_t nameAt = static_cast<size_t>(name - saved);
  for (size_t i = n; i > nameAt; --i)
    if (saved[i - 1] == u'.') {
      dot = i - 1;
      break;
    }
  // Without a dot the list file is the saved path + ".lst"; an extension of
  // any length is replaced whole.
  WCHAR stem[kPathUnits];
  if (dot >= kPathUnits) return 0;
  for (size_t i = 0; i < dot; ++i) stem[i] = saved[i];
  stem[dot] = 0;
  return sfile_text::Join(out, kPathUnits, stem, u".lst") ? 1 : 0;
}

int SetupMakeExportPath(const WCHAR* saved, WCHAR* out, DrvContext* ctx) {
  if (!saved || !out || !ctx) return 0;
  WCHAR base[kPathUnits];
  SfileCopyText(base, SfileFindFileName(saved), kPathUnits);
  for (int i = lstrlenW(base); i > 0; --i)
    if (base[i - 1] == u'.') {
      base[i - 1] = 0;
      break;
    }
  WCHAR folder[kPathUnits] = {};
  if (!SfileResolveSharedDataDir(folder, kPathUnits, ctx) || !folder[0]) return 0;
  const int room = 260 - 34 - lstrlenW(folder);
  if (room < 1) return 0;
  if (lstrlenW(base) > room) base[room] = 0;
  int result = SfileCreateSharedDataDirCtx(ctx) ? 1 : 0;
  WCHAR zelt[kPathUnits];
  if (!sfile_text::Join(zelt, kPathUnits, folder, u"\\zelt")) return 0;
  if (result && !CreateDirectoryW(zelt, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) result = 0;
  if (result) {
    RemoveDeadExports(zelt);
    HoldBusyGuard();
  }
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  WCHAR stamp[16];
  wsprintfW(stamp, u"%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  WCHAR code[8];
  SetupMakeSetCode(&now, code);
  WCHAR named[kPathUnits], set[kPathUnits];
  if (!sfile_text::Join(named, kPathUnits, stamp, base) || !sfile_text::Join(set, kPathUnits, zelt, u"\\", named))
    return 0;
  SetFileName(out, set, code, u'1', u"rsb");
  // The folder comes into being with its busy marker in it: made under a
  // staging name of this process, marked, then renamed. A folder of the
  // same name made earlier (a save within the same second) is marked in
  // place. The export's end removes the marker.
  const auto pid = static_cast<unsigned long>(GetCurrentProcessId());
  WCHAR staging[kPathUnits] = {}, marker[kPathUnits] = {}, list[kPathUnits];
  const DWORD attributes = GetFileAttributesW(set);
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (result && (!BusyMarkerPath(staging, zelt, pid) || !SetupMakeListFilePath(list, saved))) result = 0;
  // Any file of the staging folder names it for the removal of its files.
  WCHAR stagingFile[kPathUnits] = {};
  if (result && !exists) {
    // A staging folder of this process's id already there is a dead one's.
    if (sfile_text::Join(stagingFile, kPathUnits, staging, u"\\x")) SetupRemoveExportFolder(stagingFile);
    RemoveDirectoryW(staging);
    if (!CreateDirectoryW(staging, nullptr)) result = 0;
  }
  if (result && (!BusyMarkerPath(marker, exists ? set : staging, pid) ||
                 !ProfWriteString(kBusySection, kBusyKey, list, marker)))
    result = 0;
  if (result && !exists && !MoveFileExW(staging, set, 0)) result = 0;
  if (!result && stagingFile[0]) {
    SetupRemoveExportFolder(stagingFile);
    RemoveDirectoryW(staging);
  }
  return result;
}

int SetupExportScenario(const WCHAR* saved, const WCHAR* rsb, DrvContext* ctx) {
  if (!saved || !rsb || !ctx || !ctx->work) return 0;
  WCHAR folder[kPathUnits], code[8];
  if (!SplitSetPath(rsb, folder, code)) return 0;
  WCHAR ini[kPathUnits], section[kNameUnits], lang[8];
  SfileCopyText(ini, SfileGetPrinterIniPath(ctx), kPathUnits);
  SfileCopyText(section, UlistGetSection(ctx), kNameUnits);
  SfileCopyText(lang, SfileGetLanguageCode(ctx), 8);
  if (!ini[0] || !section[0] || !lang[0]) return 0;
  WCHAR* buffer = static_cast<WCHAR*>(SysAllocZero((kSectionUnits + 2) * sizeof(WCHAR)));
  if (!buffer) return 0;
  const int presets = UlistGetPresetCount(ctx);
  const int qualities = UlistGetQualityCount(ctx);
  // A list longer than the index characters would name files outside the
  // rule (and past 'Z' with a backslash): such a set is not exported.
  int ok = presets <= kIndexCharacters && qualities <= kIndexCharacters;
  WCHAR plusOne[8];
  SfileCopyText(plusOne, code, 8);
  SetupIncrementBase36(plusOne);
  WCHAR path[kPathUnits], key[48], text[kPathUnits], number[12];

  // The saved file and the default set's lists.
  ok = ok && WriteDataKeys(saved, ctx);
  if (ok) {
    wsprintfW(number, u"%d", presets);
    ok = ProfWriteString(lang, u"NumDeficonfiles", number, rsb);
    for (int i = 0; ok && i < presets; ++i) {
      SetFileName(path, nullptr, code, Digit36(unsigned(i)), u"rsd");
      wsprintfW(key, u"Deficonfiles%u", i + 1);
      wsprintfW(text, u"%%sysdir%%%s", path);
      ok = ProfWriteString(lang, key, text, rsb);
    }
    wsprintfW(number, u"%d", qualities);
    ok = ok && ProfWriteString(lang, u"NumDefqualityfiles", number, rsb);
    for (int i = 0; ok && i < qualities; ++i) {
      SetFileName(path, nullptr, plusOne, Digit36(unsigned(i)), u"rsq");
      wsprintfW(key, u"Defqualityfiles%u", i + 1);
      wsprintfW(text, u"%%sysdir%%%s", path);
      ok = ProfWriteString(lang, key, text, rsb);
    }
  }
  if (ok) {
    SfileWriteHeader(rsb, nullptr, ctx, lang, nullptr, 0);
    WCHAR* itemKey = static_cast<WCHAR*>(SysAllocZero(261 * sizeof(WCHAR)));
    if (itemKey) {
      ProfHeldWrites held(rsb);
      SfileTransferItemRange(rsb, kSfileWrite, ctx, lang, itemKey, 10001, 10434);
      SfileTransferItemRange(rsb, kSfileWrite, ctx, lang, itemKey, 1495, 1585);
      SysFreeBlock(itemKey);
    } else {
      ok = 0;
    }
  }
  if (ok) {
    // A queue that never had a custom-size list (its defaults gave none)
    // exports an empty one; a list with a hole still fails the export.
    int present = 0;
    for (int slot = 0; slot < 10; ++slot) {
      WCHAR name[kNameUnits];
      UlistFormatCustomSizeSection(name, slot, nullptr, ctx);
      if (GetPrivateProfileSectionW(name, buffer, 4, ini) > 0) ++present;
    }
    const int sizes = present == 0 ? 0 : 10;
    wsprintfW(number, u"%d", sizes);
    ok = ProfWriteString(lang, u"FreeSizeCount", number, rsb);
    for (int slot = 0; ok && slot < sizes; ++slot) {
      WCHAR name[kNameUnits];
      UlistFormatCustomSizeSection(name, slot, nullptr, ctx);
      ok = CopyWholeSection(buffer, ini, name, rsb, name);
    }
  }
  if (ok) {
    const int stamps = UlistGetWatermarkCount(ctx);
    wsprintfW(number, u"%d", stamps);
    ok = ProfWriteString(lang, u"StampCount", number, rsb);
    for (int n = 0; ok && n < stamps; ++n) {
      WCHAR name[kNameUnits];
      UlistFormatWatermarkSection(name, n, nullptr, ctx);
      ok = CopyWholeSection(buffer, ini, name, rsb, name);
    }
  }
  ok = ok && WriteDataKeys(rsb, ctx) && ProfWriteString(kData, u"DefaultRstName", saved, rsb);

  // The preset files.
  WCHAR last[kPathUnits];
  SfileCopyText(last, rsb, kPathUnits);
  for (int i = 0; ok && i < presets; ++i) {
    SetFileName(path, folder, code, Digit36(unsigned(i)), u"rsd");
    WCHAR file[kPathUnits] = {};
    ProfGetString(section, UlistFormatPresetKey(key, i, 0), u"", file, kPathUnits, ini);
    ok = file[0] && CopyWholeSection(buffer, file, section, path, lang);
    if (!ok) break;
    ProfGetString(section, UlistFormatPresetKey(key, i, 1), u"", text, kPathUnits, ini);
    ok = ProfWriteString(lang, u"setname", text, path);
    ProfGetString(section, UlistFormatPresetKey(key, i, 2), u"", text, kPathUnits, ini);
    ok = ok && ProfWriteString(lang, u"setcomment", text, path);
    for (const WCHAR* own : {u"condition", u"disable"}) {
      if (ok && GetPrivateProfileSectionW(own, buffer, 4, file) > 0) ok = CopyWholeSection(buffer, file, own, path, own);
    }
    ok = ok && WriteDataKeys(path, ctx);
    SfileCopyText(last, path, kPathUnits);
  }
  const bool locked = TblIsSwitchOn(ctx, 2, nullptr) && ItemAnyLockSet(ctx);
  if (ok && locked) {
    FmRecord<kFmEventExportPresets> exported{last};
    CtxBroadcastEvent(ctx, kFmEventExportPresets, &exported);
  }

  // The quality files, under the next code.
  SfileCopyText(last, rsb, kPathUnits);
  for (int i = 0; ok && i < qualities; ++i) {
    SetFileName(path, folder, plusOne, Digit36(unsigned(i)), u"rsq");
    WCHAR file[kPathUnits] = {};
    UlistFormatQualityKey(key, i, 0);
    ProfGetString(section, key, u"", file, kPathUnits, ini);
    ok = file[0] && CopyWholeSection(buffer, file, section, path, lang);
    if (!ok) break;
    WCHAR nameKey[56];
    wsprintfW(nameKey, u"%sName", key);
    ProfGetString(section, nameKey, u"", text, kPathUnits, ini);
    ok = ProfWriteString(lang, u"qualityname", text, path) && WriteDataKeys(path, ctx);
    SfileCopyText(last, path, kPathUnits);
  }
  if (ok && locked) {
    // The cleaning steps the set code once to reach the quality files, so
    // it is handed a file under the set's own code.
    FmRecord<kFmEventExportQuality> exported{rsb};
    CtxBroadcastEvent(ctx, kFmEventExportQuality, &exported);
  }

  // The list file beside the saved one.
  WCHAR list[kPathUnits];
  ok = ok && SetupMakeListFilePath(list, saved);
  ok = ok && ProfWriteString(kData, u"TORVAZELTDriverFileList", u"1", list) &&
       ProfWriteString(kData, u"DefaultRst", rsb, list);
  for (int i = 0; ok && i < presets + qualities; ++i) {
    const bool preset = i < presets;
    const int n = preset ? i : i - presets;
    SetFileName(path, folder, preset ? code : plusOne, Digit36(unsigned(n)), preset ? u"rsd" : u"rsq");
    wsprintfW(key, u"OtherFiles%d", i + 1);
    ok = ProfWriteString(kData, key, path, list);
  }
  ok = ok && WriteDataKeys(list, ctx);
  SysFreeBlock(buffer);
  // Named by its list file, the set is whole: it no longer waits for its
  // process.
  if (ok && BusyMarkerPath(path, folder, static_cast<unsigned long>(GetCurrentProcessId()))) DeleteFileW(path);
  return ok ? 1 : 0;
}

int SetupRemoveExportFolder(const WCHAR* file) {
  WCHAR folder[kPathUnits], mask[kPathUnits];
  if (!file || !FolderOf(file, folder, kPathUnits) || !sfile_text::Join(mask, kPathUnits, folder, u"\\*.*")) return 0;
  int deleted = 0;
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW(mask, &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      WCHAR one[kPathUnits];
      if (!sfile_text::Join(one, kPathUnits, folder, u"\\", found.cFileName)) continue;
      SetFileAttributesW(one, FILE_ATTRIBUTE_NORMAL);
      if (DeleteFileW(one)) ++deleted;
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  return deleted > 0 && RemoveDirectoryW(folder) ? 1 : 0;
}

int SetupDeleteExport(const WCHAR* saved, DrvContext* ctx) {
  if (!saved) return 1;
  WCHAR list[kPathUnits];
  if (!SetupMakeListFilePath(list, saved) || !FileExists(list)) return 1;
  WCHAR rsb[kPathUnits] = {};
  ProfGetString(kData, u"DefaultRst", u"", rsb, kPathUnits, list);
  // Only an export folder is emptied: a direct child of the shared data
  // folder's "zelt" folder whose name begins with the 14 digits of its
  // time. A list file that names any other file loses only itself.
  WCHAR folder[kPathUnits], parent[kPathUnits], shared[kPathUnits] = {}, zelt[kPathUnits];
  const DWORD known = ctx ? SfileResolveSharedDataDir(shared, kPathUnits, ctx)
                          : SfileResolvePrinterSharedDataDir(shared, kPathUnits, nullptr);
  if (rsb[0] && FolderOf(rsb, folder, kPathUnits) && FolderOf(folder, parent, kPathUnits) && known &&
      sfile_text::Join(zelt, kPathUnits, shared, u"\\zelt") &&
      SameText(parent, zelt)) {
    const WCHAR* name = SfileFindFileName(folder);
    if (lstrlenW(name) >= 14 && IsDigits(name, 14)) SetupRemoveExportFolder(rsb);
  }
  SetFileAttributesW(list, FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(list);
  return 1;
}

int SetupCopyPrinterInformation(void*, const WCHAR* target, const WCHAR* source) {
  CopyKey(source, target, u"PrinterInformation", u"TORVAINFO");
  return 1;
}
