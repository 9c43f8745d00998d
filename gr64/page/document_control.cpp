// The document hooks: DrvStartDoc reloads the job's settings, binds the
// consumer (the first output filter, else the spool-side module) and opens
// the job there; DrvEndDoc closes it.
#include <cstring>

#include "model/rules.h"
#include "page/job_settings.h"
#include "page/output_consumers.h"
#include "page/page_control.h"
#include "pdev/gr_pdev.h"
#include "pdev/plugin_discovery.h"
#include "settings/context.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "text/unicode_ansi.h"

namespace {

constexpr DWORD kReloadFlags = kMergeImageFormJob | kMergeInBuffer;  // 0x20008
constexpr WORD kItemOrientation = 7, kItemApiUseFlag = 243, kItemPrnMethod = 209, kItemJudgeHookCore00 = 1462;
constexpr uint32_t kPathUnits = 260;
// The kept job name's length is a signed 16-bit field.
constexpr uint32_t kJobNameKeepBytes = 32767;

void FreeFilterLists(GrPdev* pdev) {
  PlugFreeIdList(pdev->filterNames);
  pdev->filterNames = nullptr;
  PlugFreeList(pdev->plugins);
  pdev->plugins = nullptr;
  pdev->filterMode = 0;
}

// Loads the consumer and binds the stream's write function. 0 fails the
// document (nothing stays loaded then).
int BindConsumer(GrPdev* pdev) {
  WCHAR path[kPathUnits];
  const int havePath = GrGetDriverDirectory(pdev, pdev->printer, path, 1);
  HMODULE library = nullptr;
  if (pdev->filterMode) {
    char ansi[2 * kPathUnits + 2] = {};
    if (havePath) {
      const uint32_t n = GrUnicodeToAnsi(ansi, sizeof ansi - 1, path, static_cast<uint32_t>(lstrlenW(path)) * 2,
                                         kGrAnsiMode);
      ansi[n] = 0;
    }
    pdev->filterNames = havePath ? GrBuildFilterNameList(pdev->plugins, ansi) : nullptr;
    if (!pdev->filterNames) {
      PlugFreeList(pdev->plugins);
      pdev->plugins = nullptr;
      pdev->filterMode = 0;
    } else {
      library = LoadLibraryA(pdev->filterNames->paths[0]);
      if (!library) FreeFilterLists(pdev);
    }
  }
  if (!library && havePath) library = LoadLibraryW(path);
  pdev->stream.module = library;
  pdev->stream.job = nullptr;
  pdev->stream.write = nullptr;
  if (pdev->filterMode) {
    if (!GrBindFilterInterface(pdev)) {
      FreeFilterLists(pdev);
      // Freed rather than kept: nothing would ever release it.
      FreeLibrary(library);
      pdev->stream.module = nullptr;
      return 0;
    }
    pdev->stream.write = pdev->filter->Write;
    return 1;
  }
  if (!library) return 0;
  pdev->stream.write = reinterpret_cast<GrWriteFunction>(GetProcAddress(library, "DrvSplWritePrinter"));
  return 1;
}

// Opens the job at the bound consumer. 0 when the filter refuses.
int OpenJob(GrPdev* pdev, DWORD jobId) {
  if (pdev->filterMode) {
    HANDLE job = nullptr;
    if (!pdev->filter->Open || !pdev->filter->Open(&job, pdev->filterNames->paths)) return 0;
    pdev->stream.job = job;
    if (pdev->filter->StartDoc) pdev->filter->StartDoc(job, pdev->printer, jobId);
    return 1;
  }
  auto start = reinterpret_cast<PFN_DrvSplStartDoc>(GetProcAddress(pdev->stream.module, "DrvSplStartDocEx"));
  if (!start) start = reinterpret_cast<PFN_DrvSplStartDoc>(GetProcAddress(pdev->stream.module, "DrvSplStartDoc"));
  if (start) pdev->stream.job = start(pdev->printer, jobId);
  return 1;
}

void FreeJobName(GrPdev* pdev) {
  if (pdev->jobName) GrPoolFree(pdev->pool, pdev->jobName);
  pdev->jobName = nullptr;
  pdev->jobNameLength = 0;
}

// The document name of the spooler's job (EMF spooling renames documents),
// in a pool block; NULL when the job cannot be read or has no name.
JOB_INFO_2W* ReadJob(GrPdev* pdev) {
  DWORD needed = 0;
  GetJobW(pdev->printer, pdev->jobId, 2, nullptr, 0, &needed);
  if (needed < sizeof(JOB_INFO_2W)) return nullptr;
  auto* job = static_cast<JOB_INFO_2W*>(GrPoolAlloc(pdev->pool, needed));
  if (!job) return nullptr;
  if (!GetJobW(pdev->printer, pdev->jobId, 2, reinterpret_cast<LPBYTE>(job), needed, &needed)) {
    GrPoolFree(pdev->pool, job);
    return nullptr;
  }
  return job;
}

void KeepJobName(GrPdev* pdev, const WCHAR* given) {
  FreeJobName(pdev);
  JOB_INFO_2W* job = pdev->emfSpool ? ReadJob(pdev) : nullptr;
  const WCHAR* name = job && job->pDocument && job->pDocument[0] ? job->pDocument : given;
  if (name && name[0]) {
    const uint64_t units = static_cast<uint64_t>(lstrlenW(name));
    uint64_t bytes = (units + 1) * 2;
    if (bytes > kJobNameKeepBytes + 1) bytes = kJobNameKeepBytes + 1;
    auto* ansi = static_cast<char*>(GrPoolAlloc(pdev->pool, bytes));
    if (ansi) {
      // The conversion stops before a character that would not fit whole.
      const uint32_t n = GrUnicodeToAnsi(ansi, static_cast<uint32_t>(bytes - 1), name,
                                         static_cast<uint32_t>(units < 0x7FFFFFFF ? units * 2 : 0xFFFFFFFE),
                                         kGrAnsiMode);
      ansi[n] = 0;
      pdev->jobName = ansi;
      pdev->jobNameLength = static_cast<int16_t>(n);
    }
  }
  if (job) GrPoolFree(pdev->pool, job);
}

// A job's merge runs the model's follow-up changes, which the device's own
// merge did not, and one of them may turn the sheet (a tray that feeds
// portrait only). The device's page was fixed when it was made: GDI holds
// its surface and the application draws on it, so the PJL the job's settings
// produce says the orientation that page has.
void KeepDeviceOrientation(GrPdev* pdev) {
  if (pdev->orientation != 0 && pdev->orientation != 1) return;
  const uint64_t orientation = static_cast<uint64_t>(pdev->orientation + 1);
  if (ItemGetRaw(pdev->context, kItemOrientation, nullptr) != orientation)
    ItemSetRaw(pdev->context, kItemOrientation, orientation);
}

}  // namespace

BOOL WINAPI DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  GrPdev* pdev = GrCheckPdev(GrPdevOfSurface(pso));
  if (!pdev) return FALSE;
  DrvContext* ctx = pdev->context;
  if (dwJobId) pdev->jobId = dwJobId;
  if (!GrReloadJobSettings(ctx, pdev->devmodeCopy, kReloadFlags, pdev->printer, pdev->jobId)) return FALSE;
  KeepDeviceOrientation(pdev);
  pdev->appUseFlag = static_cast<uint32_t>(ItemGetRaw(ctx, kItemApiUseFlag, nullptr));
  pdev->devmodeCopyJudge = JudgeEvaluateCoreHook(ctx, kItemJudgeHookCore00);
  if (pdev->appUseFlag || pdev->devmodeCopyJudge) pdev->pageFits = 0;

  // The print method may have been changed for the printer since the
  // DEVMODE was made: the stored one wins.
  const WCHAR* printerName = PdataGetPrinterName(ctx);
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (printerName && ini && ini[0]) {
    const UINT stored = ProfGetInt(printerName, u"PrnMethod", 0, ini);
    if (stored != static_cast<UINT>(ItemGetRaw(ctx, kItemPrnMethod, nullptr)) &&
        !GrDmMergeIncoming(ctx, nullptr, kReloadFlags))
      return FALSE;
    KeepDeviceOrientation(pdev);
  }

  const bool carried = (pdev->stateFlags & kGrCarriedOver) != 0;
  if (!carried) {
    if (!BindConsumer(pdev)) return FALSE;
    if (!OpenJob(pdev, dwJobId)) {
      GrConsumerRelease(pdev);
      FreeFilterLists(pdev);
      return FALSE;
    }
  }
  pdev->stateFlags |= kGrInDocument;
  if (!carried) {
    pdev->pageCount = 0;
    pdev->stateFlags &= ~kGrPageOpen;
  }
  KeepJobName(pdev, pwszDocName);
  return TRUE;
}

BOOL WINAPI DrvEndDoc(SURFOBJ* pso, FLONG fl) {
  (void)fl;
  GrPdev* pdev = GrCheckPdev(GrPdevOfSurface(pso));
  if (!pdev) return FALSE;
  GrConsumerClose(pdev);
  FreeJobName(pdev);
  pdev->stateFlags &= ~(kGrInDocument | kGrCarriedOver);
  return TRUE;
}
