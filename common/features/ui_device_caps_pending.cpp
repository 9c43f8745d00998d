// Until the printer-interface entry points land: the device-capabilities
// answers that the capability lists give, with the context path reduced to
// the build, the merge and the release (no queue prologue or epilogue, no
// per-user installation check).
#include <cstring>

#include "features/ui_device_caps.h"
#include "model/caps_lists.h"
#include "settings/context.h"
#include "settings/devmode_records.h"
#include "settings/sys_env.h"
#include "storage/locks.h"

namespace {

constexpr DWORD kCapsMergeFlags = kMergeCapabilities | kMergeInBuffer;  // 0x1000008
constexpr WORD kCapsReleaseMode = 4;                                    // offered to the capability cache
constexpr int32_t kPublicSize = 220, kPrivateSize = 1016;
constexpr int kPaperNameUnits = 64, kBinNameUnits = 24;

// The queue's PRINTER_INFO_2 in a new block (SysFreeBlock), or NULL.
PRINTER_INFO_2W* ReadPrinterInfo(HANDLE printer) {
  return static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
}

// DC_COLORDEVICE: the queue's own DEVMODE and the colour lock.
int32_t ColorDevice(HANDLE printer) {
  PRINTER_INFO_2W* info = ReadPrinterInfo(printer);
  if (!info) return -1;
  int32_t answer = -1;
  if (const DEVMODEW* dm = info->pDevMode) {
    // The record is read within its own sizes, never past them.
    BYTE copy[kDmDevmodeSize] = {};
    size_t own = size_t(dm->dmSize) + dm->dmDriverExtra;
    std::memcpy(copy, dm, own < sizeof copy ? own : sizeof copy);
    DWORD lock = 0;
    PdataRead(printer, &lock, sizeof lock, u"LockColor");
    answer = CapsIsColorDevice(lock ? 1 : 0, reinterpret_cast<const DEVMODEW*>(copy));
  }
  SysFreeBlock(info);
  return answer;
}

// The lists: a capability context with the caller's DEVMODE merged.
int32_t FromContext(HANDLE printer, WORD index, void* output, const DEVMODEW* devmode) {
  PRINTER_INFO_2W* info = ReadPrinterInfo(printer);
  if (!info) return -1;
  DrvContext* ctx = CtxCreateWithDriver(printer, printer, nullptr, kKindCaps, info, nullptr);
  SysFreeBlock(info);
  if (!ctx) return -1;
  int32_t answer = -1;
  bool merged = true;
  if (devmode) {
    // The merge reads a copy of exactly the record's own size, so it can
    // never reach past what the caller declared.
    const size_t own = size_t(devmode->dmSize) + devmode->dmDriverExtra;
    void* copy = SysAllocZero(own ? own : 1);
    merged = copy != nullptr;
    if (copy) {
      std::memcpy(copy, devmode, own);
      merged = DmMergeIncomingN(ctx, static_cast<const DEVMODEW*>(copy), own, kCapsMergeFlags) != 0;
      SysFreeBlock(copy);
    }
  }
  if (merged) {
    switch (index) {
      case DC_PAPERS:
        answer = CapsGetPapers(ctx, static_cast<WORD*>(output), 8);
        break;
      case DC_PAPERSIZE:
        answer = CapsGetPaperSizes(ctx, static_cast<POINT*>(output), 8);
        break;
      case DC_PAPERNAMES:
        answer = CapsGetPaperNames(ctx, static_cast<WCHAR*>(output), kPaperNameUnits, 8);
        break;
      case DC_BINS:
        answer = CapsGetBins(ctx, static_cast<WORD*>(output), 13);
        break;
      case DC_BINNAMES:
        answer = CapsGetBinNames(ctx, static_cast<WCHAR*>(output), kBinNameUnits, 13);
        break;
      case DC_ENUMRESOLUTIONS:
        answer = CapsGetResolutions(ctx, static_cast<LONG*>(output));
        break;
      default:
        break;
    }
  }
  CtxReleaseMode(ctx, kCapsReleaseMode);
  return answer;
}

}  // namespace

int32_t UiDeviceCapabilities(HANDLE printer, const WCHAR* /*device*/, WORD index, void* output,
                             const DEVMODEW* devmode) {
  // The template is never written through: the extents and the angle only
  // read its model record.
  DrvContext* templ = const_cast<DrvContext*>(CtxGetTemplate());
  switch (index) {
    case DC_MINEXTENT:
    case DC_MAXEXTENT:
      return CapsGetExtent(templ, static_cast<POINTS*>(output), index == DC_MINEXTENT ? 4 : 5);
    case DC_ORIENTATION:
      return CapsGetOrientationAngle(templ);
    case DC_SIZE:
      return kPublicSize;
    case DC_EXTRA:
      return kPrivateSize;
    case DC_COLORDEVICE:
      return printer ? ColorDevice(printer) : -1;
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_PAPERNAMES:
    case DC_BINS:
    case DC_BINNAMES:
    case DC_ENUMRESOLUTIONS:
      return printer ? FromContext(printer, index, output, devmode) : -1;
    default:
      return -1;
  }
}
