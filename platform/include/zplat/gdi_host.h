// The host side of the GDI engine: what tests, benchmarks and zeltctl use
// to drive a graphics driver as the engine would (load it, enable a device
// and its surface, run a page band by band) and to look at the engine's
// objects. Driver code never includes this header.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zplat/host.h"
#include "zplat/winddi.h"

namespace zplat::gdi {

// ---- Engine objects ----------------------------------------------------------
// An engine device (HDEV), as the engine makes one before DrvEnablePDEV.
ZPLAT_CXX_API HDEV createDevice();
// Pairs a device with the driver's PDEV, as DrvCompletePDEV announces it;
// EngAssociateSurface then gives the device's surfaces this dhpdev.
ZPLAT_CXX_API bool pairDevice(HDEV hdev, DHPDEV dhpdev);
ZPLAT_CXX_API void deleteDevice(HDEV hdev);

struct SurfaceInfo {
  SURFOBJ so{};
  bool banding = false;     // EngMarkBandingSurface was called
  FLONG hooks = 0;          // from EngAssociateSurface
  unsigned locks = 0;       // EngLockSurface calls not yet unlocked
  bool engineBits = false;  // the engine allocated the bits
};
// False for a handle the engine does not hold.
ZPLAT_CXX_API bool surfaceInfo(HSURF hsurf, SurfaceInfo* out);

struct PaletteInfo {
  ULONG mode = 0;
  std::vector<ULONG> colors;  // PAL_INDEXED entries
};
ZPLAT_CXX_API bool paletteInfo(HPALETTE hpal, PaletteInfo* out);

// Objects alive in the process: a test compares them before and after.
ZPLAT_CXX_API size_t liveSurfaces();
ZPLAT_CXX_API size_t livePalettes();

// ---- Images for the bands ------------------------------------------------------
// A page image the simulator copies into each band: rows top first, `stride`
// bytes apart, in the band's format (1 or 24 bits per pixel).
struct PageImage {
  LONG width = 0;
  LONG height = 0;
  int bitsPerPixel = 24;
  LONG stride = 0;
  std::vector<BYTE> bits;
};

// Copies the rows of `image` that the band at `origin` covers into the band
// (rows outside the image stay as the driver left them). Bytes per row are
// the smaller of the image's and the band's.
ZPLAT_CXX_API void fillBandFromImage(const PageImage& image, SURFOBJ* band, POINTL origin);

// ---- The simulator ---------------------------------------------------------------
// Drives one driver module through one device at a time, in the engine's
// order. Every step records a one-line reason in *error on failure. The
// destructor undoes whatever is still enabled, in reverse order.
class ZPLAT_CXX_API Simulator {
 public:
  Simulator();
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens the printer, reads its DriverPath (GetPrinterDriverW level 2),
  // loads it with LoadLibraryW and calls DrvEnableDriver with the given
  // engine version and DRVENABLEDATA size; binds the returned hooks by DDI
  // index (an index past INDEX_LAST or given twice fails the load).
  bool loadDriver(const std::u16string& printer, std::string* error,
                  ULONG engineVersion = DDI_DRIVER_VERSION_NT5_01_SP1,
                  ULONG enableDataSize = sizeof(DRVENABLEDATA));
  // The same for a module path, with an already open printer handle (or
  // NULL, then no device can be enabled).
  bool loadModule(const std::u16string& path, HANDLE printer, std::string* error,
                  ULONG engineVersion = DDI_DRIVER_VERSION_NT5_01_SP1,
                  ULONG enableDataSize = sizeof(DRVENABLEDATA));
  // What DrvEnableDriver answered (FALSE: the load failed with that error).
  BOOL enableDriverResult() const { return enableResult_; }
  const DRVENABLEDATA& enableData() const { return enableData_; }
  HMODULE module() const { return module_; }
  HANDLE printer() const { return printer_; }
  // The hook bound at a DDI index, or NULL.
  PFN hook(ULONG index) const { return index <= INDEX_LAST ? hooks_[index] : nullptr; }
  template <class F>
  F hookAs(ULONG index) const {
    return reinterpret_cast<F>(hook(index));
  }

  struct PdevRequest {
    bool withDevmode = false;
    std::string devmode;  // passed in a buffer of exactly its size
    ULONG gdiInfoSize = sizeof(GDIINFO);
    ULONG devInfoSize = sizeof(DEVINFO);
    ULONG patterns = 6;  // HS_DDI_MAX
    std::u16string deviceName;
  };
  // DrvEnablePDEV with caller-sized GDIINFO and DEVINFO buffers, then
  // DrvCompletePDEV with a fresh engine device.
  bool enablePdev(const PdevRequest& request, std::string* error);
  DHPDEV pdev() const { return pdev_; }
  HDEV device() const { return hdev_; }
  // The caller's buffers as the driver left them: each `size` bytes of the
  // request followed by 64 guard bytes of 0xCD.
  const std::vector<BYTE>& gdiInfoBuffer() const { return gdiBuf_; }
  const std::vector<BYTE>& devInfoBuffer() const { return devBuf_; }
  // The answers as records (bytes past the caller's size are 0).
  GDIINFO gdiInfo() const;
  DEVINFO devInfo() const;
  const std::vector<HSURF>& patterns() const { return patterns_; }

  // DrvEnableSurface; the surface stays locked for the pages.
  bool enableSurface(std::string* error);
  HSURF surface() const { return surface_; }
  SURFOBJ* surfaceObject() const { return so_; }

  // One page: DrvStartPage; on a banding surface the band loop
  // (DrvStartBanding, then for each band `fill` at the band's origin and
  // DrvNextBand until the origin's x is -1: the driver ends the page
  // itself), else DrvSendPage.
  struct PageLog {
    int bands = 0;           // bands rendered
    int nextBandCalls = 0;   // DrvNextBand calls
    bool bandsStartedWhite = true;  // every band was all 0xFF before `fill`
    std::vector<POINTL> origins;
  };
  using BandFill = std::function<void(SURFOBJ* band, POINTL origin)>;
  bool runPage(const BandFill& fill, PageLog* log, std::string* error);
  // The two halves of runPage, as StartPage and EndPage make them:
  // DrvStartPage; then the band loop on a banding surface, else DrvSendPage.
  bool startPage(std::string* error);
  bool endPage(const BandFill& fill, PageLog* log, std::string* error);

  // DrvStartDoc(surface, docName (may be NULL), jobId) and
  // DrvEndDoc(surface, flags).
  bool startDoc(const std::u16string* docName, DWORD jobId, std::string* error);
  bool endDoc(FLONG flags, std::string* error);
  // DrvEscape on the surface with the caller's sizes and buffers; 0 without
  // a surface or a DrvEscape hook.
  ULONG escape(ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
  // A new device for `request` in GDI's order for a reset: DrvEnablePDEV and
  // DrvCompletePDEV of the new device, DrvResetPDEV(old, new), then, when
  // the old device had a surface, DrvDisableSurface(old), DrvDisablePDEV(old)
  // and DrvEnableSurface(new); without one DrvDisablePDEV(old). When the new
  // device cannot be enabled or DrvResetPDEV refuses, the old device stays
  // (a refused new device is disabled again) and false is returned.
  bool resetPdev(const PdevRequest& request, std::string* error);

  void disableSurface();
  void disablePdev();
  // Disables everything, calls DrvDisableDriver, frees the module and
  // closes the printer the simulator opened.
  void unload();

 private:
  bool bind(std::string* error, ULONG engineVersion, ULONG enableDataSize);

  HMODULE module_ = nullptr;
  HANDLE printer_ = nullptr;
  bool ownsPrinter_ = false;
  BOOL enableResult_ = FALSE;
  DRVENABLEDATA enableData_{};
  std::array<PFN, INDEX_LAST + 1> hooks_{};
  DHPDEV pdev_ = nullptr;
  HDEV hdev_ = nullptr;
  std::vector<BYTE> devmode_;
  std::vector<BYTE> gdiBuf_;
  std::vector<BYTE> devBuf_;
  ULONG gdiSize_ = 0;
  ULONG devSize_ = 0;
  std::vector<HSURF> patterns_;
  std::u16string deviceName_;
  HSURF surface_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

// ---- A recording writer ------------------------------------------------------------
// The write function of an output module: (job handle, bytes, count, out
// written) -> BOOL. Bind `write` with the writer's address as the job
// handle. It keeps every byte and each call's count; a test makes call n
// (0-based) write only `keep` bytes, or fail.
class RecordingWriter {
 public:
  static BOOL WINAPI write(HANDLE job, LPVOID bytes, DWORD count, LPDWORD written) {
    auto* self = static_cast<RecordingWriter*>(job);
    const int call = static_cast<int>(self->calls.size());
    self->calls.push_back(count);
    DWORD n = count;
    if (call == self->shortCall) n = self->shortKeep < count ? self->shortKeep : count;
    if (call == self->failCall) {
      if (written) *written = 0;
      return FALSE;
    }
    self->bytes.append(static_cast<const char*>(bytes), n);
    if (written) *written = n;
    return TRUE;
  }
  void shortAt(int call, DWORD keep) {
    shortCall = call;
    shortKeep = keep;
  }
  void failAt(int call) { failCall = call; }

  std::string bytes;
  std::vector<DWORD> calls;
  int shortCall = -1;
  DWORD shortKeep = 0;
  int failCall = -1;
};

}  // namespace zplat::gdi
