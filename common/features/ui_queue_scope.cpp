// The queue prologue and epilogue that every entry point working on a queue
// runs: the property sheets and the spooler's calls share this one.
#include "features/ui_queue_scope.h"

#include "settings/sys_env.h"
#include "setup/setup_queue.h"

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
