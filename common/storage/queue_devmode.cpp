// The print queue's own DEVMODE as the working one of a new context.
#include <cstring>

#include "settings/devmode_convert.h"
#include "settings/devmode_records.h"
#include "settings/sys_env.h"
#include "storage/sheet_commit.h"

namespace {

// Reads the queue's DEVMODE and, when it has this driver's sizes, a spec
// version (implied by the size and in the field itself: a record claiming
// version 0 is not one a current spooler wrote) and, with `checkPrivate`,
// this driver's private part, copies it over the working record. Everything is checked on the queue's bytes first, so a
// refused DEVMODE leaves the working record untouched.
int takeQueueDevmode(DrvContext* ctx, bool checkPrivate) {
  if (!ctx || !ctx->devmode) return 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(ctx->printer, 2));
  if (!info) return 0;
  int taken = 0;
  const BYTE* dm = reinterpret_cast<const BYTE*>(info->pDevMode);
  const BYTE* begin = reinterpret_cast<const BYTE*>(info);
  const BYTE* end = begin + GlobalSize(info);
  // The DEVMODE lives inside the block the spooler filled; never read past it.
  if (dm && dm >= begin && dm <= end && size_t(end - dm) >= kDmDevmodeSize &&
      DmGetSpecVersion(info->pDevMode) != 0 && info->pDevMode->dmSpecVersion != 0 &&
      info->pDevMode->dmSize == kDmPublicSize &&
      info->pDevMode->dmDriverExtra == kDmPrivateSize && (!checkPrivate || DmCheckPrivateSize(info->pDevMode))) {
    std::memcpy(ctx->devmode->bytes, dm, kDmDevmodeSize);
    // Another driver build may have laid the sections out elsewhere; the
    // bases must describe this build's record.
    DmRewriteSectionBases(reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes));
    taken = 1;
  }
  SysFreeBlock(info);
  return taken;
}

}  // namespace

int PdataHasPrinterDevmode(HANDLE printer) {
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  if (!info) return 0;
  int has = info->pDevMode ? 1 : 0;
  SysFreeBlock(info);
  return has;
}

int PdataTakePrinterDevmode(DrvContext* ctx) { return takeQueueDevmode(ctx, false); }

int PdataAdoptPrinterDevmode(DrvContext* ctx) { return takeQueueDevmode(ctx, true); }
