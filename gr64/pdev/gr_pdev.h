// The graphics library's per-device record behind GDI's DHPDEV, with the
// hooks of the device's life: enable, complete and disable, the surface and
// the banding loop.
//
// The record is zero-filled at creation, allocated from its own pool and
// freed with it. A magic word stands at both ends; every hook checks both
// before it trusts the record.
#pragma once

#include <cstdint>

#include "pdev/gr_pool.h"
#include "state/state_cache.h"
#include "stream/gr_stream.h"
#include "zplat/zplat.h"

struct DrvContext;
struct GrClipCache;
struct GrDeviceFontTable;
struct GrGlyphCacheEntry;
struct PluginList;
struct GrFilterNameList;
struct OutputFilterInterface;

constexpr uint32_t kGrPdevMagic = 0x19651013;
constexpr uint32_t kGrGlyphBuckets = 1024;

// State flags.
constexpr uint32_t kGrInDocument = 0x4;
constexpr uint32_t kGrOutputFailed = 0x8;
constexpr uint32_t kGrPageOpen = 0x8000;
constexpr uint32_t kGrCarriedOver = 0x100000;

struct GrPdev {
  uint32_t magic;
  DrvContext* context;
  GrPool* pool;
  HANDLE printer;
  HDEV engineDevice;        // from DrvCompletePDEV
  HSURF surface;            // the banding bitmap or the device surface
  HPALETTE defaultPalette;  // made with DEVINFO
  uint32_t stateFlags;
  SIZE selectedPaper;       // the model's extent of the selected paper
  SIZE physicalSize;        // dots
  SIZE printableSize;       // dots: every page-start record and the surface
  SIZE printableTenthMm;    // dots x 254 / resolution, rounded down
  uint32_t paperSize;       // dmPaperSize
  POINT printableOrigin;    // dots
  uint32_t pageCount;       // pages started in the current document
  HMODULE module;           // this library
  int16_t copies;
  int16_t rasterMode;       // rdmImagePrint; 0 in passthrough mode
  int16_t colourProcess;
  int16_t orientation;      // dmOrientation - 1
  uint16_t resolution;      // dots per inch both ways
  int16_t language;
  int16_t passthrough;      // bit 0 of rdmJobBinder
  uint32_t colourMachine;
  uint32_t emfSpool;
  uint32_t colour;          // dmColor: 1 monochrome, 2 colour
  int16_t printArea;
  uint32_t hiddenFunc4;     // allows the device default font
  uint32_t localFontGlyphs;
  uint32_t drawingDisabled;  // drawing hooks accept every call and emit nothing
  int16_t monoVectorSurface;
  int16_t noStretchBltRop;
  uint32_t pathCurveLimit;
  char* jobName;            // ANSI, in the pool
  int16_t jobNameLength;    // bytes; a longer name is kept cut to 32,767
  GrDeviceFontTable* deviceFonts;
  GrClipCache* clipCache;
  GrRealizedBrush solidBrush;
  GrOutputStream stream;
  GrStateCache sent;        // the last-sent graphics state of the page
  POINT bandOrigin;
  int32_t bandCount;
  int32_t surfaceWidth;     // from the GDIINFO answer
  int32_t surfaceHeight;
  const WCHAR* moduleFileName;  // the spool-side module, held by the context's model record
  HANDLE icmTransform;
  HANDLE icmTargetProfile;
  uint8_t colourMatching;
  uint8_t icmMethod;
  uint32_t textAsBitmaps;
  GrGlyphCacheEntry* glyphBuckets[kGrGlyphBuckets];
  uint16_t glyphGeneration;        // one up at every clear, wrapping
  GrGlyphCacheEntry* glyphNewest;  // the entries in the order added, newest first
  uint32_t printMethod;
  DEVMODEW* devmodeCopy;    // the application's, as received, in the pool
  uint32_t jobId;
  uint32_t pageStarted;     // set by every DrvStartPage, read by DrvStartBanding
  uint32_t takeOver;
  uint32_t appUseFlag;
  uint32_t devmodeCopyJudge;
  uint32_t printMethod7;
  OSVERSIONINFOW osVersion;
  uint32_t pageFits;
  uint32_t filterMode;      // 1 while output-filter plug-ins are in use
  PluginList* plugins;
  GrFilterNameList* filterNames;
  uint32_t forceRawFilter;
  OutputFilterInterface* filter;  // the first filter's table while it is bound
  FARPROC filterGetter;     // its IZELTGetInterface
  FARPROC filterDisposer;   // its IZELTDisposeInterface, or NULL
  // The font last sent on the page (invalidated at every page start).
  uint32_t fontCacheValid;
  uint32_t fontCacheId;     // its FONTOBJ's iUniq
  uint8_t fontCacheKind;    // its glyph-index kind
  uint32_t magicEnd;
};

// 1 when `pdev` is not NULL and the magic stands at both ends, else 0.
int GrIsValidPdev(const GrPdev* pdev);
// The device of a hook's surface (its dhpdev), or NULL.
inline GrPdev* GrPdevOfSurface(const SURFOBJ* so) { return so ? reinterpret_cast<GrPdev*>(so->dhpdev) : nullptr; }
// The hooks' first step: the device when it is valid; otherwise
// ERROR_INVALID_PARAMETER is set and NULL returned.
GrPdev* GrCheckPdev(void* pdev);

// ---- The settings snapshot and the device's answers ---------------------------
// Takes the snapshot from the device's context. Always 1.
int GrLoadPdevSettings(GrPdev* pdev);
void GrLoadPageGeometry(GrPdev* pdev);
// Builds GDIINFO and copies the smaller of `size` and its own size to `out`
// (NULL: nothing copied); stores the surface size. 1.
int GrFillGdiInfo(GrPdev* pdev, ULONG size, GDIINFO* out, GDIINFO* built);
// Builds DEVINFO with the default palette (kept in the device; a previous
// one is deleted) and copies the smaller of `size` and its own size to
// `out`. 0 when the palette or its scratch block cannot be made.
int GrFillDevInfo(GrPdev* pdev, ULONG patternSize, ULONG size, DEVINFO* out);
// Halftone pattern size for the smaller of two resolutions; `smaller` takes
// 2 off.
ULONG GrGetHalftoneSize(ULONG xdpi, ULONG ydpi, int smaller);
// Charset / ANSI code-page pairs: direction 1 finds a charset, 2 a code page.
struct GrCharsetCodePage {
  BYTE charset;
  UINT codePage;
};
int GrLookupCharsetCodePage(UINT value, GrCharsetCodePage* out, int direction);
UINT GrGetAnsiCodePage(void);

// Rows of a band: 307,200 bytes of 1-bit rows in whole multiples of 32
// rows, plus 32, at most `height` (never 0 for a positive height).
int32_t GrBandHeight(int32_t width, int32_t height);

// ---- Paths --------------------------------------------------------------------
// The folder of the printer's graphics library (its driver path without the
// file name) into `out` (260 units); adds it to PATH when no element of PATH
// names it already. With `withModule`, "\" and the spool-side module name
// follow. 0, PATH unchanged, when the driver path is missing, over 240
// units, has no backslash, or the result would not fit in 260 units.
int GrGetDriverDirectory(GrPdev* pdev, HANDLE printer, WCHAR* out, int withModule);
// The Windows folder, "\" and `fileName` into `out`; 0 with an empty text
// when an argument is missing or the result would not fit with 2 units to
// spare.
int GrGetWindowsFilePath(WCHAR* out, uint32_t capacity, const WCHAR* fileName);

// ---- Release -----------------------------------------------------------------
// Everything DrvDisablePDEV releases: clip cache, palette, device fonts,
// plug-in and filter lists, then the DEVMODE copy, the context and the pool
// (the device itself).
void GrReleasePdev(GrPdev* pdev);

// ---- Hooks of the device's life (GDI's signatures) ------------------------------
DHPDEV WINAPI DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                            ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                            HANDLE hDriver);
void WINAPI DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
void WINAPI DrvDisablePDEV(DHPDEV dhpdev);
HSURF WINAPI DrvEnableSurface(DHPDEV dhpdev);
void WINAPI DrvDisableSurface(DHPDEV dhpdev);
BOOL WINAPI DrvStartBanding(SURFOBJ* pso, POINTL* pptl);
BOOL WINAPI DrvNextBand(SURFOBJ* pso, POINTL* pptl);
ULONG WINAPI DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);

// The 30 rows DrvEnableDriver returns.
constexpr ULONG kGrDriverFunctionCount = 30;
extern const DRVFN GrDriverFunctionTable[kGrDriverFunctionCount];
constexpr ULONG kGrDriverVersion = DDI_DRIVER_VERSION_NT5_01_SP1;
