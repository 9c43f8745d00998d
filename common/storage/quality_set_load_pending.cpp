// Until the user lists land: the quality-set name records its call and
// loads nothing (the profile read lives in storage/profile.cpp, the
// settings-file load in storage/sfile_load.cpp).
#include "settings/pending_calls.h"
#include "storage/quality_set_load.h"

void UlistLoadQualityName(DrvContext*, const WCHAR*) { DmPendingRecord("UlistLoadQualityName"); }
