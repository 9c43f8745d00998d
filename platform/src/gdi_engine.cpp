// The GDI engine's surfaces, palettes and devices.
//
// One table per object kind, keyed by the handle the engine gave out; a
// handle is the address of the engine's own record, so a stray value is
// refused by the table look-up before anything is dereferenced. A locked
// SURFOBJ is the first member of its record, so EngUnlockSurface finds the
// record from it.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gdi_internal.h"
#include "zplat/gdi_host.h"
#include "zplat/host.h"
#include "zplat/winddi.h"

namespace {

// Keeps the records behind surface, palette and device handles, and lets callers create, look up,
// change and delete them. A record is built first and entered in its table under g_mu; deletion
// removes the entry under the lock and frees the record afterwards. EngAssociateSurface links a
// surface to a device and copies the dhpdev held at that moment, so createDevice and pairDevice
// have to come before it. Queries such as surfaceInfo and deviceFacts hand out copies taken under
// the lock.
struct Surface {
  SURFOBJ so{};  // first: a SURFOBJ pointer is the record's address
  // Set only when EngCreateBitmap allocated the pixels; null for bits the caller supplied and for
  // device surfaces, so deletion frees just what the engine owns.
  void* ownedBits = nullptr;
  bool banding = false;
  FLONG hooks = 0;
  unsigned locks = 0;
};

struct Palette {
  ULONG mode = 0;
  std::vector<ULONG> colors;
  // Red, green and blue, in that order; they stay zero unless the mode is PAL_BITFIELDS.
  FLONG masks[3] = {0, 0, 0};
};

struct Device {
  DHPDEV dhpdev = nullptr;
  zplat::gdi::DeviceHooks hooks;
  ULONG htPatternSize = HT_PATSIZE_DEFAULT;
};

std::mutex g_mu;
// The map is allocated once and never destroyed, so destructors of static objects can still use
// the tables at exit.
std::unordered_map<const void*, Surface*>& surfaces() {
  static auto* m = new std::unordered_map<const void*, Surface*>;
  return *m;
}
std::unordered_map<const void*, Palette*>& palettes() {
  static auto* m = new std::unordered_map<const void*, Palette*>;
  return *m;
}
std::unordered_map<const void*, Device*>& devices() {
  static auto* m = new std::unordered_map<const void*, Device*>;
  return *m;
}
// Raised under g_mu before use, so the first surface gets 1; bitmaps and device surfaces share the
// sequence.
ULONG g_uniq = 0;

// The caller must hold g_mu. It is not taken here because std::mutex cannot be locked twice by one
// thread.
Surface* findSurface(const void* h) {
  auto it = surfaces().find(h);
  return it == surfaces().end() ? nullptr : it->second;
}

using zplat::gdi::detail::bitsPerPixel;

}  // namespace

namespace zplat::gdi::detail {

int bitsPerPixel(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    // Zero marks an unknown format, which EngCreateBitmap refuses.
    default: return 0;
  }
}

// Fails, leaving out untouched, for a surface that has no device or whose device has been deleted.
bool deviceFacts(const SURFOBJ* so, DeviceFacts* out) {
  if (!so || !so->hdev) return false;
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = devices().find(so->hdev);
  if (it == devices().end()) return false;
  out->hooks = it->second->hooks;
  out->htPatternSize = it->second->htPatternSize;
  return true;
}

}  // namespace zplat::gdi::detail

ZPLAT_API HBITMAP WINAPI EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  const int bpp = bitsPerPixel(iFormat);
  if (bpp == 0 || sizl.cx <= 0 || sizl.cy <= 0) return nullptr;
  // Sizes in 64 bits: a row of 2^31 pixels at 32 bits would wrap a 32-bit count.
  const int64_t rowBytes = (static_cast<int64_t>(sizl.cx) * bpp + 7) / 8;
  int64_t stride = lWidth;
  // With no width given, rows are padded to 32 bits: 10 pixels at 24 bits are 240 bits, so 32
  // bytes. A given width need only hold the 30 bytes of pixels.
  if (lWidth <= 0) stride = (static_cast<int64_t>(sizl.cx) * bpp + 31) / 32 * 4;
  if (stride < rowBytes) return nullptr;
  if (stride > 0x7FFFFFFF / sizl.cy) return nullptr;  // the bits would pass 2^31 - 1 bytes
  const int64_t total = stride * sizl.cy;
  if (zplat::faults::hit("alloc")) return nullptr;
  auto* s = new Surface;
  if (!pvBits) {
    s->ownedBits = (fl & BMF_NOZEROINIT) ? std::malloc(static_cast<size_t>(total))
                                         : std::calloc(1, static_cast<size_t>(total));
    if (!s->ownedBits) {
      delete s;
      return nullptr;
    }
    pvBits = s->ownedBits;
  }
  SURFOBJ& so = s->so;
  so.hsurf = reinterpret_cast<HSURF>(s);
  so.sizlBitmap = sizl;
  so.cjBits = static_cast<ULONG>(total);
  so.pvBits = pvBits;
  const bool topDown = (fl & BMF_TOPDOWN) != 0;
  // A bottom-up bitmap has its top row last in memory, and a negative lDelta walks back from
  // there. With 3 rows of 32 bytes, pvScan0 is pvBits + 64 and lDelta is -32, so row 2 lies at
  // pvBits.
  so.pvScan0 = topDown ? pvBits : static_cast<BYTE*>(pvBits) + (sizl.cy - 1) * stride;
  so.lDelta = static_cast<LONG>(topDown ? stride : -stride);
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = static_cast<USHORT>(fl & (BMF_TOPDOWN | BMF_NOZEROINIT | BMF_DONTCACHE | BMF_USERMEM));
  std::lock_guard<std::mutex> lk(g_mu);
  so.iUniq = ++g_uniq;
  surfaces()[s] = s;
  return reinterpret_cast<HBITMAP>(s);
}

ZPLAT_API HSURF WINAPI EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (zplat::faults::hit("alloc")) return nullptr;
  auto* s = new Surface;
  // No bits, stride or pvScan0 are set; they stay zero, as the pixels belong to the driver.
  s->so.dhsurf = dhsurf;
  s->so.hsurf = reinterpret_cast<HSURF>(s);
  s->so.sizlBitmap = sizl;
  s->so.iBitmapFormat = iFormatCompat;
  s->so.iType = STYPE_DEVICE;
  std::lock_guard<std::mutex> lk(g_mu);
  s->so.iUniq = ++g_uniq;
  surfaces()[s] = s;
  return reinterpret_cast<HSURF>(s);
}

ZPLAT_API BOOL WINAPI EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  std::lock_guard<std::mutex> lk(g_mu);
  Surface* s = findSurface(hsurf);
  auto dev = devices().find(hdev);
  if (!s || dev == devices().end()) return FALSE;
  s->so.hdev = hdev;
  s->so.dhpdev = dev->second->dhpdev;
  // Bits outside HOOK_FLAGS are dropped before the flags are kept.
  s->hooks = flHooks & HOOK_FLAGS;
  return TRUE;
}

ZPLAT_API BOOL WINAPI EngMarkBandingSurface(HSURF hsurf) {
  std::lock_guard<std::mutex> lk(g_mu);
  Surface* s = findSurface(hsurf);
  if (!s) return FALSE;
  s->banding = true;
  return TRUE;
}

ZPLAT_API BOOL WINAPI EngDeleteSurface(HSURF hsurf) {
  Surface* s;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    s = findSurface(hsurf);
    if (!s) return FALSE;
    // Removing the entry before freeing means that of two calls with the same handle only one
    // finds it, and the other returns FALSE.
    surfaces().erase(hsurf);
  }
  std::free(s->ownedBits);
  delete s;
  return TRUE;
}

// The result points into the record itself, so it must not be used after EngDeleteSurface.
ZPLAT_API SURFOBJ* WINAPI EngLockSurface(HSURF hsurf) {
  std::lock_guard<std::mutex> lk(g_mu);
  Surface* s = findSurface(hsurf);
  if (!s) return nullptr;
  ++s->locks;
  return &s->so;
}

ZPLAT_API void WINAPI EngUnlockSurface(SURFOBJ* pso) {
  std::lock_guard<std::mutex> lk(g_mu);
  Surface* s = findSurface(pso);
  // The test for zero keeps an extra unlock from wrapping the unsigned count.
  if (s && s->locks) --s->locks;
}

ZPLAT_API HPALETTE WINAPI EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                           FLONG flGreen, FLONG flBlue) {
  if (iMode == PAL_INDEXED && (cColors == 0 || !pulColors || cColors > 65536)) return nullptr;
  if (iMode != PAL_INDEXED && iMode != PAL_BITFIELDS && iMode != PAL_RGB && iMode != PAL_BGR &&
      iMode != PAL_CMYK)
    return nullptr;
  if (zplat::faults::hit("alloc")) return nullptr;
  auto* p = new Palette;
  p->mode = iMode;
  // The colours are copied, so the caller's array need not outlive this call.
  if (iMode == PAL_INDEXED) p->colors.assign(pulColors, pulColors + cColors);
  if (iMode == PAL_BITFIELDS) {
    p->masks[0] = flRed;
    p->masks[1] = flGreen;
    p->masks[2] = flBlue;
  }
  std::lock_guard<std::mutex> lk(g_mu);
  palettes()[p] = p;
  return reinterpret_cast<HPALETTE>(p);
}

ZPLAT_API BOOL WINAPI EngDeletePalette(HPALETTE hpal) {
  Palette* p;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = palettes().find(hpal);
    if (it == palettes().end()) return FALSE;
    p = it->second;
    palettes().erase(it);
  }
  delete p;
  return TRUE;
}

namespace zplat::gdi {

HDEV createDevice() {
  auto* d = new Device;
  std::lock_guard<std::mutex> lk(g_mu);
  devices()[d] = d;
  return reinterpret_cast<HDEV>(d);
}

bool pairDevice(HDEV hdev, DHPDEV dhpdev) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = devices().find(hdev);
  if (it == devices().end()) return false;
  // Surfaces already associated keep the earlier dhpdev; only later associations pick this one up.
  it->second->dhpdev = dhpdev;
  return true;
}

bool setDeviceHooks(HDEV hdev, const DeviceHooks& hooks) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = devices().find(hdev);
  if (it == devices().end()) return false;
  // Unlike dhpdev, hooks are looked up through the device by deviceFacts, so a change also reaches
  // surfaces associated before.
  it->second->hooks = hooks;
  return true;
}

bool setDeviceHalftone(HDEV hdev, ULONG ulHTPatternSize) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = devices().find(hdev);
  if (it == devices().end()) return false;
  it->second->htPatternSize = ulHTPatternSize;
  return true;
}

int halftoneCellSide(ULONG ulHTPatternSize) {
  if (ulHTPatternSize > HT_PATSIZE_16x16_M) ulHTPatternSize = HT_PATSIZE_DEFAULT;
  // Sizes come in pairs that share a cell side: 4 and 5 both give (2 + 1) * 2 = 6. Values past the
  // last known size were replaced by the default above.
  return static_cast<int>(ulHTPatternSize / 2 + 1) * 2;
}

void deleteDevice(HDEV hdev) {
  Device* d = nullptr;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = devices().find(hdev);
    if (it == devices().end()) return;
    d = it->second;
    devices().erase(it);
  }
  delete d;
}

bool surfaceInfo(HSURF hsurf, SurfaceInfo* out) {
  std::lock_guard<std::mutex> lk(g_mu);
  Surface* s = findSurface(hsurf);
  if (!s) return false;
  // A null out turns the call into a plain test of whether the handle is live.
  if (out) {
    out->so = s->so;
    out->banding = s->banding;
    out->hooks = s->hooks;
    out->locks = s->locks;
    out->engineBits = s->ownedBits != nullptr;
  }
  return true;
}

bool paletteInfo(HPALETTE hpal, PaletteInfo* out) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = palettes().find(hpal);
  if (it == palettes().end()) return false;
  if (out) {
    out->mode = it->second->mode;
    out->colors = it->second->colors;
  }
  return true;
}

size_t liveSurfaces() {
  std::lock_guard<std::mutex> lk(g_mu);
  return surfaces().size();
}

size_t livePalettes() {
  std::lock_guard<std::mutex> lk(g_mu);
  return palettes().size();
}

}  // namespace zplat::gdi
