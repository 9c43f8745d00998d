// The GDI simulator: drives a graphics driver module as the engine does.
#include <algorithm>
#include <cstring>

#include "zplat/gdi_host.h"
#include "zplat/libloader.h"
#include "zplat/winbase.h"
#include "zplat/winspool.h"

namespace zplat::gdi {

namespace {

// Runs a driver's own entry points in order and keeps the state between calls. Loading a module
// calls its enable function and files the answered function table by index. The later steps look
// up their entry there: device, surface, document, page, then teardown in reverse. A page is
// either sent whole or walked band by band, depending on the surface. Steps that can fail answer
// false and put the reason in an optional string, so a null error pointer is accepted throughout.
void fail(std::string* error, const std::string& why) {
  if (error) *error = why;
}

// Reads the thread's last error at the moment of the call, so it must run straight after the
// failing call and before any clean-up such as ClosePrinter, which could replace the code.
std::string lastErrorText(const char* what) { return std::string(what) + " failed, error " + std::to_string(GetLastError()); }

// Bytes a band row holds in its format.
LONG rowBytes(const SURFOBJ* so) {
  // Formats other than 1 and 24 bits count as 8. The sum rounds up to whole bytes: 10 pixels take
  // (10 + 7) / 8 = 2 bytes at 1 bit and (240 + 7) / 8 = 30 at 24. Row padding up to lDelta is not
  // included.
  const int bpp = so->iBitmapFormat == BMF_1BPP ? 1 : so->iBitmapFormat == BMF_24BPP ? 24 : 8;
  return static_cast<LONG>((static_cast<int64_t>(so->sizlBitmap.cx) * bpp + 7) / 8);
}

bool bandIsWhite(const SURFOBJ* so) {
  const LONG n = rowBytes(so);
  for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
    // Rows are reached through lDelta in 64-bit arithmetic, so a negative delta, as in a bottom-up
    // bitmap, works as well.
    const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + static_cast<int64_t>(y) * so->lDelta;
    for (LONG i = 0; i < n; ++i)
      if (row[i] != 0xFF) return false;
  }
  return true;
}

}  // namespace

// Copies the page rows that fall under the band, from the left edge; origin.x plays no part and no
// format is converted, so the image must already be in the band's format. With origin.y 100, a
// 64-row band and a 120-row image, band rows 0 to 19 get image rows 100 to 119 and the other rows
// keep what they held.
void fillBandFromImage(const PageImage& image, SURFOBJ* band, POINTL origin) {
  if (!band || !band->pvScan0) return;
  const LONG bandBytes = rowBytes(band);
  // The shorter of the two rows limits the copy, so neither side is run over when the widths
  // differ.
  const LONG n = std::min<LONG>(bandBytes, image.stride);
  for (LONG y = 0; y < band->sizlBitmap.cy; ++y) {
    const int64_t src = static_cast<int64_t>(origin.y) + y;
    if (src < 0 || src >= image.height) continue;
    const size_t at = static_cast<size_t>(src * image.stride);
    // An image whose bits end before its stated height simply yields no more rows.
    if (at + static_cast<size_t>(n) > image.bits.size()) continue;
    BYTE* row = static_cast<BYTE*>(band->pvScan0) + static_cast<int64_t>(y) * band->lDelta;
    std::memcpy(row, image.bits.data() + at, static_cast<size_t>(n));
  }
}

Simulator::Simulator() = default;

Simulator::~Simulator() { unload(); }

// Finds the driver file through the printer's level 2 driver record and hands the open printer on
// to loadModule. Whatever was loaded before is gone even when this fails.
bool Simulator::loadDriver(const std::u16string& printer, std::string* error, ULONG engineVersion,
                           ULONG enableDataSize) {
  unload();
  std::u16string name = printer;
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) {
    fail(error, lastErrorText("OpenPrinterW"));
    return false;
  }
  DWORD needed = 0;
  // The first call only asks for the size. It is expected to fail, so its answer is ignored and
  // needed decides.
  GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  if (!needed || !GetPrinterDriverW(h, nullptr, 2, info.data(), needed, &needed)) {
    fail(error, lastErrorText("GetPrinterDriverW"));
    ClosePrinter(h);
    return false;
  }
  DRIVER_INFO_2W di;
  std::memcpy(&di, info.data(), sizeof di);
  // The string pointers in the record point into info, so the path is copied while that buffer is
  // still alive.
  const std::u16string path = di.pDriverPath ? di.pDriverPath : u"";
  if (!loadModule(path, h, error, engineVersion, enableDataSize)) {
    ClosePrinter(h);
    // The handle has just been closed here; clearing the member keeps the closed handle from
    // reaching a later device.
    printer_ = nullptr;
    return false;
  }
  // loadModule treats the printer as borrowed. Only after it succeeds does ownership move to this
  // object, and unload then closes the handle.
  ownsPrinter_ = true;
  return true;
}

// Loads a module directly, with a printer handle that stays the caller's and must outlive the
// devices made with it.
bool Simulator::loadModule(const std::u16string& path, HANDLE printer, std::string* error, ULONG engineVersion,
                           ULONG enableDataSize) {
  if (module_) unload();
  printer_ = printer;
  ownsPrinter_ = false;
  module_ = LoadLibraryW(path.c_str());
  if (!module_) {
    fail(error, lastErrorText("LoadLibraryW"));
    return false;
  }
  if (!bind(error, engineVersion, enableDataSize)) {
    FreeLibrary(module_);
    module_ = nullptr;
    return false;
  }
  return true;
}

// Asks the driver for its function table and spreads it into hooks_, so that later lookups go by
// index and a missing function reads as null.
bool Simulator::bind(std::string* error, ULONG engineVersion, ULONG enableDataSize) {
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(module_, "DrvEnableDriver"));
  if (!enable) {
    fail(error, "the module has no DrvEnableDriver");
    return false;
  }
  hooks_.fill(nullptr);
  // The engine hands the driver a buffer of the size it names; a larger
  // size than the record is given room so that the driver may fill it.
  std::vector<BYTE> buf(std::max<size_t>(enableDataSize, sizeof(DRVENABLEDATA)), 0);
  // Clearing the error first means that a driver which fails without setting one is reported as
  // error 0, not with a stale code. The other driver calls below do the same.
  SetLastError(0);
  enableResult_ = enable(engineVersion, enableDataSize, reinterpret_cast<DRVENABLEDATA*>(buf.data()));
  // The buffer is never smaller than the record, so the whole record can be copied even when the
  // driver was told a smaller size.
  std::memcpy(&enableData_, buf.data(), sizeof enableData_);
  if (!enableResult_) {
    fail(error, lastErrorText("DrvEnableDriver"));
    return false;
  }
  for (ULONG i = 0; i < enableData_.c; ++i) {
    const DRVFN& row = enableData_.pdrvfn[i];
    // The index comes from the driver and selects a slot in a fixed array, so the range test must
    // come before the slot is read. A second row for a filled slot is refused instead of replacing
    // the first.
    if (row.iFunc > INDEX_LAST || hooks_[row.iFunc]) {
      fail(error, "DrvEnableDriver row " + std::to_string(i) + " has a bad or repeated index " +
                      std::to_string(row.iFunc));
      return false;
    }
    hooks_[row.iFunc] = row.pfn;
  }
  return true;
}

// Makes the engine's device, lets the driver fill its two information records, then completes and
// pairs the two. A device that is already enabled is disabled first.
bool Simulator::enablePdev(const PdevRequest& request, std::string* error) {
  if (pdev_) disablePdev();
  auto enable = hookAs<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
  auto complete = hookAs<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV);
  if (!enable || !complete) {
    fail(error, "no driver with DrvEnablePDEV and DrvCompletePDEV is loaded");
    return false;
  }
  devmode_.assign(request.devmode.begin(), request.devmode.end());
  gdiSize_ = request.gdiInfoSize;
  devSize_ = request.devInfoSize;
  // Both buffers run 64 bytes past the size named to the driver and start as 0xCD, so bytes the
  // driver left alone still read 0xCD afterwards.
  gdiBuf_.assign(static_cast<size_t>(gdiSize_) + 64, 0xCD);
  devBuf_.assign(static_cast<size_t>(devSize_) + 64, 0xCD);
  patterns_.assign(request.patterns, reinterpret_cast<HSURF>(static_cast<uintptr_t>(1)));
  deviceName_ = request.deviceName;
  hdev_ = createDevice();
  // The DEVMODE sits in a buffer of exactly its bytes, so a driver that
  // reads past dmSize + dmDriverExtra reads past the allocation.
  BYTE* dm = nullptr;
  if (request.withDevmode) {
    // An empty DEVMODE still gets a one-byte block, so the driver sees a non-null pointer; only
    // withDevmode being false passes null.
    dm = static_cast<BYTE*>(std::malloc(devmode_.empty() ? 1 : devmode_.size()));
    if (!devmode_.empty()) std::memcpy(dm, devmode_.data(), devmode_.size());
  }
  std::u16string logAddress;
  SetLastError(0);
  pdev_ = enable(reinterpret_cast<DEVMODEW*>(dm), logAddress.data(), request.patterns,
                 patterns_.empty() ? nullptr : patterns_.data(), gdiSize_, reinterpret_cast<ULONG*>(gdiBuf_.data()),
                 devSize_, reinterpret_cast<DEVINFO*>(devBuf_.data()), hdev_, deviceName_.data(), printer_);
  // The block lives only for this call, so a driver has to copy what it wants to keep.
  std::free(dm);
  if (!pdev_) {
    fail(error, lastErrorText("DrvEnablePDEV"));
    deleteDevice(hdev_);
    hdev_ = nullptr;
    return false;
  }
  complete(pdev_, hdev_);
  pairDevice(hdev_, pdev_);
  // What the engine calls back on the device's surfaces, and the cell of
  // its halftoning there.
  DeviceHooks engineHooks;
  engineHooks.bitBlt = hookAs<PFN_DrvBitBlt>(INDEX_DrvBitBlt);
  engineHooks.copyBits = hookAs<PFN_DrvCopyBits>(INDEX_DrvCopyBits);
  engineHooks.realizeBrush = hookAs<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
  setDeviceHooks(hdev_, engineHooks);
  // Must follow the driver's call, since the pattern size is read from the record the driver
  // filled.
  setDeviceHalftone(hdev_, gdiInfo().ulHTPatternSize);
  return true;
}

// Copies no more than the size named to the driver, so with a smaller size the tail of the record
// stays zero. Before any device is made the whole record is zero.
GDIINFO Simulator::gdiInfo() const {
  GDIINFO gi{};
  if (!gdiBuf_.empty()) std::memcpy(&gi, gdiBuf_.data(), std::min<size_t>(gdiSize_, sizeof gi));
  return gi;
}

DEVINFO Simulator::devInfo() const {
  DEVINFO di{};
  if (!devBuf_.empty()) std::memcpy(&di, devBuf_.data(), std::min<size_t>(devSize_, sizeof di));
  return di;
}

// Needs an enabled device. The surface stays locked from here until disableSurface or resetPdev
// unlocks it, and so_ being set is what the document and page calls test.
bool Simulator::enableSurface(std::string* error) {
  auto enable = hookAs<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface);
  if (!pdev_ || !enable) {
    fail(error, "no device is enabled");
    return false;
  }
  SetLastError(0);
  surface_ = enable(pdev_);
  if (!surface_) {
    fail(error, lastErrorText("DrvEnableSurface"));
    return false;
  }
  so_ = EngLockSurface(surface_);
  if (!so_) {
    fail(error, "DrvEnableSurface answered a handle the engine does not hold");
    surface_ = nullptr;
    return false;
  }
  return true;
}

// A function is listed only if the surface asked for it with its HOOK_ flag, even when the
// driver's table has it. Without a surface the answer is empty.
DrawHooks Simulator::drawHooks() const {
  DrawHooks h;
  SurfaceInfo info;
  if (!surface_ || !surfaceInfo(surface_, &info)) return h;
  const FLONG f = info.hooks;
  if (f & HOOK_BITBLT) h.bitBlt = hookAs<PFN_DrvBitBlt>(INDEX_DrvBitBlt);
  if (f & HOOK_STRETCHBLT) h.stretchBlt = hookAs<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt);
  if (f & HOOK_STRETCHBLTROP) h.stretchBltRop = hookAs<PFN_DrvStretchBltROP>(INDEX_DrvStretchBltROP);
  if (f & HOOK_COPYBITS) h.copyBits = hookAs<PFN_DrvCopyBits>(INDEX_DrvCopyBits);
  if (f & HOOK_FILLPATH) h.fillPath = hookAs<PFN_DrvFillPath>(INDEX_DrvFillPath);
  if (f & HOOK_TEXTOUT) h.textOut = hookAs<PFN_DrvTextOut>(INDEX_DrvTextOut);
  if (f & HOOK_STROKEPATH) h.strokePath = hookAs<PFN_DrvStrokePath>(INDEX_DrvStrokePath);
  if (f & HOOK_STROKEANDFILLPATH)
    h.strokeAndFillPath = hookAs<PFN_DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath);
  return h;
}

bool Simulator::runPage(const BandFill& fill, PageLog* log, std::string* error) {
  PageLog local;
  PageLog& out = log ? *log : local;
  // endPage clears the log too, but it does not run when startPage fails; clearing here keeps an
  // earlier page's figures from showing then.
  out = PageLog{};
  return startPage(error) && endPage(fill, &out, error);
}

bool Simulator::startPage(std::string* error) {
  if (!so_) {
    fail(error, "no surface is enabled");
    return false;
  }
  auto startPage = hookAs<PFN_DrvStartPage>(INDEX_DrvStartPage);
  // DrvSendPage is demanded already here, so that no page is begun that endPage would have to
  // refuse.
  if (!startPage || !hook(INDEX_DrvSendPage)) {
    fail(error, "the driver has no DrvStartPage or DrvSendPage");
    return false;
  }
  SetLastError(0);
  if (!startPage(so_)) {
    fail(error, lastErrorText("DrvStartPage"));
    return false;
  }
  return true;
}

// Finishes a page begun with startPage. A surface without banding is sent as it stands and fill is
// not called; a banding surface is offered to fill once for each band.
bool Simulator::endPage(const BandFill& fill, PageLog* log, std::string* error) {
  PageLog local;
  PageLog& out = log ? *log : local;
  out = PageLog{};
  if (!so_) {
    fail(error, "no surface is enabled");
    return false;
  }
  auto sendPage = hookAs<PFN_DrvSendPage>(INDEX_DrvSendPage);
  if (!sendPage) {
    fail(error, "the driver has no DrvStartPage or DrvSendPage");
    return false;
  }
  SurfaceInfo info;
  if (!surfaceInfo(surface_, &info) || !info.banding) {
    SetLastError(0);
    if (!sendPage(so_)) {
      fail(error, lastErrorText("DrvSendPage"));
      return false;
    }
    return true;
  }
  auto startBanding = hookAs<PFN_DrvStartBanding>(INDEX_DrvStartBanding);
  auto nextBand = hookAs<PFN_DrvNextBand>(INDEX_DrvNextBand);
  if (!startBanding || !nextBand) {
    fail(error, "a banding surface without DrvStartBanding and DrvNextBand");
    return false;
  }
  POINTL origin{0, 0};
  SetLastError(0);
  if (!startBanding(so_, &origin)) {
    fail(error, lastErrorText("DrvStartBanding"));
    return false;
  }
  // A page never has more bands than rows; the bound stops a driver that
  // never answers x = -1.
  const int64_t bound = static_cast<int64_t>(info.so.sizlBitmap.cy) + 1 + 0x10000;
  // The driver ends the page by setting x to -1. If it starts at (0, 0), moves twice and then
  // answers -1, the log holds three origins, three bands and three DrvNextBand calls.
  while (origin.x != -1) {
    // For a surface 3000 rows high the bound is 3000 + 1 + 65536 = 68537 calls.
    if (out.nextBandCalls > bound) {
      fail(error, "DrvNextBand never ended the page");
      return false;
    }
    out.origins.push_back(origin);
    // Reading every band back is a whole pass over the page: only a caller
    // that keeps the log asks for it.
    if (log && out.bandsStartedWhite && !bandIsWhite(so_)) out.bandsStartedWhite = false;
    if (fill) fill(so_, origin);
    ++out.bands;
    ++out.nextBandCalls;
    SetLastError(0);
    if (!nextBand(so_, &origin)) {
      fail(error, lastErrorText("DrvNextBand"));
      return false;
    }
  }
  return true;
}

// A null docName reaches the driver as null, while an empty name reaches it as a pointer to an
// empty text.
bool Simulator::startDoc(const std::u16string* docName, DWORD jobId, std::string* error) {
  auto start = hookAs<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
  if (!so_ || !start) {
    fail(error, so_ ? "the driver has no DrvStartDoc" : "no surface is enabled");
    return false;
  }
  // The driver gets a text of its own that it may not keep past the call.
  std::u16string name = docName ? *docName : std::u16string();
  SetLastError(0);
  if (!start(so_, docName ? name.data() : nullptr, jobId)) {
    fail(error, lastErrorText("DrvStartDoc"));
    return false;
  }
  return true;
}

bool Simulator::endDoc(FLONG flags, std::string* error) {
  auto end = hookAs<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
  if (!so_ || !end) {
    fail(error, so_ ? "the driver has no DrvEndDoc" : "no surface is enabled");
    return false;
  }
  SetLastError(0);
  if (!end(so_, flags)) {
    fail(error, lastErrorText("DrvEndDoc"));
    return false;
  }
  return true;
}

// Answers 0 when there is no surface or no DrvEscape, which a caller cannot tell from a driver
// that answers 0 itself.
ULONG Simulator::escape(ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  auto esc = hookAs<PFN_DrvEscape>(INDEX_DrvEscape);
  if (!so_ || !esc) return 0;
  return esc(so_, iEsc, cjIn, pvIn, cjOut, pvOut);
}

// Changes to a new device the way a mode change within a document does: the new one is made first,
// the driver may carry state over, and only then is the old one taken down. If making it or
// DrvResetPDEV fails, the old device is back in place, surface included.
bool Simulator::resetPdev(const PdevRequest& request, std::string* error) {
  if (!pdev_) {
    fail(error, "no device is enabled");
    return false;
  }
  // The old device waits aside, whole, while the new one is made.
  struct Device {
    DHPDEV pdev;
    HDEV hdev;
    std::vector<BYTE> devmode, gdiBuf, devBuf;
    ULONG gdiSize, devSize;
    std::vector<HSURF> patterns;
    std::u16string deviceName;
    HSURF surface;
    SURFOBJ* so;
  };
  // Exchanges each per-device member, so a second call with the same record undoes the first. A
  // new per-device member must be added here, or the two devices would mix.
  auto swapWith = [this](Device& d) {
    std::swap(pdev_, d.pdev);
    std::swap(hdev_, d.hdev);
    std::swap(devmode_, d.devmode);
    std::swap(gdiBuf_, d.gdiBuf);
    std::swap(devBuf_, d.devBuf);
    std::swap(gdiSize_, d.gdiSize);
    std::swap(devSize_, d.devSize);
    std::swap(patterns_, d.patterns);
    std::swap(deviceName_, d.deviceName);
    std::swap(surface_, d.surface);
    std::swap(so_, d.so);
  };
  Device old{nullptr, nullptr, {}, {}, {}, 0, 0, {}, {}, nullptr, nullptr};
  // With the members now empty, enablePdev finds no device to disable and leaves the old one
  // alone.
  swapWith(old);
  if (!enablePdev(request, error)) {
    swapWith(old);
    return false;
  }
  if (auto reset = hookAs<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)) {
    SetLastError(0);
    if (!reset(old.pdev, pdev_)) {
      fail(error, lastErrorText("DrvResetPDEV"));
      // The driver's error is kept aside because disablePdev calls into the driver and the engine,
      // which may overwrite it.
      const DWORD why = GetLastError();
      disablePdev();
      swapWith(old);
      SetLastError(why);
      return false;
    }
  }
  // The hooks belong to the module and not to a device, so the same functions serve the old device
  // through its own handle.
  if (old.surface) {
    if (old.so) EngUnlockSurface(old.so);
    if (auto disable = hookAs<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)) disable(old.pdev);
  }
  if (auto disable = hookAs<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)) disable(old.pdev);
  if (old.hdev) deleteDevice(old.hdev);
  // The new device gets a surface only if the old one had one. If that step fails the old device
  // is already gone and the new one stays enabled.
  return !old.surface || enableSurface(error);
}

void Simulator::disableSurface() {
  if (!surface_) return;
  // The lock is given back before the driver is told to drop the surface, so no locked pointer is
  // held while it goes.
  if (so_) EngUnlockSurface(so_);
  so_ = nullptr;
  if (auto disable = hookAs<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)) disable(pdev_);
  surface_ = nullptr;
}

// Surface, driver device, engine device: each is released before the one it was made from. Null
// tests make repeated calls harmless.
void Simulator::disablePdev() {
  disableSurface();
  if (pdev_) {
    if (auto disable = hookAs<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)) disable(pdev_);
    pdev_ = nullptr;
  }
  if (hdev_) deleteDevice(hdev_);
  hdev_ = nullptr;
}

void Simulator::unload() {
  disablePdev();
  if (module_) {
    // DrvDisableDriver is looked up as an export, since it is not part of the indexed table, and
    // has to run while the module is still loaded.
    if (auto disable = reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(module_, "DrvDisableDriver")))
      disable();
    FreeLibrary(module_);
    module_ = nullptr;
  }
  // Closed only after the device is gone, because the driver was given this handle when the device
  // was made.
  if (printer_ && ownsPrinter_) ClosePrinter(printer_);
  printer_ = nullptr;
  ownsPrinter_ = false;
  // These pointers lead into the module just freed; cleared, they make later calls report a
  // missing function.
  hooks_.fill(nullptr);
  enableData_ = DRVENABLEDATA{};
}

}  // namespace zplat::gdi
