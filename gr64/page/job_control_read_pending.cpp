// Stand-in: the job-control store is not read at the start of a document;
// the settings keep what the DEVMODE gave them.
#include "page/job_settings.h"

int GrJcReadJobFields(DrvContext* ctx, HANDLE printer, DWORD jobId) {
  (void)ctx;
  (void)printer;
  (void)jobId;
  return 1;
}
