// Stand-ins for the feature modules' named services until the modules land:
// each records its call and finds, changes and answers nothing.
#include "features/fm_services.h"
#include "settings/pending_calls.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/user_lists.h"

void FmChapResetDefaultTrays(DrvContext*) { DmPendingRecord("FmChapResetDefaultTrays"); }
int FmSizeGetTrayRange(DrvContext*, int32_t, int32_t, int32_t*, int32_t*, int32_t) {
  DmPendingRecord("FmSizeGetTrayRange");
  return 0;
}
