// A terminal-server user's files moved out of older places into the
// per-user data folder: the LocalLow folder of earlier versions and the
// shared data folder that preset and quality entries pointed at.
#include "settings/languages.h"
#include "setup/setup_internal.h"
#include "setup/setup_list_paths.h"
#include "setup/setup_user.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "storage/profile.h"

using namespace setup_detail;

namespace {

constexpr DWORD kSectionUnits = 61440;

struct ListKind {
  const WCHAR* count;
  const WCHAR* key;
  int max;
  bool presets;  // presets carry "condition" too
};
constexpr ListKind kLists[2] = {{u"Count", u"PresetList%d", 16, true}, {u"QualityCount", u"QualityList%d", 256, false}};

// Writes the sections of a list entry's file into its new file. False when
// one of them could not be written (a missing section is no failure).
bool CopyEntryFile(const WCHAR* from, const WCHAR* to, const WCHAR* section, bool presets) {
  if (!FileExists(from)) return true;
  const WCHAR* names[3] = {section, u"disable", presets ? u"condition" : nullptr};
  for (const WCHAR* name : names) {
    if (!name) continue;
    WCHAR probe[4];
    if (GetPrivateProfileSectionW(name, probe, 4, from) == 0) continue;
    if (!CopySection(from, name, to, name, kSectionUnits)) return false;
  }
  return true;
}

// Points the entries of `listIni` whose file lies in `oldFolder` at
// `newFolder`, each only after its file's sections were written. False when
// a copy failed (that entry keeps its old path).
bool MoveEntries(const WCHAR* listIni, const WCHAR* countIni, const WCHAR* section, const WCHAR* oldFolder,
                 const WCHAR* newFolder) {
  bool ok = true;
  for (const ListKind& list : kLists) {
    const int count = ReadCount(section, list.count, list.max, countIni);
    for (int i = 0; i < count; ++i) {
      WCHAR key[24];
      wsprintfW(key, list.key, i);
      WCHAR path[kPathUnits + 1];
      ReadText(section, key, path, kPathUnits + 1, listIni);
      if (!IsSafeListPath(path) || !IsInFolder(path, oldFolder)) continue;
      WCHAR moved[kPathUnits];
      if (!PathInFolder(moved, kPathUnits, newFolder, path, nullptr)) continue;
      if (!CopyEntryFile(path, moved, section, list.presets)) {
        ok = false;
        continue;
      }
      ProfWriteString(section, key, moved, listIni);
    }
  }
  return ok;
}

// A folder value in `oldFolder` (itself or below it) rewritten into
// `newFolder`.
void MoveFolderValue(const WCHAR* section, const WCHAR* key, const WCHAR* ini, const WCHAR* oldFolder,
                     const WCHAR* newFolder) {
  WCHAR value[kPathUnits + 1];
  if (!ReadText(section, key, value, kPathUnits + 1, ini) || !IsSafeListPath(value)) return;
  const size_t n = static_cast<size_t>(lstrlenW(oldFolder));
  WCHAR head[kPathUnits];
  for (size_t i = 0; i < n && value[i]; ++i) head[i] = value[i];
  head[n] = 0;
  if (!SameText(head, oldFolder) || (value[n] != 0 && value[n] != u'\\')) return;
  WCHAR moved[kPathUnits];
  if (!JoinPath(moved, kPathUnits, newFolder, value[n] ? value + n + 1 : u"")) return;
  if (!value[n]) moved[lstrlenW(moved) - 1] = 0;
  ProfWriteString(section, key, moved, ini);
}

// The default set's icon and quality files that the language section of the
// queue's "DefaultRst" file names with "%sysdir%": each file named by the
// text after the last '%' is copied from the old place into the per-user
// data folder, overwriting. A set file or name that is not a plain file of
// the driver folder (or an absolute path of this machine) is not followed.
// False when a copy of a present file failed.
bool CopyDefaultSetFiles(HANDLE printer, const WCHAR* userIni, const WCHAR* section, const WCHAR* langSection,
                         const WCHAR* oldFolder, const WCHAR* newFolder) {
  WCHAR name[kPathUnits + 1];
  if (!ReadText(section, u"DefaultRst", name, kPathUnits + 1, userIni)) return true;
  WCHAR setFile[kPathUnits];
  if (IsSafeListPath(name)) {
    lstrcpynW(setFile, name, int(kPathUnits));
  } else {
    for (const WCHAR* p = name; *p; ++p)
      if (*p == u'\\' || *p == u'/' || *p == u':') return true;
    if (name[0] == u'.') return true;
    WCHAR driverDir[kPathUnits] = {};
    if (!SfileQueryDriverDir(printer, driverDir, kPathUnits) || !driverDir[0]) return true;
    if (!JoinPath(setFile, kPathUnits, driverDir, name)) return true;
  }
  if (!FileExists(setFile)) return true;
  struct Family {
    const WCHAR* count;
    const WCHAR* key;
  };
  const Family families[2] = {{u"NumDeficonfiles", u"Deficonfiles%u"}, {u"NumDefqualityfiles", u"Defqualityfiles%u"}};
  bool ok = true;
  for (const Family& f : families) {
    const int count = ReadCount(langSection, f.count, 65534, setFile);
    for (int i = 1; i <= count; ++i) {
      WCHAR key[32];
      wsprintfW(key, f.key, unsigned(i));
      WCHAR value[kPathUnits + 1];
      if (!ReadText(langSection, key, value, kPathUnits + 1, setFile)) continue;
      // "%sysdir%" marks a file that earlier versions kept beside the
      // user's ini in the old place.
      bool marked = false;
      const WCHAR* last = nullptr;
      for (const WCHAR* p = value; *p; ++p) {
        if (*p == u'%') last = p;
        if (!marked && _wcsnicmp(p, u"%sysdir%", 8) == 0) marked = true;
      }
      if (!marked || !last || !last[1]) continue;
      const WCHAR* file = last + 1;
      while (*file == u'\\') ++file;
      bool plain = file[0] != u'.';
      for (const WCHAR* p = file; *p && plain; ++p) plain = *p != u'\\' && *p != u'/' && *p != u':';
      if (!plain) continue;
      WCHAR from[kPathUnits], to[kPathUnits];
      if (!JoinPath(from, kPathUnits, oldFolder, file) || !JoinPath(to, kPathUnits, newFolder, file)) continue;
      if (!FileExists(from)) continue;
      if (!CopyFileW(from, to, FALSE)) ok = false;
    }
  }
  return ok;
}

}  // namespace

int SetupSetUserWorkPaths(HANDLE printer) {
  void* own = SysGetPrinterInfo(printer, 2);
  const PRINTER_INFO_2W* info = static_cast<const PRINTER_INFO_2W*>(own);
  QueueFiles files;
  const bool known = QueueFilesOf(printer, info, files) && files.userIni[0];
  WCHAR folder[kPathUnits];
  const bool haveFolder = known && SfileGetPrinterUserDataDirEx(folder, kPathUnits, printer, info) != 0;
  SysFreeBlock(own);
  if (!haveFolder) return 0;
  WCHAR rmp[kPathUnits], preview[kPathUnits];
  if (!JoinPath(rmp, kPathUnits, folder, u"RMP") || !JoinPath(preview, kPathUnits, folder, u"PREVIEW")) return 0;
  const bool a = ProfWriteString(files.section, u"DrvDefJobMergePath", rmp, files.userIni);
  const bool b = ProfWriteString(files.section, u"DrvDefPreviewPath", preview, files.userIni);
  return a && b ? 1 : 0;
}

int setup_detail::TsIniStateOf(const QueueFiles& files) {
  // A missing per-user ini has neither key and answers 3 below: no separate
  // look at the file.
  if (!files.userIni[0]) return 3;
  if (HasKey(files.section, u"TSIniCorrectDone", files.userIni)) return 0;
  if (HasKey(files.section, u"Count", files.userIni)) return 2;
  return 3;
}

int SetupTsIniState(HANDLE printer, const PRINTER_INFO_2W* info) {
  QueueFiles files;
  if (!QueueFilesOf(printer, info, files)) return 1;
  return TsIniStateOf(files);
}

int SetupMigrateTsIni(HANDLE printer, const PRINTER_INFO_2W* infoIn) {
  HeldInfo held(printer, infoIn);
  const PRINTER_INFO_2W* info = held.get();
  QueueFiles files;
  if (!QueueFilesOf(printer, info, files) || !files.userIni[0]) return 1;
  WCHAR shared[kPathUnits], user[kPathUnits];
  if (!SfileGetPrinterSharedDataDirEx(shared, kPathUnits, printer, info)) return 1;
  if (!FolderOf(files.userIni, user, kPathUnits)) return 1;
  for (const ListKind& list : kLists) {
    const int count = ReadCount(files.section, list.count, list.max, files.userIni);
    for (int i = 0; i < count; ++i) {
      WCHAR key[24], nameKey[32];
      wsprintfW(key, list.key, i);
      wsprintfW(nameKey, u"%sName", key);
      WCHAR path[kPathUnits + 1], name[kPathUnits + 1];
      ReadText(files.section, key, path, kPathUnits + 1, files.userIni);
      ReadText(files.section, nameKey, name, kPathUnits + 1, files.userIni);
      bool slash = false;
      for (const WCHAR* p = path; *p; ++p) slash = slash || *p == u'\\';
      if (!path[0] || !slash || !name[0]) return 3;
      if (!IsSafeListPath(path) || !IsInFolder(path, shared)) continue;
      WCHAR moved[kPathUnits];
      if (!PathInFolder(moved, kPathUnits, user, path, nullptr)) continue;
      if (!CopyEntryFile(path, moved, files.section, list.presets)) return 3;
      ProfWriteString(files.section, key, moved, files.userIni);
    }
  }
  if (!SetupSetUserWorkPaths(printer)) return 3;
  ProfWriteString(files.section, u"TSIniCorrectDone", u"1", files.userIni);
  return 0;
}

int SetupMigrateLocalLow(HANDLE printer, const PRINTER_INFO_2W* info) {
  QueueFiles files;
  if (!QueueFilesOf(printer, info, files) || !files.userIni[0]) return 1;
  const WCHAR* lang = TblLangCodeFromHelpFileNameH(printer);
  WCHAR langSection[8] = u"us";
  if (lang && lang[0]) lstrcpynW(langSection, lang, 8);
  const bool queueDone = ProfGetInt(files.section, u"LocalLowCorrectDone", 0, files.userIni) != 0;
  const bool langDone = ProfGetInt(langSection, u"LocalLowCorrectDone", 0, files.userIni) != 0;
  if (queueDone && langDone) return 1;
  WCHAR user[kPathUnits];
  if (!FolderOf(files.userIni, user, kPathUnits) || !MakeFolders(user)) return 0;
  WCHAR lowRoot[kPathUnits], low[kPathUnits], oldIni[kPathUnits];
  const bool haveOld = SfileGetLocalLowDir(lowRoot, kPathUnits) && JoinPath(low, kPathUnits, lowRoot, u"_zelt") &&
                       JoinPath(oldIni, kPathUnits, low, SfileFindFileName(files.userIni));
  bool ok = true;
  if (!queueDone) {
    bool done = true;
    WCHAR probe[4];
    if (haveOld && FileExists(oldIni) && GetPrivateProfileSectionW(files.section, probe, 4, oldIni) != 0) {
      done = CopySection(oldIni, files.section, files.userIni, files.section, kSectionUnits) != 0;
      if (done) {
        done = MoveEntries(files.userIni, oldIni, files.section, low, user);
        MoveFolderValue(files.section, u"DrvDefJobMergePath", files.userIni, low, user);
        MoveFolderValue(files.section, u"DrvDefPreviewPath", files.userIni, low, user);
      }
    }
    // Each marker goes in once its own part is done, so that one failing
    // part never makes the other run again over the user's newer copy.
    if (done) ProfWriteString(files.section, u"LocalLowCorrectDone", u"1", files.userIni);
    ok = ok && done;
  }
  if (!langDone) {
    bool done = true;
    WCHAR probe[4];
    if (haveOld && FileExists(oldIni) && GetPrivateProfileSectionW(langSection, probe, 4, oldIni) != 0) {
      done = CopySection(oldIni, langSection, files.userIni, langSection, kSectionUnits) != 0;
      if (done) {
        CopySection(oldIni, u"PrinterInformation", files.userIni, u"PrinterInformation", kSectionUnits);
        struct Family {
          const WCHAR* count;
          const WCHAR* name;
        };
        const Family families[3] = {
            {u"StampCount", u"Stamp%d%s"}, {u"FreeSizeCount", u"FreeSize%d%s"}, {u"CmmCount", u"ColorMatching%d%s"}};
        for (const Family& f : families) {
          const int count = ReadCount(langSection, f.count, 256, oldIni);
          for (int i = 0; i < count; ++i) {
            WCHAR section[64];
            wsprintfW(section, f.name, i, langSection);
            WCHAR probe2[4];
            if (GetPrivateProfileSectionW(section, probe2, 4, oldIni) == 0) continue;
            if (!CopySection(oldIni, section, files.userIni, section, kSectionUnits)) done = false;
          }
        }
        if (!CopyDefaultSetFiles(printer, files.userIni, files.section, langSection, low, user)) done = false;
      }
    }
    if (done) ProfWriteString(langSection, u"LocalLowCorrectDone", u"1", files.userIni);
    ok = ok && done;
  }
  return ok ? 1 : 0;
}
