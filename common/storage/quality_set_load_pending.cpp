// Until settings storage lands: the settings-file load and the quality-set
// name record their calls and load nothing (the profile read lives in
// storage/profile.cpp).
#include "settings/pending_calls.h"
#include "storage/quality_set_load.h"

int SfileLoad(HANDLE, const WCHAR*, DWORD, DrvContext*) {
  DmPendingRecord("SfileLoad");
  return 0;
}

void UlistLoadQualityName(DrvContext*, const WCHAR*) { DmPendingRecord("UlistLoadQualityName"); }
