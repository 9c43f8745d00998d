// The installation's files: the per-printer ini seeded from the defaults
// file, the model registry file, the installation programs, the default
// files and the data-folder and spool-folder overrides.
#include "setup/setup_batch.h"
#include "setup/setup_batch_run.h"
#include "setup/setup_install.h"
#include "setup/setup_internal.h"
#include "setup/setup_list_paths.h"
#include "setup/setup_paths.h"
#include "storage/data_folders.h"
#include "storage/data_folders_text.h"
#include "storage/file_ops.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"

using namespace setup_detail;

namespace {

// Carries installation values from the defaults file, and from a batch ini, into the per-printer
// ini, the model registry file and the stored printer and driver data, and installs or runs the
// files that the defaults list. Paths from the getters are first copied into local buffers with
// null turned into an empty string, so later steps need only test the first character. Folder
// overrides pass through one judge, which writes nothing itself; the apply functions act on its
// verdict and then drop the keys they read.
struct KeyRow {
  const WCHAR* name;
  int kind;
};
// The keys the per-printer ini takes from the defaults file (kind 0) or
// from the caller's value (kinds 1-4), ended by a null row.
constexpr KeyRow kDefaultsKeyTable[] = {
    {u"MergeKey", 0},
    {u"MergeSubKey", 0},
    {u"MergeFilePath", 0},
    {u"MergeFileName", 0},
    {u"DrvDefJobMergeFileName", 0},
    {u"DrvDefJobMergeFileExt", 0},
    {u"DrvDefJobMergePath", 0},
    {u"APIJobMergeFileName", 0},
    {u"APIJobMergePath", 0},
    {u"APIUseFlag", 0},
    {u"DriverJobMergeFileName", 0},
    {u"DriverJobMergePath", 0},
    {u"SAVEPrnMethod", 0},
    {u"SAVEACT_FILEMERGEPRINT", 0},
    {u"APIAPLName", 0},
    {u"APIAPLInfo", 0},
    {u"DefaultRst", 1},
    {u"PresetRefresh", 2},
    {u"DefaultRst", 3},
    {u"BatchInstRst", 3},
    {u"BatchInstRst", 4},
    {u"DrvDefPreviewPath", 0},
    {nullptr, 0},
};
// The loops over the table stop at the null name, so that row must stay last. A new row changes
// the 23 here.
static_assert(sizeof kDefaultsKeyTable / sizeof kDefaultsKeyTable[0] == 23, "22 rows and the null row");

// Backs the pointer that SetupReadModelName returns: the next call on the same thread overwrites
// it, and callers must not free it.
thread_local WCHAR t_modelName[33];

// The value under the driver name in `section` of the defaults file, blanks
// skipped, into out[33].
bool ModelOf(const WCHAR* defaults, const WCHAR* section, const WCHAR* driverName, WCHAR* out) {
  // Holds 32 characters and the terminator; a longer value is cut. A value of blanks alone ends up
  // empty and counts as not found.
  WCHAR text[33];
  ProfGetString(section, driverName, u"", text, 33, defaults);
  const WCHAR* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  lstrcpynW(out, p, 33);
  return out[0] != 0;
}

// A value missing from its source file stays an empty string, which the writer skips. With three
// path buffers in each entry, the callers take the array from the heap instead of the stack.
struct RegistryEntry {
  WCHAR model[33];
  WCHAR loadDll[kPathUnits];
  WCHAR version[kPathUnits];
  WCHAR resDll[kPathUnits];
};

// Every model of the driver with the values the registry file should hold.
// Returns the count (at most `max`), -1 when no model name is found.
int RegistryEntries(DrvContext* ctx, RegistryEntry* out, int max) {
  const WCHAR* defaultsPath = SfileGetDefaultsIniPath(ctx);
  WCHAR defaults[kPathUnits];
  lstrcpynW(defaults, defaultsPath ? defaultsPath : u"", kPathUnits);
  const WCHAR* installPath = SfileGetInstallIniPath(ctx);
  WCHAR install[kPathUnits];
  lstrcpynW(install, installPath ? installPath : u"", kPathUnits);
  const WCHAR* driverName = PdataGetDriverName(ctx);
  if (!driverName || !driverName[0] || !defaults[0]) return -1;
  const WCHAR* library = MdlText(ctx->model, kMdlModelLibraryName);
  int n = 0;
  // Bounded: a defaults file with endless "Models%d" sections stops here.
  for (int i = 1; i <= 64 && n < max; ++i) {
    WCHAR section[16];
    wsprintfW(section, u"Models%d", i);
    RegistryEntry& e = out[n];
    // The sections must be numbered without a gap: if "Models1" and "Models3" name the driver but
    // "Models2" does not, only the first is found.
    if (!ModelOf(defaults, section, driverName, e.model)) break;
    ProfGetString(e.model, u"LoadDll32", u"", e.loadDll, kPathUnits, install);
    ProfGetString(e.model, u"Version32", u"", e.version, kPathUnits, install);
    ProfGetString(e.model, u"ResDll", u"", e.resDll, kPathUnits, defaults);
    ++n;
  }
  // Numbered sections count only when the model also has a library name. Otherwise the result is
  // 0, which the callers treat as nothing to write, not as a failure.
  if (n > 0) return library && library[0] ? n : 0;
  // Without numbered sections the single "Models" section gives one entry. Its ResDll is the
  // model's own library name, where the numbered form reads it from the defaults file.
  RegistryEntry& e = out[0];
  if (!ModelOf(defaults, u"Models", driverName, e.model)) return -1;
  ProfGetString(e.model, u"LoadDll32", u"", e.loadDll, kPathUnits, install);
  ProfGetString(e.model, u"Version32", u"", e.version, kPathUnits, install);
  lstrcpynW(e.resDll, library ? library : u"", kPathUnits);
  return 1;
}

constexpr int kMaxModels = 64;

bool RegistryPath(WCHAR* out) {
  SetupMakeSystemPath(out, kPathUnits, u"tordb.ini");
  return out[0] != 0;
}

// "%SYSTEMDRIVE%" and (when allowed) "%SYSTEMROOT%" at the path's start.
void ExpandRoot(WCHAR* path, bool systemRoot) {
  WCHAR windows[kPathUnits] = {};
  const UINT len = GetWindowsDirectoryW(windows, kPathUnits);
  // GetWindowsDirectoryW returns 0 on failure and the size it needs when the buffer is too small.
  // In both cases the path stays as it was.
  if (len < 2 || len >= kPathUnits) return;
  struct Macro {
    const WCHAR* name;
    size_t units;
    bool drive;
  };
  const Macro macros[2] = {{u"%SYSTEMDRIVE%", 13, true}, {u"%SYSTEMROOT%", 12, false}};
  for (const Macro& m : macros) {
    if (!m.drive && !systemRoot) continue;
    if (_wcsnicmp(path, m.name, m.units) != 0) continue;
    WCHAR out[kPathUnits];
    // The drive macro takes the first two units of the Windows folder, the root macro all of it.
    // With Windows in C:\WINDOWS, "%SYSTEMDRIVE%\spool" becomes "C:\spool" and
    // "%SYSTEMROOT%\spool" becomes "C:\WINDOWS\spool".
    const size_t head = m.drive ? 2 : len;
    const size_t tail = static_cast<size_t>(lstrlenW(path + m.units));
    // A result that would not fit leaves the macro in place, so the text is never cut to some
    // other folder.
    if (head + tail + 1 > kPathUnits) return;
    for (size_t i = 0; i < head; ++i) out[i] = windows[i];
    for (size_t i = 0; i <= tail; ++i) out[head + i] = path[m.units + i];
    // The copy may fill kPathUnits units, so the caller's buffer must be at least that large.
    lstrcpynW(path, out, kPathUnits);
  }
}

bool FolderExists(const WCHAR* path) {
  const DWORD a = GetFileAttributesW(path);
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it must be ruled out
  // first.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// "SpoolDirectoryAll" counts as "ON" exactly, in capitals.
bool IsOn(const WCHAR* all) { return all && all[0] == u'O' && all[1] == u'N' && all[2] == 0; }

}  // namespace

// Mode 0 fills the ini from the defaults file and mode 2 refreshes it. Modes 1, 3 and 4 write only
// the caller's value, to the table rows of that kind: mode 3 sets both "DefaultRst" and
// "BatchInstRst", mode 1 only the former and mode 4 only the latter. Any other mode returns 0, as
// does a missing ini path or printer name.
int SetupSeedPrinterIni(DrvContext* ctx, int mode, const WCHAR* value) {
  if (!ctx || !ctx->work) return 0;
  WCHAR ini[kPathUnits];
  const WCHAR* path = SfileGetPrinterIniPath(ctx);
  lstrcpynW(ini, path ? path : u"", kPathUnits);
  const WCHAR* section = PdataGetPrinterName(ctx);
  if (!ini[0] || !section || !section[0]) return 0;
  // Only mode 1 insists on a value; modes 3 and 4 hand a null on to the profile write.
  if (mode == 1 && !value) return 0;
  if (mode == 1 || mode == 3 || mode == 4) {
    for (const KeyRow* row = kDefaultsKeyTable; row->name; ++row)
      if (row->kind == mode) ProfWriteString(section, row->name, value, ini);
    return 1;
  }
  if (mode != 0 && mode != 2) return 0;
  const WCHAR* defaultsPath = SfileGetDefaultsIniPath(ctx);
  WCHAR defaults[kPathUnits];
  lstrcpynW(defaults, defaultsPath ? defaultsPath : u"", kPathUnits);
  const WCHAR* langCode = SfileGetLanguageCode(ctx);
  WCHAR lang[8];
  lstrcpynW(lang, langCode ? langCode : u"", 8);
  // The language code names the section of the defaults file to read, so without one there is
  // nothing to seed from.
  if (!lang[0]) return 0;
  for (const KeyRow* row = kDefaultsKeyTable; row->name; ++row) {
    if (row->kind == 2) {
      // A refresh sets the flag outright, while a first seeding carries over what the printer's
      // data holds; a failed read there counts as off.
      if (mode == 2) {
        ProfWriteString(section, row->name, u"1", ini);
      } else {
        DWORD refresh = 0;
        const bool on = PdataRead(ctx->printer, &refresh, sizeof refresh, u"PresetRefresh") && refresh != 0;
        ProfWriteString(section, row->name, on ? u"1" : u"0", ini);
      }
      continue;
    }
    if (row->kind != 0) continue;
    // The two folder keys are read under their NT 5 names.
    WCHAR source[48];
    const bool folder = SameText(row->name, u"DrvDefJobMergePath") || SameText(row->name, u"DrvDefPreviewPath");
    // "DrvDefJobMergePath" is read from "DrvDefJobMergePath2k" but written under its plain name;
    // keys other than the two folders use the same name on both sides.
    wsprintfW(source, u"%s%s", row->name, folder ? u"2k" : u"");
    WCHAR text[kPathUnits + 1];
    const DWORD got = ProfGetString(lang, source, u"", text, kPathUnits + 1, defaults);
    // Mode 0 copies every key, even an empty one. Mode 2 writes only when the defaults file yields
    // no text, so it empties such keys and leaves the others as they are.
    if (mode == 0 || got == 0) ProfWriteString(section, row->name, text, ini);
  }
  // The class saves end every seeding, the refresh's too: a key that is
  // also a setting ("APIUseFlag", rdmAPIUseFlag) then holds the setting's
  // value, not the empty text the refresh wrote for a key the defaults file
  // lacks. Kept so on purpose: every reader takes an empty key and "0"
  // alike, and a value the queue held is the setting's own, which a refresh
  // of the defaults must not lose.
  PdataSaveClass(ctx->printer, ctx, 3, 0);
  PdataSaveClass(ctx->printer, ctx, 1, 0);
  return 1;
}

// Looks only at the plain "Models" section, not at the numbered ones. Null means that the context,
// the defaults path, the driver name or the entry is missing.
WCHAR* SetupReadModelName(DrvContext* ctx) {
  if (!ctx) return nullptr;
  const WCHAR* defaults = SfileGetDefaultsIniPath(ctx);
  WCHAR path[kPathUnits];
  lstrcpynW(path, defaults ? defaults : u"", kPathUnits);
  const WCHAR* driverName = PdataGetDriverName(ctx);
  if (!path[0] || !driverName) return nullptr;
  return ModelOf(path, u"Models", driverName, t_modelName) ? t_modelName : nullptr;
}

// Returns 0 for a null context, a failed allocation or a driver without a model name. Having
// nothing to write still returns 1.
int SetupWriteModelRegistry(DrvContext* ctx) {
  if (!ctx) return 0;
  auto* entries = static_cast<RegistryEntry*>(SysAllocZero(sizeof(RegistryEntry) * kMaxModels));
  if (!entries) return 0;
  const int n = RegistryEntries(ctx, entries, kMaxModels);
  WCHAR registry[kPathUnits];
  if (n > 0 && RegistryPath(registry)) {
    for (int i = 0; i < n; ++i) {
      const RegistryEntry& e = entries[i];
      // Each value is written only when it is not empty, so a key missing from the source files
      // does not wipe what the registry file already holds.
      if (e.loadDll[0]) ProfWriteString(e.model, u"LoadDll", e.loadDll, registry);
      if (e.resDll[0]) ProfWriteString(e.model, u"ResDll", e.resDll, registry);
      if (e.version[0]) ProfWriteString(e.model, u"Version", e.version, registry);
    }
  }
  SysFreeBlock(entries);
  return n < 0 ? 0 : 1;
}

// Compares before writing, so a registry file that already matches is left untouched. One
// differing value is enough to end the comparison and have all models written again.
void SetupRefreshModelRegistry(DrvContext* ctx) {
  if (!ctx) return;
  auto* entries = static_cast<RegistryEntry*>(SysAllocZero(sizeof(RegistryEntry) * kMaxModels));
  if (!entries) return;
  const int n = RegistryEntries(ctx, entries, kMaxModels);
  WCHAR registry[kPathUnits];
  bool differs = false;
  if (n > 0 && RegistryPath(registry)) {
    for (int i = 0; i < n && !differs; ++i) {
      const RegistryEntry& e = entries[i];
      WCHAR stored[kPathUnits];
      // A key missing from the registry file reads as empty, so it differs from any value that the
      // source files do give.
      ProfGetString(e.model, u"LoadDll", u"", stored, kPathUnits, registry);
      differs = !SameText(stored, e.loadDll);
      ProfGetString(e.model, u"Version", u"", stored, kPathUnits, registry);
      differs = differs || !SameText(stored, e.version);
      ProfGetString(e.model, u"ResDll", u"", stored, kPathUnits, registry);
      differs = differs || !SameText(stored, e.resDll);
    }
  }
  // The block is released before the write, which builds its own list from the same files.
  SysFreeBlock(entries);
  if (differs) SetupWriteModelRegistry(ctx);
}

// Runs the programs of two lists in the defaults file, "SystemDir" first and then "DriverDir".
// Both lists take their programs from the driver folder; the list only selects the working folder
// in which they start.
void SetupRunExpandPrograms(DrvContext* ctx) {
  if (!ctx) return;
  const WCHAR* defaultsPath = SfileGetDefaultsIniPath(ctx);
  WCHAR defaults[kPathUnits];
  lstrcpynW(defaults, defaultsPath ? defaultsPath : u"", kPathUnits);
  const WCHAR* driverDir = SfileGetDriverDir(ctx);
  WCHAR driver[kPathUnits];
  lstrcpynW(driver, driverDir ? driverDir : u"", kPathUnits);
  WCHAR system[kPathUnits] = {};
  SfileGetSystemDir(system, kPathUnits, ctx);
  const int counts[2] = {ReadCount(u"Expand File", u"SystemDirfiles", 65534, defaults),
                         ReadCount(u"Expand File", u"DriverDirfiles", 65534, defaults)};
  const WCHAR* keys[2] = {u"SystemDir%d", u"DriverDir%d"};
  const WCHAR* folders[2] = {system, driver};
  for (int list = 0; list < 2; ++list) {
    for (int i = 1; i <= counts[list]; ++i) {
      WCHAR key[24];
      wsprintfW(key, keys[list], i);
      WCHAR value[kPathUnits + 1];
      // A missing number is skipped and the list goes on to its count, unlike the model sections,
      // where a gap ends the search.
      if (!ReadText(u"Expand File", key, value, kPathUnits + 1, defaults)) continue;
      WCHAR program[kPathUnits * 2];
      // No separator is put in, so the backslash has to come from the folder or from the value.
      // The double-size buffer holds the longest possible pair, and the next line drops results
      // that are too long for a path.
      wsprintfW(program, u"%s%s", driver, value);
      if (lstrlenW(program) >= int(kPathUnits)) continue;
      // CreateProcessW may write to its command line, so it gets a writable buffer and not a
      // literal.
      WCHAR commandLine[1] = {0};
      STARTUPINFOW startup = {};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESHOWWINDOW;
      startup.wShowWindow = SW_HIDE;
      PROCESS_INFORMATION process = {};
      // One at a time, in list order; one that cannot start is skipped.
      if (!CreateProcessW(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folders[list], &startup,
                          &process))
        continue;
      WaitForSingleObject(process.hProcess, INFINITE);
      // Both handles belong to the caller after a successful start; leaving either open would leak
      // one per program.
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
}

// Goes from the general to the particular: the preset sections, the defaults file, the files
// listed for the language, then the default set. A missing defaults path or language code skips
// the last two and still returns 1.
int SetupInstallDefaultFiles(DrvContext* ctx, DWORD flags) {
  if (!ctx) return 0;
  SetupRefreshPresetSections(ctx);
  const WCHAR* name = MdlText(ctx->model, kMdlDefaultsIniName);
  if (name && sfile_text::IsAbsolute(name)) SfileInstallFile(name, nullptr, 2, ctx);
  const WCHAR* defaultsPath = SfileGetDefaultsIniPath(ctx);
  WCHAR defaults[kPathUnits];
  lstrcpynW(defaults, defaultsPath ? defaultsPath : u"", kPathUnits);
  const WCHAR* langCode = SfileGetLanguageCode(ctx);
  WCHAR lang[8];
  lstrcpynW(lang, langCode ? langCode : u"", 8);
  if (defaults[0] && lang[0]) {
    const int count = ReadCount(lang, u"NumInstallfiles", 65534, defaults);
    for (int i = 1; i <= count; ++i) {
      WCHAR key[24];
      wsprintfW(key, u"Installfiles%u", i);
      WCHAR file[kPathUnits + 1];
      if (!ReadText(lang, key, file, kPathUnits + 1, defaults)) continue;
      // Only a plain file name or a safe absolute path is installed.
      bool plain = true;
      // One backslash, slash or colon is enough to make the name a path. "a.dat" is plain, while
      // "sub\a.dat" has to pass IsSafeListPath.
      for (const WCHAR* p = file; *p; ++p) plain = plain && *p != u'\\' && *p != u'/' && *p != u':';
      if (!plain && !IsSafeListPath(file)) continue;
      SfileInstallFileTimed(file, nullptr, 2, ctx, 0);
    }
    WCHAR set[kPathUnits + 1];
    if (ReadText(lang, u"DefaultRst", set, kPathUnits + 1, defaults)) {
      if (sfile_text::IsAbsolute(set)) SfileInstallFile(set, nullptr, 2, ctx);
      // The set's files are imported even when the set is not an absolute path and so was not
      // installed above. Bit 2 is added to whatever flags the caller gave.
      SetupImportDefaultSetFiles(ctx, set, flags | 2);
    }
  }
  return 1;
}

// Judges a batch key and changes nothing on the system. `folder` is cleared first and filled only
// when a folder key with a non-empty path is applied, so on any other result, and for the client
// and "SpoolDirectoryAll" keys, it comes back empty. It may be null; otherwise it needs kPathUnits
// units.
BatchValueVerdict SetupJudgeBatchFolder(const WCHAR* key, const WCHAR* value, const WCHAR* spoolAll, bool connection,
                                        WCHAR* folder) {
  if (folder) folder[0] = 0;
  if (!key) return kBatchValueUnknownKey;
  const bool everyPrinter = IsOn(spoolAll);
  if (SameText(key, u"ZELTDirectoryClient")) return connection && value && value[0] ? kBatchValueApplied
                                                                                   : kBatchValueConnectionOnly;
  if (SameText(key, u"SpoolDirectoryAll")) {
    if (!value) return kBatchValueWithoutSpool;
    // Here `value` is the text of "SpoolDirectory", not of this key: the switch is worth applying
    // only if the folder beside it is. The inner call uses the other key, so it goes no deeper.
    return SetupJudgeBatchFolder(u"SpoolDirectory", value, spoolAll, connection, nullptr) == kBatchValueApplied
               ? kBatchValueApplied
               : kBatchValueSpoolDropped;
  }
  const bool data = SameText(key, u"ZELTDirectory");
  if (!data && !SameText(key, u"SpoolDirectory")) return kBatchValueUnknownKey;
  if (!value) return kBatchValueNoFolder;
  // Read as the run reads the key: at most kPathUnits characters.
  WCHAR path[kPathUnits + 1];
  lstrcpynW(path, value, kPathUnits + 1);
  // An empty text is a valid request to clear the override. The spool folder allows it only with
  // "ON", and `folder` stays empty from the top of the function.
  if (!path[0]) return data || everyPrinter ? kBatchValueApplied : kBatchValueSpoolNotAll;
  // Only the data folder may start with "%SYSTEMROOT%"; in a spool path that macro stays as text.
  // This runs before the folder test, which needs the real path.
  ExpandRoot(path, data);
  if (!FolderExists(path)) return kBatchValueNoFolder;
  size_t len = static_cast<size_t>(lstrlenW(path));
  if (data) {
    if (path[len - 1] != u'\\' && len + 1 < kPathUnits) path[len++] = u'\\', path[len] = 0;
    // Room for "_zelt" and the names the driver keeps under it.
    if (len + 46 >= kPathUnits) return kBatchValuePathTooLong;
  } else if (len + 21 >= kPathUnits) {
    // Room for the spool files' names.
    return kBatchValuePathTooLong;
  }
  if (folder) lstrcpynW(folder, path, kPathUnits);
  return kBatchValueApplied;
}

// Moves the folder overrides from an ini section into the driver's and the printer's stored data.
// Every path returns 1, since having nothing to apply is no failure.
int SetupApplyDataDirectory(HANDLE printer, const WCHAR* section, const WCHAR* iniPath, const PRINTER_INFO_2W* info,
                            int mode) {
  if (!section || !iniPath || !iniPath[0]) return 1;
  MutexScope m;
  WCHAR value[kPathUnits + 1];
  // The default "*" marks an absent key, which leaves the stored folder alone, while a key that is
  // present but empty clears it.
  ProfGetString(section, u"ZELTDirectory", u"*", value, kPathUnits + 1, iniPath);
  WCHAR folder[kPathUnits];
  if (!(value[0] == u'*' && value[1] == 0) &&
      SetupJudgeBatchFolder(u"ZELTDirectory", value, nullptr, false, folder) == kBatchValueApplied) {
    if (!folder[0]) {
      PdataWriteDriverKey(u"_ZELTDirectory", u"", sizeof(WCHAR));
    } else {
      WCHAR named[kPathUnits];
      // The judge has already ended the folder with a backslash: an existing "D:\data" arrives as
      // "D:\data\" and is stored as "D:\data\_zelt".
      wsprintfW(named, u"%s_zelt", folder);
      PdataWriteDriverKey(u"_ZELTDirectory", named, DWORD((lstrlenW(named) + 1) * sizeof(WCHAR)));
    }
  }
  // The null text, which deletes a key in the Windows profile calls, is written whatever the
  // verdict was, so a refused value is not tried again.
  ProfWriteStringKeepTime(section, u"ZELTDirectory", nullptr, iniPath, mode == 1 ? 1 : 0);
  // The caller's printer info answers this when there is one; only without it is the printer
  // handle asked.
  const bool connection = info ? SysInfoHasServer(info) != 0 : SysIsPrinterConnectionH(printer) != 0;
  WCHAR client[kPathUnits + 1];
  ProfGetString(section, u"ZELTDirectoryClient", u"*", client, kPathUnits + 1, iniPath);
  if (!(client[0] == u'*' && client[1] == 0) &&
      SetupJudgeBatchFolder(u"ZELTDirectoryClient", client, nullptr, connection, nullptr) == kBatchValueApplied)
    PdataWriteText(printer, client, DWORD(lstrlenW(client) * sizeof(WCHAR)), u"_ZELTDirectoryClient");
  ProfWriteStringKeepTime(section, u"ZELTDirectoryClient", nullptr, iniPath, mode == 1 ? 1 : 0);
  return 1;
}

int SetupApplyDataDirectoryFromDefaults(HANDLE printer, const WCHAR* section, DrvContext* ctx,
                                        const PRINTER_INFO_2W* info) {
  const WCHAR* defaults = SfileGetDefaultsIniPath(ctx);
  WCHAR path[kPathUnits];
  lstrcpynW(path, defaults ? defaults : u"", kPathUnits);
  return SetupApplyDataDirectory(printer, section, path, info, 1);
}

int SetupApplyDataDirectoryFromBatch(HANDLE printer, const WCHAR* section, const PRINTER_INFO_2W* info) {
  WCHAR ini[kPathUnits];
  SetupMakeSystemPath(ini, kPathUnits, u"ZELT.ini");
  // Without a batch ini there is nothing to do, which counts as success.
  if (!FileExists(ini)) return 1;
  return SetupApplyDataDirectory(printer, section, ini, info, 0);
}

// Works like the data folder, but "SpoolDirectoryAll" selects where the value goes: with "ON" to
// the driver's key, otherwise to this printer's own data.
int SetupApplySpoolDirectory(const WCHAR* iniPath, const WCHAR* section, DrvContext* ctx, int mode) {
  if (!iniPath || !section || !ctx) return 1;
  MutexScope m;
  WCHAR value[kPathUnits + 1], all[33];
  // Both keys are read before either is cleared, because the verdict on the folder depends on the
  // switch.
  ProfGetString(section, u"SpoolDirectory", u"*", value, kPathUnits + 1, iniPath);
  ProfGetString(section, u"SpoolDirectoryAll", u"OFF", all, 33, iniPath);
  const bool everyPrinter = IsOn(all);
  WCHAR folder[kPathUnits];
  if (!(value[0] == u'*' && value[1] == 0) &&
      SetupJudgeBatchFolder(u"SpoolDirectory", value, all, false, folder) == kBatchValueApplied) {
    const DWORD bytes = DWORD((lstrlenW(folder) + 1) * sizeof(WCHAR));
    // An empty folder is applied only for every printer.
    if (everyPrinter) PdataWriteDriverKey(u"SpoolDirectory", folder, bytes);
    else PdataWriteText(ctx->printer, folder, bytes, u"SpoolDirectory");
  }
  ProfWriteStringKeepTime(section, u"SpoolDirectory", nullptr, iniPath, mode);
  ProfWriteStringKeepTime(section, u"SpoolDirectoryAll", nullptr, iniPath, mode);
  return 1;
}

int SetupCopyDefaultUserLists(HANDLE printer, HANDLE owner, int versionOnly, DrvContext* ctx,
                              const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  return SetupCopyDefaultUserListsLocked(printer, owner, versionOnly, ctx, 0, info, driver);
}

// Copies the default lists into a printer ini while holding the mutex, which is taken here and not
// by the wrapper above. Target 1 writes to the ini path of the context; any other target, such as
// the wrapper's 0, builds the path from the printer handle. Only a context that cannot be created
// gives 0.
int SetupCopyDefaultUserListsLocked(HANDLE printer, HANDLE owner, int versionOnly, DrvContext* ctx, int target,
                                    const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  MutexScope m;
  DrvContext* own = nullptr;
  if (!ctx) {
    if (versionOnly) {
      WCHAR defaults[kPathUnits] = {};
      SfileBuildDefaultsIniPath(printer, defaults);
      WCHAR done[16];
      // The marker in the defaults file ends a version-only call before a context is created. It
      // is not looked at when the caller brings a context.
      if (ReadText(u"BatchInstallDone", u"BatchInstallDone", done, 16, defaults)) return 1;
    }
    if (!(own = CtxCreateWithPrinter(printer, owner, nullptr, kKindGeneral, info))) return 0;
    ctx = own;
  }
  (void)driver;
  const WCHAR* defaultsPath = SfileGetDefaultsIniPath(ctx);
  WCHAR defaults[kPathUnits];
  lstrcpynW(defaults, defaultsPath ? defaultsPath : u"", kPathUnits);
  WCHAR dest[kPathUnits] = {};
  if (target == 1) {
    const WCHAR* path = SfileGetPrinterIniPath(ctx);
    lstrcpynW(dest, path ? path : u"", kPathUnits);
  } else {
    HeldInfo held(printer, info);
    SfileBuildPrinterIniPathEx(dest, nullptr, 0, printer, held.get());
  }
  const WCHAR* langCode = SfileGetLanguageCode(ctx);
  WCHAR lang[8];
  lstrcpynW(lang, langCode ? langCode : u"", 8);
  if (dest[0] && defaults[0] && lang[0]) {
    // A version-only call copies just the list version for the language, not the lists. The two
    // steps after it run in both cases.
    if (versionOnly) CopyKey(defaults, dest, lang, u"RstVersion");
    else SetupSeedUserListsFromDefaults(ctx, defaults, dest);
    CopyKey(defaults, dest, u"PrinterInformation", u"TORVAINFO");
    SetupCompleteCustomSizes(ctx, defaults, dest);
  }
  // Only a context created here is released; the caller's stays open.
  if (own) CtxReleaseMode(own, 5);
  return 1;
}

int SetupListVersionDiffers(const WCHAR* file, void*, int* missing, DrvContext* ctx) {
  if (missing) *missing = 0;
  const WCHAR* lang = SfileGetLanguageCode(ctx);
  // 0xFFFF stands for an absent version, so a stored 65535 would also be reported as missing.
  const UINT stored = ProfGetInt(lang ? lang : u"", u"RstVersion", 0xFFFF, file);
  if (stored == 0xFFFF) {
    if (missing) *missing = 1;
    return 1;
  }
  // The last two digits are ignored: 1203 and 1299 both give 12 and match, while 1300 gives 13 and
  // differs.
  return stored / 100 == SettingsVersion() / 100 ? 0 : 1;
}
