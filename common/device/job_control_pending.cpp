// Stand-ins until the job-control client lands.
#include "device/job_control.h"

int JcLoadItemsFromPrinterData(DrvContext* ctx, DWORD mask) { return 0; }

int JcWriteItemsOnce(DrvContext* ctx, DWORD mask) { return 0; }
