// Stand-ins for the batch installation, the default-set import, the default
// refresh and the install-path questions until they land. The steps record
// their call and change nothing; the three questions answer from the
// batch-key test as they will.
#include "setup/setup_batch.h"
#include "setup/setup_internal.h"
#include "setup/setup_paths.h"
#include "settings/pending_calls.h"
#include "storage/data_folders.h"

using namespace setup_detail;

int SetupApplyBatchSettings(DrvContext*) {
  DmPendingRecord("SetupApplyBatchSettings");
  return 0;
}
int SetupRunBatchInstall(DrvContext*, int) {
  DmPendingRecord("SetupRunBatchInstall");
  return 0;
}
int SetupImportDefaultRst(DrvContext*, int) {
  DmPendingRecord("SetupImportDefaultRst");
  return 1;
}
void SetupCheckListsAgainstDefaults(DrvContext*) { DmPendingRecord("SetupCheckListsAgainstDefaults"); }
void SetupSeedUserListsFromDefaults(DrvContext*, const WCHAR*, const WCHAR*) {
  DmPendingRecord("SetupSeedUserListsFromDefaults");
}
void SetupCompleteCustomSizes(DrvContext*, const WCHAR*, const WCHAR*) { DmPendingRecord("SetupCompleteCustomSizes"); }
int SetupImportDefaultSetFiles(DrvContext*, const WCHAR*, DWORD) {
  DmPendingRecord("SetupImportDefaultSetFiles");
  return 1;
}
void SetupWriteUserCodeInstall(DrvContext*, const WCHAR*, const WCHAR*) {
  DmPendingRecord("SetupWriteUserCodeInstall");
}
int SetupReimportDefaultSet(DrvContext*, DWORD, int) {
  DmPendingRecord("SetupReimportDefaultSet");
  return 1;
}
void SetupRefreshPresetSections(DrvContext*) { DmPendingRecord("SetupRefreshPresetSections"); }
void SetupRefreshUserListsUpgrade(DrvContext*) { DmPendingRecord("SetupRefreshUserListsUpgrade"); }
void SetupRefreshDefaultSection(DrvContext*) { DmPendingRecord("SetupRefreshDefaultSection"); }
void SetupRefreshUserLists(HANDLE, DrvContext*) { DmPendingRecord("SetupRefreshUserLists"); }

int SetupHasBatchSettings(const WCHAR* section) {
  WCHAR ini[kPathUnits];
  SetupMakeSystemPath(ini, kPathUnits, u"ZELT.ini");
  return FileExists(ini) && section && section[0] && !SetupBatchSectionEmpty(ini, section) ? 1 : 0;
}

int SetupHasBatchSettingsIn(const WCHAR* section, HANDLE printer) {
  WCHAR ini[kPathUnits] = {};
  SfileBuildDefaultsIniPath(printer, ini);
  return FileExists(ini) && section && section[0] && !SetupBatchSectionEmpty(ini, section) ? 1 : 0;
}

int SetupHasBatchSection(HANDLE printer) {
  WCHAR ini[kPathUnits];
  SetupMakeSystemPath(ini, kPathUnits, u"ZELT.ini");
  if (!FileExists(ini)) return 0;
  WCHAR name[kNameUnits] = {};
  PdataQueryPrinterName(printer, name, kNameUnits);
  if (!name[0]) return 0;
  WCHAR probe[16];
  if (GetPrivateProfileSectionW(name, probe, 16, ini) == 0) return 0;
  return SetupBatchSectionEmpty(ini, name) ? 0 : 1;
}
