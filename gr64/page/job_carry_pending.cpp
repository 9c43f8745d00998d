// Stand-in: a device reset carries no identity setting over and never
// rebuilds the new DEVMODE from the old one.
#include "page/job_settings.h"

void GrCarryJobFields(DrvContext*, DrvContext*) {}

int GrMergeResetDevmode(const DEVMODEW*, DEVMODEW*) { return 0; }
