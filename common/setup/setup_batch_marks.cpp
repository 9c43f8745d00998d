// The batch installation's markers, its batch-key test and the install-path
// questions that ask it.
#include "setup/setup_batch.h"

#include "setup/setup_internal.h"
#include "setup/setup_paths.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/profile.h"

using namespace setup_detail;

namespace {

// An absent key comes back as the default "*", just like a key set to "*", so both count as not
// set. An empty value does count as set: "SetUserCode=" gives value[0] == 0 and the result is
// true.
bool NotStar(const WCHAR* file, const WCHAR* section, const WCHAR* key) {
  WCHAR value[kPathUnits + 1];
  ProfGetString(section, key, u"*", value, kPathUnits + 1, file);
  return !(value[0] == u'*' && value[1] == 0);
}

bool NonEmpty(const WCHAR* file, const WCHAR* section, const WCHAR* key) {
  WCHAR value[kPathUnits + 1];
  return ReadText(section, key, value, kPathUnits + 1, file) > 0;
}

}  // namespace

// Returns 1 when the section asks for nothing, and also for a null file or section. Which test a
// key gets matters: keys whose empty value is still an instruction, such as clearing the stored
// user code, go through NotStar, while the set name and the two IDs need actual text.
int SetupBatchSectionEmpty(const WCHAR* file, const WCHAR* section) {
  if (!file || !section) return 1;
  if (NonEmpty(file, section, u"DefaultRst")) return 0;
  if (NotStar(file, section, u"SetUserCode")) return 0;
  if (NonEmpty(file, section, u"SetUserID")) return 0;
  if (NonEmpty(file, section, u"SetOwnerID")) return 0;
  for (const WCHAR* key : {u"SetAuthenticationMode", u"SetAuthenticationSecureMode", u"SetAuthenticationNetworkKey",
                           u"SetAuthenticationUserName"})
    if (NotStar(file, section, key)) return 0;
  if (NotStar(file, section, u"ZELTDirectory")) return 0;
  if (NotStar(file, section, u"ZELTDirectoryClient")) return 0;
  return 1;
}

int SetupHasBatchKeys(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  WCHAR ini[kPathUnits];
  SetupMakeSystemPath(ini, kPathUnits, u"ZELT.ini");
  if (!FileExists(ini)) return 0;
  const WCHAR* section = PdataGetPrinterName(ctx);
  return section && section[0] && !SetupBatchSectionEmpty(ini, section) ? 1 : 0;
}

int SetupMarkBatchInstallDone(const WCHAR* file, const WCHAR* section, DWORD value) {
  if (!file || !section) return 0;
  return WriteNumber(section, u"BatchInstallDone", value, file) ? 1 : 0;
}

int SetupMarkBatchInstallDoneEx(const WCHAR* file, const WCHAR* section, DWORD value, int alsoPrinterData,
                                DrvContext* ctx) {
  int done = SetupMarkBatchInstallDone(file, section, value);
  // PdataWriteTyped stands left of the &&, so printer data is written even when the ini write
  // failed; the result is 1 only when both succeeded.
  if (alsoPrinterData && ctx)
    done = PdataWriteTyped(ctx->printer, &value, sizeof value, REG_DWORD, u"BatchInstallDone") && done;
  return done;
}

// A value that cannot be read and a stored 0 both mean not done.
int SetupIsBatchInstallDone(HANDLE printer) {
  DWORD value = 0;
  return PdataRead(printer, &value, sizeof value, u"BatchInstallDone") && value != 0 ? 1 : 0;
}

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
  // Sixteen units are enough because only a zero result matters: a section too long for the buffer
  // is cut and still returns 14.
  if (GetPrivateProfileSectionW(name, probe, 16, ini) == 0) return 0;
  return SetupBatchSectionEmpty(ini, name) ? 0 : 1;
}
