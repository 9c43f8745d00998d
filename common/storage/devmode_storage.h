// What the DEVMODE lifecycle asks of settings storage: the queue's DEVMODE,
// the private-part version step, stored classes, locks, companion components
// and custom paper sizes.
#pragma once

#include "settings/context.h"

// Copies the queue's default DEVMODE over the context's first 1,236 bytes
// when it has a spec version, public size 220 and private size 1016.
// Returns 1 when taken and its private part passes DmCheckPrivateSize.
int PdataAdoptPrinterDevmode(DrvContext* ctx);
// The version step of a current-layout record's private part: 0 same or
// newer (keep), 1 same major, older minor (upgrade), 2 discard; -1 for NULL.
int SfileCompareDevmodeVersion(const DEVMODEW* record);
// Runs the conversion steps on the context when `record` is convertible and
// writes the driver's private version into the context's working record.
// Returns the steps' result, else 0.
int SfileUpgradeDevmode(const DEVMODEW* record, DrvContext* ctx);
// Loads the administrator's locked values into the items.
// Returns 1 when every value of every lock that is on was transferred.
int LockLoadValues(HANDLE printer, DrvContext* ctx);
// Holds the administrator's locks: while any lock bit is set, the queue's
// locked values are put back into the items as LockLoadValues puts them
// (same order, enabling items and resolution rule), without rdmLockPrnMethod,
// command 312 or events; then dmDuplex, dmMediaType, dmPrintQuality and
// dmYResolution of the working record follow the locked items. A value
// printer data does not give is left as it is and the next is tried.
// Returns 1 when every value of every lock that is on was held (also when
// no lock is on); 0 otherwise or without a context.
int LockHoldValues(DrvContext* ctx);
// The queue's locked values of the locks that are on, held for LockApplyHeld
// so that one merge reads them once.
struct LockHeld {
  int taken;           // filled by LockReadHeld or LockTakeHeld
  BYTE have[19];       // value i (the lock order of LockDescribeValue) is held
  DWORD number[19];    // the 4-byte values
  char text[19][64];   // the two texts, ANSI, cut to their items
};
// Reads them from printer data. Returns 1 when every one was read.
int LockReadHeld(DrvContext* ctx, LockHeld* held);
// Takes them from the items, right after LockLoadValues answered 1 (which
// put exactly them there).
void LockTakeHeld(DrvContext* ctx, LockHeld* held);
// LockHoldValues with values already held. Returns 1 when every value of
// every lock that is on was held.
int LockApplyHeld(DrvContext* ctx, const LockHeld* held);
// Loads storage class `storageClass` from printer data.
int PdataLoadClass(HANDLE printer, DrvContext* ctx, int storageClass, int mode);
// 1 when companion component `kind` (2 job binder, 8 preview) is installed.
int PdataIsCompanionInstalled(int kind, DrvContext* ctx);

// ---- Custom paper sizes ----------------------------------------------------
int UlistLoadCustomSizes(DrvContext* ctx);
// The custom-size slot of form code `form`.
int UlistFormToSlot(int form, DrvContext* ctx);
int UlistCacheCurrentCustomPaper(DrvContext* ctx, int form, int slot);
// Loads custom-size slot `slot` into wdmFreeSizeWidth and wdmFreeSizeLength.
int UlistLoadCustomSizeByIndex(DrvContext* ctx, int slot);
// The cached width and length of custom-size slot `slot` (1200-dpi dots).
// Returns 1 when the slot is cached.
int UlistGetCachedSlotSize(DrvContext* ctx, int slot, DWORD* width, DWORD* length);
int UlistCacheToSourceItems(DrvContext* ctx, int slot);
