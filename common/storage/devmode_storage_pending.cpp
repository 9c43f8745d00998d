// Until the storage parts behind the DEVMODE lifecycle land:
// - PdataAdoptPrinterDevmode takes the queue's DEVMODE as the real one will
//   (sizes checked against the bytes the spooler returned);
// - locks, class loads, companions and custom sizes record their call and
//   change nothing.
#include <cstring>

#include "settings/devmode_convert.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/pending_calls.h"
#include "settings/public_model.h"
#include "settings/sys_env.h"
#include "storage/devmode_storage.h"

int PdataAdoptPrinterDevmode(DrvContext* ctx) {
  DmPendingRecord("PdataAdoptPrinterDevmode");
  if (!ctx || !ctx->devmode) return 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(ctx->printer, 2));
  if (!info) return 0;
  int taken = 0;
  const BYTE* dm = reinterpret_cast<const BYTE*>(info->pDevMode);
  const BYTE* end = reinterpret_cast<const BYTE*>(info) + GlobalSize(info);
  // The DEVMODE lives inside the block the spooler filled; never read past it.
  if (dm && dm >= reinterpret_cast<const BYTE*>(info) && dm <= end && size_t(end - dm) >= kDmDevmodeSize &&
      DmGetSpecVersion(info->pDevMode) != 0 && info->pDevMode->dmSize == kDmPublicSize &&
      info->pDevMode->dmDriverExtra == kDmPrivateSize) {
    std::memcpy(ctx->devmode->bytes, dm, kDmDevmodeSize);
    taken = 1;
  }
  SysFreeBlock(info);
  return taken && DmCheckPrivateSize(reinterpret_cast<const DEVMODEW*>(ctx->devmode->bytes), 0);
}

int LockLoadValues(HANDLE, DrvContext*) {
  DmPendingRecord("LockLoadValues");
  return 1;
}
int PdataLoadClass(HANDLE, DrvContext*, int, int) {
  DmPendingRecord("PdataLoadClass");
  return 1;
}
int PdataIsCompanionInstalled(int kind, DrvContext*) {
  DmPendingRecord(kind == 2 ? "PdataIsCompanionInstalled(2)" : "PdataIsCompanionInstalled(8)");
  return 0;
}
int UlistLoadCustomSizes(DrvContext*) {
  DmPendingRecord("UlistLoadCustomSizes");
  return 1;
}
int UlistFormToSlot(int form, DrvContext*) {
  DmPendingRecord("UlistFormToSlot");
  return form >= 384 && form <= 393 ? form - 384 : form == 256 ? 10 : form == 448 ? 11 : 0;
}
int UlistCacheCurrentCustomPaper(DrvContext*, int, int) {
  DmPendingRecord("UlistCacheCurrentCustomPaper");
  return 1;
}
// The slots come from the same fixture store as UlistGetCustomSlot.
int UlistLoadCustomSizeByIndex(DrvContext* ctx, int slot) {
  DmPendingRecord("UlistLoadCustomSizeByIndex");
  DWORD width = 0, length = 0;
  int32_t tray = 0;
  if (!UlistGetCustomSlot(ctx, slot, &width, &length, &tray)) return 0;
  ItemSetRaw(ctx, 936, width);
  ItemSetRaw(ctx, 937, length);
  return 1;
}
int UlistGetCachedSlotSize(DrvContext* ctx, int slot, DWORD* width, DWORD* length) {
  int32_t tray = 0;
  *width = *length = 0;
  return UlistGetCustomSlot(ctx, slot, width, length, &tray);
}
int UlistCacheToSourceItems(DrvContext*, int) {
  DmPendingRecord("UlistCacheToSourceItems");
  return 1;
}
