// A user brought up to date from the queue's shared installation: the full
// or partial refresh by the install-time state, and the batch-installed
// default set and lists copied to the user.
#include "device/job_control.h"
#include "device/print_notify.h"
#include "settings/item_predicates.h"
#include "setup/setup_batch.h"
#include "setup/setup_install.h"
#include "setup/setup_internal.h"
#include "setup/setup_list_paths.h"
#include "setup/setup_user.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"

using namespace setup_detail;

namespace {

constexpr DWORD kSectionUnits = 61440;

// Reads 0xFFFF as no version on either side. The caller must look at *missing before the result,
// because 0 is returned then and is also handled as an ordinary comparison result.
int LanguageVersionCompare(const WCHAR* lang, const WCHAR* userIni, const WCHAR* sharedIni, bool* missing) {
  const UINT user = ProfGetInt(lang, u"RstVersion", 0xFFFF, userIni);
  const UINT shared = ProfGetInt(lang, u"RstVersion", 0xFFFF, sharedIni);
  *missing = user == 0xFFFF || shared == 0xFFFF;
  return *missing ? 0 : SfileCompareVersions(user, shared);
}

}  // namespace

// Picks one of three depths: a full initialisation for states 1, 3 and 4 or a comparison result of
// 2, an upgrade of files and lists for 1, and otherwise just the default files and lists. Returns
// 0 if the context, the initialisation or the stamp fails.
int SetupRefreshFromShared(HANDLE printer, DWORD state, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  DrvContext* ctx = CtxCreateEx(printer, printer, nullptr, 0x300, kKindGeneral, info, driver);
  if (!ctx) return 0;
  bool full = state == 1 || state == 3 || state == 4;
  int c = 0;
  if (!full) {
    QueueFiles files;
    QueueFilesOf(printer, info, files);
    bool missing = false;
    {
      MutexScope m;
      const WCHAR* lang = SfileGetLanguageCode(ctx);
      c = LanguageVersionCompare(lang ? lang : u"us", files.userIni, files.sharedIni, &missing);
    }
    // Without both versions there is nothing to compare. This counts as success, but the user's
    // stamp stays as it was because SetupStampInstall is not reached.
    if (missing) {
      CtxReleaseMode(ctx, 5);
      return 1;
    }
    // State 2 becomes a full refresh here; SetupUpgradeClient likewise initialises the printer
    // when its comparison gives 2.
    full = c == 2;
  }
  JcInitStore(ctx);
  NotifQueryPrinter(ctx, 1);
  int answer = 1;
  if (full) {
    int initialised = 0;
    {
      // The refresh installs on the check's behalf: its context files into
      // the shared folder as every installation's does, whatever an earlier
      // call left in the process's terminal-server answer. The user's own
      // copy comes next, through this call's context.
      InstallFlagScope installing;
      initialised = SetupInitialisePrinter(printer, nullptr, 6, info, driver);
    }
    if (!initialised) answer = 0;
    else SetupCopyDefaultUserListsLocked(printer, printer, 0, ctx, 1, info, driver);
  } else if (c == 1) {
    SetupInstallDefaultFiles(ctx, 0x1000);
    SetupRefreshUserListsUpgrade(ctx);
    SetupCopyDefaultUserLists(printer, printer, 1, ctx, info, driver);
    if (ItemGetRaw(ctx, 10386, nullptr) != 0 && ItemIsDefaultLocked(ctx)) SetupRefreshDefaultSection(ctx);
  } else {
    SetupInstallDefaultFiles(ctx, 0x1000);
    SetupCopyDefaultUserLists(printer, printer, 1, ctx, info, driver);
  }
  if (answer) {
    SetupSetUserWorkPaths(printer);
    // The stamp comes after the copying and only on success. It sets the user's install time,
    // which CompareInstallTimesOf weighs against the shared one, so a failed refresh stays due.
    if (SetupStampInstall(printer, 1, 1, info, driver)) SfileSecureSharedData(ctx);
    else answer = 0;
  }
  CtxReleaseMode(ctx, 5);
  return answer;
}

// The answer is reversed from SetupRefreshFromShared: 0 means done and 1 means failed, and the
// callers hold back their completion markers on 1.
int SetupCopyBatchLists(HANDLE printer, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  QueueFiles files;
  if (!QueueFilesOf(printer, info, files) || !files.userIni[0]) return 1;
  MutexScope m;
  // If either of these two keys is not copied, the call ends with 0, which callers take as nothing
  // left to do.
  if (!CopyKey(files.sharedIni, files.userIni, files.section, u"DefaultRst")) return 0;
  if (!CopyKey(files.sharedIni, files.userIni, files.section, u"BatchInstRst")) return 0;
  DrvContext* ctx = CtxCreateEx(printer, printer, nullptr, 0x301, kKindGeneral, info, driver);
  if (!ctx) return 1;
  WCHAR setFile[kPathUnits + 1];
  ReadText(files.section, u"BatchInstRst", setFile, kPathUnits + 1, files.sharedIni);
  SetupImportDefaultSetFiles(ctx, setFile, 0);
  PdataSaveClass(printer, ctx, 3, 0);
  WCHAR user[kPathUnits];
  int failed = FolderOf(files.userIni, user, kPathUnits) ? 0 : 1;
  struct List {
    const WCHAR* count;
    const WCHAR* key;
    int max;
    bool presets;
  };
  const List lists[2] = {{u"Count", u"PresetList%d", 16, true}, {u"QualityCount", u"QualityList%d", 256, false}};
  for (const List& list : lists) {
    if (failed) break;
    CopyKey(files.sharedIni, files.userIni, files.section, list.count);
    const int count = ReadCount(files.section, list.count, list.max, files.sharedIni);
    for (int i = 0; i < count; ++i) {
      WCHAR key[24];
      wsprintfW(key, list.key, i);
      WCHAR path[kPathUnits + 1];
      ReadText(files.section, key, path, kPathUnits + 1, files.sharedIni);
      WCHAR moved[kPathUnits];
      // An entry with an unacceptable path is skipped without counting as a failure. Entries keep
      // their index, so PresetList3 stays PresetList3 even if PresetList2 was skipped.
      if (!IsSafeListPath(path) || !PathInFolder(moved, kPathUnits, user, path, nullptr)) continue;
      const WCHAR* names[3] = {files.section, u"disable", list.presets ? u"condition" : nullptr};
      bool written = true;
      for (const WCHAR* name : names) {
        WCHAR probe[4];
        // Only whether the section has content matters, so four units suffice: a longer section is
        // cut and returns 2, not 0. An empty or absent section is no failure.
        if (!name || GetPrivateProfileSectionW(name, probe, 4, path) == 0) continue;
        if (!CopySection(path, name, moved, name, kSectionUnits)) written = false;
      }
      if (!written) {
        // The user's ini gets no entry for a file that was not fully written. The other entries of
        // this list are still tried, but the next list is not started.
        failed = 1;
        continue;
      }
      ProfWriteString(files.section, key, moved, files.userIni);
      WCHAR extra[40];
      wsprintfW(extra, u"%sName", key);
      CopyKey(files.sharedIni, files.userIni, files.section, extra);
      if (list.presets) {
        wsprintfW(extra, u"%sComment", key);
        CopyKey(files.sharedIni, files.userIni, files.section, extra);
      }
    }
  }
  CtxReleaseMode(ctx, 5);
  return failed;
}
