// Stand-in for the repair of the user lists against the defaults until it
// lands: it records its call and changes nothing.
#include "setup/setup_batch.h"
#include "settings/pending_calls.h"

void SetupCheckListsAgainstDefaults(DrvContext*) { DmPendingRecord("SetupCheckListsAgainstDefaults"); }

