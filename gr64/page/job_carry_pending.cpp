// Stand-in: a device reset never rebuilds the new DEVMODE from the old one.
#include "page/job_settings.h"

int GrMergeResetDevmode(const DEVMODEW*, DEVMODEW*) { return 0; }
