// Stand-ins for the feature modules' named services until the modules land:
// each records its call and finds, changes and answers nothing.
#include "features/fm_services.h"
#include "settings/pending_calls.h"

void FmChapResetDefaultTrays(DrvContext*) { DmPendingRecord("FmChapResetDefaultTrays"); }
