// Clean-up of client-side-rendering leftovers: ini sections of queues named
// "\\CSR|..." and the job-code registry values named after them or after a
// removed printer.
#include <cstring>

#include "setup/setup_cleanup.h"
#include "setup/setup_files.h"
#include "setup/setup_internal.h"
#include "setup/setup_paths.h"
#include "setup/setup_user.h"
#include "storage/data_folders.h"

using namespace setup_detail;

namespace {

constexpr const WCHAR* kUserKeys[] = {u"JCBillingCode", u"JCDocBoxPassword", u"JCInfo1",   u"JCJobID",
                                      u"JCOwnerID",     u"JCPrintPassword",  u"JCUserID", u"JCUserName"};
constexpr const WCHAR* kMachineKeys[] = {u"JCDriverLanguage", u"JCDriverPDL", u"JCDriverVersion"};
constexpr WCHAR kJobCodeRoot[] = u"SOFTWARE\\TORVA\\JOBCODE\\";

// No bound is passed, so the callers' 64 units must hold the result: the root takes 23, the
// longest names 16 ("JCDocBoxPassword", "JCDriverLanguage") and the terminator one, 40 in all.
bool KeyPath(WCHAR* out, const WCHAR* name) {
  return wsprintfW(out, u"%s%s", kJobCodeRoot, name) > 0;
}

void Migrate(HANDLE printer, const PRINTER_INFO_2W* info, int mark, bool perUserToo) {
  SetupMigrateCsrIni(printer, info, 0, mark);
  if (perUserToo) SetupMigrateCsrIni(printer, info, 1, mark);
}

}  // namespace

int SetupLacksDsPrinterName(HANDLE printer) {
  if (!SysIsVistaOrLater()) return 0;
  BYTE name[260];
  DWORD type = 0, needed = 0;
  return GetPrinterDataExW(printer, u"DsSpooler", u"printerName", &type, name, sizeof name, &needed) ==
                 ERROR_SUCCESS
             ? 0
             : 1;
}

// The test covers the six units of "\\CSR|" and ignores case. Without info the function queries a
// block of its own and settles csr before freeing it; a caller's block is left alone, as own is
// then null.
int SetupIsCsrQueue(HANDLE printer, const PRINTER_INFO_2W* info) {
  if (!SysIsVistaOrLater()) return 0;
  void* own = info ? nullptr : SysGetPrinterInfo(printer, 2);
  if (!info) info = static_cast<const PRINTER_INFO_2W*>(own);
  const bool csr = info && info->pPrinterName && _wcsnicmp(info->pPrinterName, u"\\\\CSR|", 6) == 0;
  SysFreeBlock(own);
  return csr ? 1 : 0;
}

// A nonzero flag picks the system folder's "ZELT.ini", which needs neither printer nor info. The
// result is an error flag: 1 when the shared folder is unknown or stripping fails, 0 otherwise, a
// file that does not exist included.
int SetupStripIniCsrSections(HANDLE printer, const PRINTER_INFO_2W* info, int flag) {
  WCHAR path[kPathUnits] = {};
  if (flag) {
    SetupMakeSystemPath(path, kPathUnits, u"ZELT.ini");
  } else {
    if (!printer || !info) return 0;
    WCHAR folder[kPathUnits];
    if (!SfileGetPrinterSharedDataDirEx(folder, kPathUnits, printer, info)) return 1;
    JoinPath(path, kPathUnits, folder, u"TV00C170.ini");
  }
  if (!FileExists(path)) return 0;
  return SetupStripCsrSections(path) ? 0 : 1;
}

// Returns 0 when the key cannot be opened or measured or a buffer is missing. 1 means the walk
// ran, even if a failed deletion cut it short.
int SetupDeleteCsrValues(const WCHAR* keyPath, HKEY root) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
  DWORD longest = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS) {
    RegCloseKey(key);
    return 0;
  }
  WCHAR* name = static_cast<WCHAR*>(SysAllocZero((size_t(longest) + 2) * sizeof(WCHAR)));
  // Two bytes per unit cover a double-byte ANSI code page. The extra eight keep the six-byte
  // compare inside the block even when longest is 0.
  char* ansi = static_cast<char*>(SysAllocZero(size_t(longest) * 2 + 8));
  if (!name || !ansi) {
    SysFreeBlock(name);
    SysFreeBlock(ansi);
    RegCloseKey(key);
    return 0;
  }
  for (DWORD index = 0;;) {
    // RegEnumValueW overwrites units with the length of the name it returns, so the capacity,
    // terminator included, is set again on each pass.
    DWORD units = longest + 1;
    if (RegEnumValueW(key, index, name, &units, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::memset(ansi, 0, size_t(longest) * 2 + 8);
    WideCharToMultiByte(CP_ACP, 0, name, -1, ansi, int(longest) * 2 + 1, nullptr, nullptr);
    // The six bytes compare exactly, case included.
    if (std::memcmp(ansi, "\\\\CSR|", 6) == 0) {
      // Starting over after a failed deletion would meet the same value again without end, so the
      // walk stops here.
      if (RegDeleteValueW(key, name) != ERROR_SUCCESS) break;
      // Deleting shifts the later values: with a match at index 1, the value at 2 can move to 1,
      // and going on to 2 would miss it.
      index = 0;
      continue;
    }
    ++index;
  }
  SysFreeBlock(name);
  SysFreeBlock(ansi);
  RegCloseKey(key);
  return 1;
}

int SetupPurgeCsrJobCodes(void) {
  for (const WCHAR* name : kUserKeys) {
    WCHAR path[64];
    KeyPath(path, name);
    if (!SetupDeleteCsrValues(path, HKEY_CURRENT_USER)) break;
  }
  return 0;
}

int SetupPurgeCsrJobCodesMachine(void) {
  for (const WCHAR* name : kMachineKeys) {
    WCHAR path[64];
    KeyPath(path, name);
    if (!SetupDeleteCsrValues(path, HKEY_LOCAL_MACHINE)) break;
  }
  return 0;
}

int SetupDeleteRegValue(const WCHAR* keyPath, HKEY root, const WCHAR* valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
  const bool deleted = RegDeleteValueW(key, valueName) == ERROR_SUCCESS;
  RegCloseKey(key);
  return deleted ? 1 : 0;
}

// The result of each deletion is ignored, so a key without a value for this printer does not keep
// the remaining keys from being tried.
int SetupPurgePrinterJobCodesUser(const WCHAR* printerName) {
  if (!printerName) return 0;
  for (const WCHAR* name : kUserKeys) {
    WCHAR path[64];
    KeyPath(path, name);
    SetupDeleteRegValue(path, HKEY_CURRENT_USER, printerName);
  }
  return 1;
}

int SetupPurgePrinterJobCodesMachine(const WCHAR* printerName) {
  if (!printerName) return 0;
  for (const WCHAR* name : kMachineKeys) {
    WCHAR path[64];
    KeyPath(path, name);
    SetupDeleteRegValue(path, HKEY_LOCAL_MACHINE, printerName);
  }
  return 1;
}

// Returns 1 only when there is no printer or no info to work with; failures inside the steps do
// not reach the caller.
int SetupCleanup(HANDLE printer, const PRINTER_INFO_2W* infoIn, int mark, int kind) {
  if (!printer) return 1;
  void* own = infoIn ? nullptr : SysGetPrinterInfo(printer, 2);
  const PRINTER_INFO_2W* info = infoIn ? infoIn : static_cast<const PRINTER_INFO_2W*>(own);
  if (!info) return 1;
  switch (kind) {
    case kCleanupInitialize:
      Migrate(printer, info, mark, false);
      SetupStripIniCsrSections(printer, info, 0);
      SetupStripIniCsrSections(printer, info, 1);
      SetupPurgeCsrJobCodesMachine();
      break;
    case kCleanupConnection:
      Migrate(printer, info, mark, true);
      SetupPurgeCsrJobCodesMachine();
      SetupPurgeCsrJobCodes();
      break;
    case kCleanupUpgrade:
    case kCleanupConvert:
    case kCleanupPurgeCsr:
      Migrate(printer, info, mark, true);
      SetupStripIniCsrSections(printer, info, 0);
      SetupStripIniCsrSections(printer, info, 1);
      SetupPurgeCsrJobCodesMachine();
      SetupPurgeCsrJobCodes();
      break;
    case kCleanupJobCodes:
      SetupPurgePrinterJobCodesMachine(info->pPrinterName);
      SetupPurgePrinterJobCodesUser(info->pPrinterName);
      break;
    default:
      break;
  }
  SysFreeBlock(own);
  return 0;
}

int SetupPurgeCsrEntries(HANDLE printer, const PRINTER_INFO_2W* infoIn) {
  if (!printer) return 1;
  // The entry points purge at every return, a page start among them. When
  // every file the purge strips is known to be as this process last found
  // it, without a client-side-rendering section, the strips would change
  // nothing: only the registry walks remain, which take no lock.
  {
    HeldInfo held(printer, infoIn);
    const PRINTER_INFO_2W* info = held.get();
    if (!info) return 1;
    // The ini places the entry point's check built in the same read pass.
    QueueFiles files;
    QueueFilesOf(printer, info, files);
    WCHAR folder[kPathUnits], names[kPathUnits], system[kPathUnits];
    // The && chain fills folder before names is built from it, and names and system start
    // uninitialised, so they may be read only when known is true.
    const bool known = files.sharedIni[0] && files.userIni[0] &&
                       SfileGetPrinterSharedDataDirEx(folder, kPathUnits, printer, info) &&
                       JoinPath(names, kPathUnits, folder, u"TV00C170.ini") &&
                       SetupMakeSystemPath(system, kPathUnits, u"ZELT.ini") && system[0];
    // These four checks match what kCleanupPurgeCsr strips: both inis of Migrate, then
    // "TV00C170.ini" and "ZELT.ini". A file added to that kind needs a check here too.
    if (known && SetupCsrIniPathKnownClean(files.sharedIni) && SetupCsrIniPathKnownClean(files.userIni) &&
        SetupCsrFileKnownClean(names) && SetupCsrFileKnownClean(system)) {
      SetupPurgeCsrJobCodesMachine();
      SetupPurgeCsrJobCodes();
      return 0;
    }
  }
  // Taken only once a strip may be needed, and held until SetupCleanup returns.
  MutexScope m;
  return SetupCleanup(printer, infoIn, 0, kCleanupPurgeCsr);
}

// Takes no lock, since this kind only deletes registry values and touches no ini.
int SetupPurgeJobCodes(HANDLE printer, const PRINTER_INFO_2W* info) {
  if (!printer) return 1;
  return SetupCleanup(printer, info, 0, kCleanupJobCodes);
}
