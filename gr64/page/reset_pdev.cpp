// DrvResetPDEV: an application changed the DEVMODE between pages, so GDI
// makes a new device and the open job moves to it. The consumer stays
// open; the new device's next page sends the JobStart group again.
#include <cstring>

#include "page/device_caches.h"
#include "page/job_settings.h"
#include "page/page_control.h"
#include "pdev/gr_pdev.h"
#include "pdev/plugin_discovery.h"

BOOL WINAPI DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  auto* from = reinterpret_cast<GrPdev*>(dhpdevOld);
  auto* to = reinterpret_cast<GrPdev*>(dhpdevNew);
  if (!GrIsValidPdev(from) || !GrIsValidPdev(to)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(from->stateFlags & kGrInDocument)) return TRUE;

  to->pageCount = from->pageCount;
  from->stateFlags |= kGrCarriedOver;
  to->stateFlags |= kGrCarriedOver | (from->stateFlags & kGrInDocument);
  to->jobId = from->jobId;
  // The writer moves rather than being copied: the old device's blocks go
  // with its pool before the new device's next page.
  if (!GrMoveStream(&to->stream, &from->stream)) return FALSE;

  to->filterMode = from->filterMode;
  to->filter = from->filter;
  to->filterGetter = from->filterGetter;
  to->filterDisposer = from->filterDisposer;
  from->filter = nullptr;
  from->filterGetter = from->filterDisposer = nullptr;
  // The filter was opened with the old device's name list; it lives on with
  // the job rather than with the old device.
  if (from->filterNames && !to->filterNames) {
    to->filterNames = from->filterNames;
    from->filterNames = nullptr;
  }

  if (from->jobName && from->jobNameLength > 0) {
    auto* name = static_cast<char*>(GrPoolAlloc(to->pool, static_cast<uint64_t>(from->jobNameLength) + 1));
    if (name) {
      if (to->jobName) GrPoolFree(to->pool, to->jobName);
      std::memcpy(name, from->jobName, static_cast<size_t>(from->jobNameLength));
      name[from->jobNameLength] = 0;
      to->jobName = name;
      to->jobNameLength = from->jobNameLength;
    }
  }
  GrCopyIcmHandles(to, from);
  if (to->rasterMode) GrCarryJobFields(to->context, from->context);
  GrClearGlyphCache(from);
  to->glyphGeneration = from->glyphGeneration;
  to->takeOver = from->takeOver;
  if (to->takeOver && GrMergeResetDevmode(from->devmodeCopy, to->devmodeCopy)) {
    to->passthrough = from->passthrough;
    to->printMethod = from->printMethod;
  }
  return TRUE;
}
