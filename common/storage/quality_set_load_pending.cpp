// Until settings storage lands: the profile read is the plain platform call
// on a bracket-free copy of the section; the settings-file load and the
// quality-set name record their calls and load nothing.
#include "settings/pending_calls.h"
#include "storage/quality_set_load.h"

DWORD ProfGetString(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* buffer, DWORD size,
                    const WCHAR* file) {
  WCHAR copy[261] = {};
  for (size_t i = 0; section && section[i] && i < 260; ++i)
    copy[i] = section[i] == u'[' || section[i] == u']' ? u',' : section[i];
  return GetPrivateProfileStringW(copy, key, def, buffer, size, file);
}

int SfileLoad(HANDLE, const WCHAR*, DWORD, DrvContext*) {
  DmPendingRecord("SfileLoad");
  return 0;
}

void UlistLoadQualityName(DrvContext*, const WCHAR*) { DmPendingRecord("UlistLoadQualityName"); }
