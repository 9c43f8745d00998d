// The settings snapshot that shapes a device: output mode, resolution,
// colour, page geometry and the output-filter facts. Taken once per device.
#include <cstring>

#include "model/model_queries.h"
#include "pdev/gr_pdev.h"
#include "pdev/plugin_discovery.h"
#include "settings/context.h"
#include "settings/item.h"
#include "text/unicode_ansi.h"

namespace {

// Item identifiers read by the snapshot.
enum : WORD {
  kDmOrientation = 7,
  kDmPaperSize = 8,
  kDmCopies = 12,
  kDmPrintQuality = 14,
  kDmColor = 15,
  kRdmSrcPaperLengthDot = 40,
  kRdmSrcPaperWidthDot = 41,
  kRdmSrcPaperPrnLengthDot = 42,
  kRdmSrcPaperPrnWidthDot = 43,
  kRdmSrcXOffset = 44,
  kRdmSrcYOffset = 45,
  kRdmDstPaperPrnLengthDot = 49,
  kRdmDstPaperPrnWidthDot = 50,
  kRdmFuncSelectNup = 56,
  kRdmScaleH = 89,
  kRdmScaleV = 90,
  kRdmNupPostKind = 91,
  kRdmColorMatching = 130,
  kRdmIcmType = 131,
  kRdmQualityFuncTextBitmapSupport = 166,
  kRdmQualityFuncTextBitmap = 167,
  kRdmLanguageId = 169,
  kRdmExtPrintArea = 173,
  kRdmImagePrint = 174,
  kRdmColorProcess = 175,
  kRdmExtOutputEmfSpool = 193,
  kRdmPrnMethod = 209,
  kRdmMachineTypeColor = 234,
  kRdmFrontFunc = 348,
  kRdmHiddenFunc4 = 353,
  kRdmHiddenFunc5 = 354,
  kRdmHiddenFunc15 = 364,
  kRdmHiddenFunc18 = 367,
  kRdmHiddenFunc26 = 375,
  kRdmHiddenFunc30 = 379,
  kRdmHidden2Func9 = 456,
  kRdmHidden2Func11 = 458,
  kRdmJobBinder = 724,
  kRdmPrnFuncTakeOver = 10356,
};

// Stands in for a zero or negative print quality, so a loaded device never has a resolution of 0
// to divide by.
constexpr uint16_t kGrDefaultResolution = 600;

uint64_t raw(GrPdev* pdev, WORD id) { return ItemGetRaw(pdev->context, id, nullptr); }
int32_t raw32(GrPdev* pdev, WORD id) { return static_cast<int32_t>(raw(pdev, id)); }
// Keeps the low 16 bits as a signed number, so 0xFFFC reads as -4.
int16_t raw16(GrPdev* pdev, WORD id) { return static_cast<int16_t>(raw(pdev, id)); }

// 1 when this process is the spooler's 64-bit print host (splwow64.exe in
// the Windows folder).
int InSpoolerPrintHost() {
  WCHAR host[260];
  WCHAR self[260];
  if (!GrGetWindowsFilePath(host, 260, u"splwow64.exe")) return 0;
  // A NULL module asks for the executable of the process, not this library. A path that does not
  // fit returns the full buffer size, hence the test for 260 below.
  const DWORD n = GetModuleFileNameW(nullptr, self, 260);
  if (n == 0 || n >= 260) return 0;
  return lstrcmpiW(self, host) == 0 ? 1 : 0;
}

}  // namespace

// Needs pdev->resolution set beforehand, because the tenth-millimetre size is derived from it.
void GrLoadPageGeometry(GrPdev* pdev) {
  pdev->paperSize = static_cast<uint32_t>(raw(pdev, kDmPaperSize) & 0xFFFF);
  SIZE selected{0, 0};
  // When the model gives no extent, selectedPaper keeps its earlier value, which is zero in a new
  // record.
  if (MdlGetSelectedPaperExtent(pdev->context, &selected)) pdev->selectedPaper = selected;
  pdev->physicalSize = SIZE{raw32(pdev, kRdmSrcPaperWidthDot), raw32(pdev, kRdmSrcPaperLengthDot)};
  pdev->printableSize = SIZE{raw32(pdev, kRdmSrcPaperPrnWidthDot), raw32(pdev, kRdmSrcPaperPrnLengthDot)};
  pdev->printableOrigin = POINT{raw32(pdev, kRdmSrcXOffset), raw32(pdev, kRdmSrcYOffset)};
  // With 4800 dots at 600 dpi, 4800 * 254 / 600 gives 2032, that is 203.2 mm. A zero resolution
  // leaves the old size in place.
  if (pdev->resolution != 0) {
    // In 64 bits: a width of 2^31 dots times 254 would wrap.
    pdev->printableTenthMm.cx = static_cast<LONG>(int64_t{pdev->printableSize.cx} * 254 / pdev->resolution);
    pdev->printableTenthMm.cy = static_cast<LONG>(int64_t{pdev->printableSize.cy} * 254 / pdev->resolution);
  }
}

// Requires pdev->context with the incoming DEVMODE already merged, since nearly every value is
// read from it. Later steps use fields set by earlier ones, so the order matters.
int GrLoadPdevSettings(GrPdev* pdev) {
  pdev->stateFlags = 0;
  pdev->pageCount = 0;
  // The field is a signed 16-bit value: a negative preset code (draft, low,
  // medium, high) is not a resolution, and read unsigned would ask for
  // 65,532 dpi or more.
  const int16_t quality = raw16(pdev, kDmPrintQuality);
  pdev->resolution = quality > 0 ? static_cast<uint16_t>(quality) : kGrDefaultResolution;
  // DEVMODE counts from 1, so portrait becomes 0 and landscape 1.
  pdev->orientation = static_cast<int16_t>(raw16(pdev, kDmOrientation) - 1);
  pdev->colourProcess = raw16(pdev, kRdmColorProcess);
  pdev->rasterMode = raw16(pdev, kRdmImagePrint);
  pdev->language = raw16(pdev, kRdmLanguageId);
  pdev->passthrough = static_cast<int16_t>(raw(pdev, kRdmJobBinder) & 1);
  // Must come before the colour-process choice below, which tests rasterMode and so also applies
  // to passthrough jobs.
  if (pdev->passthrough) pdev->rasterMode = 0;

  pdev->colourMachine = static_cast<uint32_t>(raw(pdev, kRdmMachineTypeColor));
  pdev->emfSpool = static_cast<uint32_t>(raw(pdev, kRdmExtOutputEmfSpool));
  pdev->colour = static_cast<uint32_t>(raw16(pdev, kDmColor));
  pdev->copies = raw16(pdev, kDmCopies);
  pdev->colourMatching = static_cast<uint8_t>(raw(pdev, kRdmColorMatching));
  pdev->icmMethod = static_cast<uint8_t>(raw(pdev, kRdmIcmType));
  pdev->printArea = raw16(pdev, kRdmExtPrintArea);
  pdev->hiddenFunc4 = static_cast<uint32_t>(raw(pdev, kRdmHiddenFunc4));
  // Either a nonzero first item or bit 7 of the second is enough to give 1.
  pdev->localFontGlyphs = raw(pdev, kRdmHiddenFunc15) || (raw(pdev, kRdmFrontFunc) & 0x80) ? 1 : 0;
  pdev->drawingDisabled = static_cast<uint32_t>(raw(pdev, kRdmHiddenFunc18));
  pdev->monoVectorSurface = raw16(pdev, kRdmHiddenFunc30);
  pdev->noStretchBltRop = raw16(pdev, kRdmHiddenFunc5);

  if (pdev->rasterMode == 0 && pdev->colourProcess == 0 && raw(pdev, kRdmHidden2Func9)) pdev->colourProcess = 2;
  pdev->pathCurveLimit = static_cast<uint32_t>(raw(pdev, kRdmHidden2Func11));
  // The support item only selects which of the two other items supplies the value.
  pdev->textAsBitmaps = static_cast<uint32_t>(raw(pdev, kRdmQualityFuncTextBitmapSupport)
                                                  ? raw(pdev, kRdmQualityFuncTextBitmap)
                                                  : raw(pdev, kRdmHiddenFunc26));
  pdev->printMethod = static_cast<uint32_t>(raw(pdev, kRdmPrnMethod));
  pdev->takeOver = static_cast<uint32_t>(raw(pdev, kRdmPrnFuncTakeOver));

  GrLoadPageGeometry(pdev);

  pdev->printMethod7 = pdev->printMethod == 7 ? 1 : 0;
  // The page does not fit once the destination's printable area exceeds the source's in either
  // direction. A scale of 100 still passes, 101 does not.
  if (raw32(pdev, kRdmDstPaperPrnLengthDot) > raw32(pdev, kRdmSrcPaperPrnLengthDot)) {
    pdev->pageFits = 0;
  } else if (raw32(pdev, kRdmDstPaperPrnWidthDot) > raw32(pdev, kRdmSrcPaperPrnWidthDot) ||
             (raw(pdev, kRdmFuncSelectNup) && raw(pdev, kRdmNupPostKind) == 9) || raw32(pdev, kRdmScaleH) > 100 ||
             raw32(pdev, kRdmScaleV) > 100 || pdev->printMethod == 7) {
    pdev->pageFits = 0;
  } else {
    // Print method 5 counts as not fitting even when the sizes and scales pass.
    pdev->pageFits = pdev->printMethod == 5 ? 0 : 1;
  }

  WCHAR directory[260];
  pdev->filterMode = 0;
  // Passes 0 for the module name because moduleFileName is only set further down. Success also
  // puts the driver folder on PATH before plug-ins are looked for.
  if (GrGetDriverDirectory(pdev, pdev->printer, directory, 0)) {
    // Two bytes for each UTF-16 unit, as a double-byte code page may need. The capacity passed is
    // one byte short to leave room for the terminator.
    char ansi[2 * 260 + 2];
    const uint32_t n = GrUnicodeToAnsi(ansi, sizeof ansi - 1, directory,
                                       static_cast<uint32_t>(lstrlenW(directory)) * 2, kGrAnsiMode);
    ansi[n] = 0;
    pdev->plugins = PlugDiscover("iZELTFilter", ansi);
    if (pdev->plugins) {
      pdev->filterMode = 1;
      pdev->forceRawFilter = PlugListForcesRaw(pdev->plugins) ? 1 : 0;
    }
  }

  // Borrowed from the context's model record, so it must not be used after the context is
  // released.
  pdev->moduleFileName = pdev->context->model ? pdev->context->model->m[kMdlResourceName - 1].text : nullptr;

  OSVERSIONINFOW os{};
  os.dwOSVersionInfoSize = sizeof os;
  // True from version 6.2 upwards: 6.1 fails the minor test, while 10.0 passes on the major number
  // alone.
  if (GetVersionExW(&os) && (os.dwMajorVersion > 6 || (os.dwMajorVersion == 6 && os.dwMinorVersion > 1)) &&
      InSpoolerPrintHost()) {
    // Overrides both the emfSpool item and the plug-ins' raw setting, so it has to follow them.
    pdev->emfSpool = 1;
    pdev->forceRawFilter = 0;
  }
  // The stream is embedded in the record it points back to, so the two share one lifetime.
  pdev->stream.owner = pdev;
  return 1;
}
