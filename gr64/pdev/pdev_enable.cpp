// The device's life: DrvEnablePDEV, DrvCompletePDEV, DrvDisablePDEV, and
// the device's answers to the stream.
#include <cstring>

#include "image/icm.h"
#include "pdev/gr_pdev.h"
#include "pdev/plugin_discovery.h"
#include "settings/context.h"
#include "settings/devmode_records.h"
#include "settings/module_state.h"
#include "text/device_fonts.h"

namespace {

constexpr DWORD kGrPdevContextKind = 0x10000;
constexpr DWORD kGrPdevMergeFlags = 0x10008;  // kMergeKeepIncomingLock | kMergeInBuffer

}  // namespace

int GrIsValidPdev(const GrPdev* pdev) {
  return pdev && pdev->magic == kGrPdevMagic && pdev->magicEnd == kGrPdevMagic ? 1 : 0;
}

GrPdev* GrCheckPdev(void* p) {
  auto* pdev = static_cast<GrPdev*>(p);
  if (GrIsValidPdev(pdev)) return pdev;
  EngSetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

void GrReleasePdev(GrPdev* pdev) {
  GrIcmRelease(pdev);
  GrClipCacheFree(pdev);
  if (pdev->defaultPalette) EngDeletePalette(pdev->defaultPalette);
  pdev->defaultPalette = nullptr;
  GrFreeDeviceFontTable(pdev);
  PlugFreeList(pdev->plugins);
  pdev->plugins = nullptr;
  PlugFreeIdList(pdev->filterNames);
  pdev->filterNames = nullptr;
  // The rest is what every device gives back: its DEVMODE copy, its
  // context (offered to the cache) and its pool, the record included.
  if (pdev->devmodeCopy) GrPoolFree(pdev->pool, pdev->devmodeCopy);
  pdev->devmodeCopy = nullptr;
  pdev->module = nullptr;
  if (pdev->context) CtxRelease(pdev->context);
  pdev->context = nullptr;
  GrPoolDestroy(pdev->pool);
}

DHPDEV WINAPI DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                            ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                            HANDLE hDriver) {
  (void)pwszLogAddress;
  (void)hdev;
  (void)pwszDeviceName;
  GrPool* pool = GrPoolCreate();
  if (!pool) return nullptr;
  auto* pdev = static_cast<GrPdev*>(GrPoolAlloc(pool, sizeof(GrPdev)));
  if (!pdev) {
    GrPoolDestroy(pool);
    return nullptr;
  }
  std::memset(pdev, 0, sizeof *pdev);
  pdev->pool = pool;
  pdev->magic = kGrPdevMagic;
  pdev->magicEnd = kGrPdevMagic;
  pdev->printer = hDriver;
  pdev->stream.printer = hDriver;
  // The stream is valid before the first page: a hook that writes a record
  // before any page start finds an empty buffer on the embedded block.
  GrResetCommandBuffer(&pdev->stream);
  pdev->module = DrvModuleHandle();
  if (!pdev->module) {  // process attach never ran
    GrReleasePdev(pdev);
    return nullptr;
  }

  pdev->context = CtxCreate(hDriver, hDriver, nullptr, kGrPdevContextKind);
  if (!pdev->context || !GrDmMergeIncoming(pdev->context, pdm, kGrPdevMergeFlags)) {
    GrReleasePdev(pdev);
    return nullptr;
  }
  if (pdm) {
    const size_t bytes = static_cast<size_t>(pdm->dmSize) + pdm->dmDriverExtra;
    pdev->devmodeCopy = static_cast<DEVMODEW*>(GrPoolAlloc(pool, bytes));
    if (!pdev->devmodeCopy) {
      GrReleasePdev(pdev);
      return nullptr;
    }
    std::memcpy(pdev->devmodeCopy, pdm, bytes);
  }

  GrLoadPdevSettings(pdev);
  GDIINFO gdi;
  GrFillGdiInfo(pdev, cjCaps, reinterpret_cast<GDIINFO*>(pdevcaps), &gdi);
  if (!GrFillDevInfo(pdev, gdi.ulHTPatternSize, cjDevInfo, pdi)) {
    GrReleasePdev(pdev);
    return nullptr;
  }

  pdev->deviceFonts = nullptr;
  if (pdi && cjDevInfo >= offsetof(DEVINFO, cFonts) + sizeof(ULONG)) pdi->cFonts = 0;
  if (phsurfPatterns)
    for (ULONG i = 0; i < cPat; ++i) phsurfPatterns[i] = nullptr;
  // Without its clip cache a device could not tell which clip the printer
  // holds, so a device that cannot have one is not made.
  if (!GrClipCacheCreate(pdev)) {
    GrReleasePdev(pdev);
    return nullptr;
  }
  pdev->osVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  GetVersionExW(&pdev->osVersion);
  return reinterpret_cast<DHPDEV>(pdev);
}

void WINAPI DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  GrPdev* pdev = GrCheckPdev(dhpdev);
  if (!pdev) return;
  pdev->engineDevice = hdev;
}

void WINAPI DrvDisablePDEV(DHPDEV dhpdev) {
  GrPdev* pdev = GrCheckPdev(dhpdev);
  if (!pdev) return;
  GrReleasePdev(pdev);
}

ULONG WINAPI DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo) {
  (void)pfo;
  if (!GrCheckPdev(dhpdev)) return 0;
  return FO_GLYPHBITS;
}

// ---- The device's answers to the stream -------------------------------------

GrPool* GrPdevPool(GrPdev* pdev) { return pdev ? pdev->pool : nullptr; }

void GrPdevSetOutputFailed(GrPdev* pdev) {
  if (pdev) pdev->stateFlags |= kGrOutputFailed;
}

void GrPdevStreamFacts(const GrPdev* pdev, GrStreamDeviceFacts* out) {
  *out = GrStreamDeviceFacts{};
  if (!pdev) return;
  out->holdDrawing = pdev->passthrough && pdev->pageCount <= 1;
  out->plainImages = pdev->printMethod == 5 || pdev->appUseFlag || pdev->devmodeCopyJudge || pdev->printMethod7;
  out->greyImages = pdev->colourMachine == 0 || pdev->colour == 1;
  out->rasterMode = pdev->rasterMode != 0;
}
