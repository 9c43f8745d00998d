// The queue prologue and epilogue around the entry points that work on a
// queue: what they note of the queue first, and the clean-up they owe it on
// every return.
#include "settings/sys_env.h"
#include "setup/setup_queue.h"
#include "sheets/sheet_entry.h"

void UiQueueOpen(UiQueue* q, HANDLE printer, int full) {
  q->printer = printer;
  q->lacksDs = SetupLacksDsPrinterName(printer);
  if (!full) return;
  if (!q->info) q->info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  if (!q->driver) q->driver = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(printer, 3));
  q->clientSide = SetupIsCsrQueue(printer, q->info);
}

int UiQueueCheckUser(UiQueue* q) {
  if (!q->info) UiQueueOpen(q, q->printer, 1);
  if (!q->info) return 0;
  q->nameChanged = SysPrinterRenamed(q->printer, q->info);
  if (!q->nameChanged && SetupCheckUserInstall(q->printer, 1, q->info, q->driver) != 1) return 0;
  return 1;
}

void UiQueueClose(UiQueue* q) {
  if (q->lacksDs == 1)
    SetupPurgeCsrEntries(q->printer, q->info);
  else if (q->clientSide == 1)
    SetupPurgeJobCodes(q->printer, q->info);
  SysFreeBlock(q->info);
  SysFreeBlock(q->driver);
  q->info = nullptr;
  q->driver = nullptr;
}
