// Stand-in: the document's settings reload does its merge step alone, then
// the job-control read. The identity texts are not saved around the merge,
// no setting class is reloaded and no job paper is prepared yet.
#include "page/job_settings.h"
#include "settings/devmode_records.h"

int GrReloadJobSettings(DrvContext* ctx, const DEVMODEW* devmode, DWORD flags, HANDLE printer, DWORD jobId) {
  if (!GrDmMergeIncoming(ctx, devmode, flags)) return 0;
  GrJcReadJobFields(ctx, printer, jobId);
  return 1;
}
