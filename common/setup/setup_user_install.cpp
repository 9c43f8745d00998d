// The per-user first use of a queue: the check the entry points run, the
// connection's and the client's installation, the stamps and the refresh of
// a terminal-server user from the shared installation.
#include "setup/setup_user.h"

#include <optional>

#include "device/job_control.h"
#include "device/print_notify.h"
#include "settings/item_predicates.h"
#include "setup/setup_batch.h"
#include "setup/setup_install.h"
#include "setup/setup_internal.h"
#include "setup/setup_list_paths.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
#include "storage/settings_file.h"

using namespace setup_detail;

namespace {

constexpr int kStampUnits = 14;

// The printer and driver information of a call: the caller's, else read
// here and freed at the end.
struct QueueInfo {
  const PRINTER_INFO_2W* info = nullptr;
  const DRIVER_INFO_3W* driver = nullptr;
  void* ownInfo = nullptr;
  void* ownDriver = nullptr;
  QueueInfo(HANDLE printer, const PRINTER_INFO_2W* i, const DRIVER_INFO_3W* d) : info(i), driver(d) {
    if (!info) info = static_cast<const PRINTER_INFO_2W*>(ownInfo = SysGetPrinterInfo(printer, 2));
    if (!driver) driver = static_cast<const DRIVER_INFO_3W*>(ownDriver = SysGetDriverInfo(printer, 3));
  }
  ~QueueInfo() {
    SysFreeBlock(ownInfo);
    SysFreeBlock(ownDriver);
  }
  QueueInfo(const QueueInfo&) = delete;
  QueueInfo& operator=(const QueueInfo&) = delete;
};

// One queue's first use runs once at a time across processes: a named
// mutex per queue, taken by each branch that writes and never under the
// settings mutex (which the steps inside take for themselves).
class FirstUseLock {
 public:
  explicit FirstUseLock(const WCHAR* section) {
    // FNV-1a over the case-folded queue name: one mutex per queue, a name
    // that fits whatever the queue's length.
    uint32_t hash = 2166136261u;
    for (const WCHAR* p = section; p && *p; ++p) {
      WCHAR c = *p;
      if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - 32);
      hash = (hash ^ c) * 16777619u;
      hash = (hash ^ (c >> 8)) * 16777619u;
    }
    WCHAR name[48] = u"Global\\ZeltFirstUse-";
    size_t at = static_cast<size_t>(lstrlenW(name));
    for (int shift = 28; shift >= 0; shift -= 4) name[at++] = u"0123456789ABCDEF"[(hash >> shift) & 0xF];
    name[at] = 0;
    handle_ = CreateMutexW(nullptr, FALSE, name);
    if (handle_) {
      const DWORD wait = WaitForSingleObject(handle_, INFINITE);
      owned_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
  }
  ~FirstUseLock() {
    if (owned_) ReleaseMutex(handle_);
    if (handle_) CloseHandle(handle_);
  }
  FirstUseLock(const FirstUseLock&) = delete;
  FirstUseLock& operator=(const FirstUseLock&) = delete;

 private:
  HANDLE handle_ = nullptr;
  bool owned_ = false;
};

// A stamp as it is compared: exactly 14 digits, else empty (a value every
// user may write is never trusted to be one).
void ReadStamp(const WCHAR* section, const WCHAR* key, const WCHAR* file, WCHAR* out) {
  WCHAR text[32];
  ReadText(section, key, text, 32, file);
  int n = 0;
  while (text[n] >= u'0' && text[n] <= u'9') ++n;
  if (n != kStampUnits || text[n] != 0) text[0] = 0;
  for (int i = 0; i <= kStampUnits; ++i) out[i] = i < kStampUnits ? text[i] : 0;
  if (!text[0]) out[0] = 0;
}

int CompareStamps(const WCHAR* a, const WCHAR* b) {
  for (int i = 0; i < kStampUnits; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

bool VersionIsCurrent(const WCHAR* section, const WCHAR* file) {
  WCHAR text[32];
  ReadText(section, u"DrvInstVersion", text, 32, file);
  return SameText(text, DriverVersionText());
}

void WriteVersion(const WCHAR* section, const WCHAR* file) {
  ProfWriteString(section, u"DrvInstVersion", DriverVersionText(), file);
}

// The context of a client step: built without the global mutex and the
// administrator check, released destroyed.
DrvContext* StepContext(HANDLE printer, WORD mode, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  return CtxCreateEx(printer, printer, nullptr, static_cast<WORD>(0x300 | mode), kKindGeneral, info, driver);
}

bool LockDefaultOn(DrvContext* ctx) {
  return ItemGetRaw(ctx, 10386, nullptr) != 0 && ItemIsDefaultLocked(ctx);
}

// The connection branch: a connection installed for this machine once.
int ConnectionBranch(HANDLE printer, const QueueFiles& files, const PRINTER_INFO_2W* info,
                     const DRIVER_INFO_3W* driver) {
  if (ProfGetInt(files.section, u"BatchInstallDone", 0, files.sharedIni) != 0 &&
      VersionIsCurrent(files.section, files.sharedIni))
    return 1;
  FirstUseLock lock(files.section);
  // Read again under the lock: another process may have finished it.
  const UINT done = ProfGetInt(files.section, u"BatchInstallDone", 0, files.sharedIni);
  if (done != 0) {
    if (VersionIsCurrent(files.section, files.sharedIni)) return 1;
    if (DrvContext* ctx = StepContext(printer, 0, info, driver)) {
      SetupInstallDefaultFiles(ctx, 0x1000);
      SetupRefreshUserListsUpgrade(ctx);
      SfileSecureSharedData(ctx);
      CtxReleaseMode(ctx, 5);
    }
    WriteVersion(files.section, files.sharedIni);
    return 1;
  }
  if (SysIsTerminalServerForDriver(printer, driver)) {
    WriteVersion(files.section, files.sharedIni);
    WriteNumber(files.section, u"BatchInstallDone", 1, files.sharedIni);
    return 1;
  }
  {
    InstallFlagScope installing;
    SetupInitialisePrinter(printer, nullptr, 7, info, driver);
  }
  SetupStampInstall(printer, 1, 0, info, driver);
  WriteVersion(files.section, files.sharedIni);
  int answer = 1;
  if (SetupCopyListsToUser(printer) && SetupRefreshFromShared(printer, 1, info, driver))
    answer = SetupCopyBatchLists(printer, info, driver) ? 0 : 1;
  // The marker goes in last and only after success, so that a crash or a
  // failure before it redoes the first use, and a finished one never runs
  // again.
  if (answer) WriteNumber(files.section, u"BatchInstallDone", 1, files.sharedIni);
  return answer;
}

// Whether a terminal-server user has anything due (read only).
bool UserWorkDue(HANDLE printer, const PRINTER_INFO_2W* info, const QueueFiles& files) {
  if (SysIsVistaOrLater()) {
    // A per-user ini this process found without client-side-rendering
    // sections, beside no settings file, and unchanged since, has nothing to
    // strip: its migration would write nothing (not even its marker, which
    // goes in only after settings files were stripped), so it alone makes
    // no work due.
    if (!(files.userIni[0] && SetupCsrIniPathKnownClean(files.userIni)) && SetupCsrIniState(printer, info, 1) != 0)
      return true;
    if (!files.userIni[0] || ProfGetInt(files.section, u"LocalLowCorrectDone", 0, files.userIni) == 0) return true;
  }
  // The places built once by the check serve its read-only questions too.
  // The stamps are compared without the settings mutex: each ini read sees
  // one whole file, and an answer taken while another process is midway
  // through its stamps only delays what that process is finishing anyway;
  // work found due is decided again under the locks.
  if (TsIniStateOf(files) != 0) return true;
  DWORD state = 0;
  return !CompareInstallTimesOf(printer, files, &state, false) || state != 0;
}

int UserBranch(HANDLE printer, const QueueFiles& files, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  WCHAR profile[kPathUnits];
  if (!SfileGetUserProfileDirStrict(profile, kPathUnits, printer, info)) return 1;
  if (!UserWorkDue(printer, info, files)) return 1;
  FirstUseLock lock(files.section);
  if (SysIsVistaOrLater()) {
    {
      MutexScope m;
      const int csr = SetupCsrIniState(printer, info, 1);
      if (csr == 1 || (csr == 2 && SetupMigrateCsrIni(printer, info, 1, 1) != 0)) return 0;
    }
    MutexScope m;
    if (!SetupMigrateLocalLow(printer, info)) return 0;
  }
  int remembered = 0;
  {
    MutexScope m;
    int ts = SetupTsIniState(printer, info);
    if (ts == 2) ts = SetupMigrateTsIni(printer, info);
    if (ts == 1) return 0;
    remembered = ts;
  }
  DWORD state = 0;
  if (SetupCompareInstallTimes(printer, &state, info) != 1) return 0;
  if (remembered == 3) state = 1;
  int answer = 1;
  switch (state) {
    case 1:
      if (SetupCopyListsToUser(printer)) {
        if (!SetupRefreshFromShared(printer, 1, info, driver)) answer = 0;
        else if (SetupCopyBatchLists(printer, info, driver)) answer = 0;
        // A user refreshed whole needs no terminal-server migration: without
        // the marker a user without presets would be refreshed at every
        // entry point.
        if (answer && files.userIni[0]) {
          MutexScope m;
          ProfWriteString(files.section, u"TSIniCorrectDone", u"1", files.userIni);
        }
      }
      break;
    case 2:
    case 3:
      if (!SetupRefreshFromShared(printer, state, info, driver) || SetupCopyBatchLists(printer, info, driver))
        answer = 0;
      break;
    default:
      break;
  }
  return answer;
}

}  // namespace

int SetupCheckUserInstall(HANDLE printer, DWORD flags, const PRINTER_INFO_2W* infoIn, const DRIVER_INFO_3W* driverIn) {
  // Every entry point runs the check, nearly always on a queue with nothing
  // to do: its reads of the spooler's records, the data folders and the ini
  // places are taken once (writes, when due, still read afresh).
  SysReadPass pass;
  QueueInfo q(printer, infoIn, driverIn);
  const PRINTER_INFO_2W* info = q.info;
  const DRIVER_INFO_3W* driver = q.driver;
  // The places of the queue's files depend on its records only, not on what
  // the strip below changes inside the shared ini: built once here.
  QueueFiles files;
  const bool known = QueueFilesOf(printer, info, files);
  // A shared ini known to be as this process last stripped it needs neither
  // the strip nor its lock.
  if (info && SysIsVistaOrLater() &&
      !(files.sharedIni[0] ? SetupCsrIniPathKnownClean(files.sharedIni) : SetupCsrIniKnownClean(printer, info, 0))) {
    MutexScope m;
    const int csr = SetupCsrIniState(printer, info, 0);
    if (csr == 1) return 0;
    if (csr == 2 && SetupMigrateCsrIni(printer, info, 0, 1) != 0) return 0;
  }
  if ((flags & 1) && info && SysInfoHasServer(info) && known) {
    if (!ConnectionBranch(printer, files, info, driver)) return 0;
  }
  if (!SysIsTerminalServerForDriver(printer, driver)) return SetupCheckClientInstall(printer, info, driver);
  if (!known) return 1;
  return UserBranch(printer, files, info, driver);
}

int SetupCheckClientInstall(HANDLE printer, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  if (!SysIsNt5OrLater() || !info || !SysInfoHasServer(info)) return 1;
  WCHAR folder[kPathUnits];
  if (!PdataResolveDataDirValueCtx(printer, u"_ZELTDirectoryClient", folder, kPathUnits)) return 1;
  return SetupUpgradeClient(printer, nullptr, nullptr, info, driver);
}

int SetupUpgradeClient(HANDLE printer, const WCHAR* iniPath, const WCHAR* section, const PRINTER_INFO_2W* info,
                       const DRIVER_INFO_3W* driver) {
  QueueFiles files;
  QueueFilesOf(printer, info, files);
  const WCHAR* ini = iniPath ? iniPath : files.sharedIni;
  const WCHAR* sect = section ? section : files.section;
  if (!ini[0] || !sect[0]) return 0;
  const UINT stored = ProfGetInt(sect, u"RstVersion", 0xFFFF, ini);
  const int c = stored == 0xFFFF ? 2 : SfileCompareVersions(stored, SettingsVersion());
  DrvContext* ctx = nullptr;
  if (c == 1) {
    if (!(ctx = StepContext(printer, 0, info, driver))) return 0;
    JcInitStore(ctx);
    SetupInstallDefaultFiles(ctx, 0x1000);
    SetupRefreshUserListsUpgrade(ctx);
    SetupCopyDefaultUserLists(printer, printer, 1, ctx, info, driver);
    if (LockDefaultOn(ctx)) SetupRefreshDefaultSection(ctx);
  } else if (c == 0) {
    if (VersionIsCurrent(sect, ini)) return 1;
    if (!(ctx = StepContext(printer, 0, info, driver))) return 0;
    JcInitStore(ctx);
    SetupInstallDefaultFiles(ctx, 0x1000);
    SetupCopyDefaultUserLists(printer, printer, 1, ctx, info, driver);
  } else {
    int initialised = 0;
    {
      InstallFlagScope installing;  // installs on the check's behalf, as the refresh does
      initialised = SetupInitialisePrinter(printer, nullptr, 2, info, driver);
    }
    if (!initialised) return 0;
    if (!(ctx = StepContext(printer, 0, info, driver))) return 0;
    JcInitStore(ctx);
  }
  WriteNumber(sect, u"RstVersion", SettingsVersion(), ini);
  WriteVersion(sect, ini);
  SfileSecureSharedData(ctx);
  CtxReleaseMode(ctx, 5);
  return 1;
}

int SetupStampInstall(HANDLE printer, DWORD type, int mode, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  if (!SysIsTerminalServerForDriver(printer, driver)) return 1;
  QueueFiles files;
  QueueFilesOf(printer, info, files);
  const WCHAR* ini = mode == 1 ? files.userIni : files.sharedIni;
  if (!ini[0] || !files.section[0]) return 0;
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  WCHAR stamp[24];
  const WORD parts[6] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  int at = 0;
  for (int i = 0; i < 6; ++i) {
    const int width = i == 0 ? 4 : 2;
    int v = parts[i];
    for (int d = width - 1; d >= 0; --d) {
      stamp[at + d] = static_cast<WCHAR>(u'0' + v % 10);
      v /= 10;
    }
    at += width;
  }
  stamp[at] = 0;
  MutexScope m;
  if (mode == 1) {
    WCHAR folder[kPathUnits];
    if (FolderOf(ini, folder, kPathUnits)) MakeFolders(folder);
  }
  ProfWriteString(files.section, u"DrvInstTime", stamp, ini);
  if (mode == 2) ProfWriteString(files.section, u"DrvFirstInstTime", stamp, ini);
  WriteNumber(files.section, u"DrvInstType", type, ini);
  WriteVersion(files.section, ini);
  return 1;
}

int SetupCompareInstallTimes(HANDLE printer, DWORD* state, const PRINTER_INFO_2W* info) {
  if (!state) return 0;
  *state = 0;
  QueueFiles files;
  if (!QueueFilesOf(printer, info, files)) return 0;
  return CompareInstallTimesOf(printer, files, state, true);
}

int setup_detail::CompareInstallTimesOf(HANDLE printer, const QueueFiles& files, DWORD* state, bool locked) {
  *state = 0;
  // A per-user ini that is missing reads as one without a stamp: state 1
  // either way, so no separate look at the file is needed.
  if (!files.userIni[0]) {
    *state = 1;
    return 1;
  }
  std::optional<MutexScope> m;
  if (locked) m.emplace();
  WCHAR user[kStampUnits + 1], first[kStampUnits + 1], shared[kStampUnits + 1];
  ReadStamp(files.section, u"DrvInstTime", files.userIni, user);
  ReadStamp(files.section, u"DrvFirstInstTime", files.sharedIni, first);
  if (!user[0] || (first[0] && CompareStamps(user, first) < 0)) {
    *state = 1;
    return 1;
  }
  ReadStamp(files.section, u"DrvInstTime", files.sharedIni, shared);
  if (shared[0] && CompareStamps(shared, user) > 0) {
    DWORD admin = 0;
    *state = SysIsAdminChangeSet(printer, &admin) ? 3 : 2;
  }
  return 1;
}

int SetupCopyListsToUser(HANDLE printer) {
  void* own = SysGetPrinterInfo(printer, 2);
  const PRINTER_INFO_2W* info = static_cast<const PRINTER_INFO_2W*>(own);
  QueueFiles files;
  const bool known = QueueFilesOf(printer, info, files) && files.userIni[0];
  SysFreeBlock(own);
  if (!known) return 0;
  WCHAR folder[kPathUnits];
  if (!FolderOf(files.userIni, folder, kPathUnits) || !MakeFolders(folder)) return 0;
  MutexScope m;
  struct List {
    const WCHAR* count;
    const WCHAR* key;
    const WCHAR* ext;
    int max;
  };
  const List lists[2] = {{u"Count", u"PresetList%d", u"rsd", 16}, {u"QualityCount", u"QualityList%d", u"rsq", 256}};
  for (const List& list : lists) {
    const int count = ReadCount(files.section, list.count, list.max, files.sharedIni);
    for (int i = 0; i < count; ++i) {
      WCHAR key[24];
      wsprintfW(key, list.key, i);
      WCHAR path[kPathUnits + 1];
      ReadText(files.section, key, path, kPathUnits + 1, files.sharedIni);
      if (!IsSafeListPath(path)) continue;
      WCHAR from[kPathUnits], source[kPathUnits], target[kPathUnits];
      if (!FolderOf(path, from, kPathUnits) || !PathInFolder(source, kPathUnits, from, path, list.ext)) continue;
      if (!PathInFolder(target, kPathUnits, folder, source, nullptr)) continue;
      if (FileExists(source)) SfileCopyIfChanged(target, source, 0);
    }
  }
  return 1;
}
