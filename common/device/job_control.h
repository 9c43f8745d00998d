// The job-control library as the context build reaches it.
#pragma once

#include "settings/context.h"

// Reads the job-identity items of `mask` from printer data; returns 0.
int JcLoadItemsFromPrinterData(DrvContext* ctx, DWORD mask);
// Loads the job-control library, writes the items of `mask`, unloads it;
// 0 when nothing was done.
int JcWriteItemsOnce(DrvContext* ctx, DWORD mask);
