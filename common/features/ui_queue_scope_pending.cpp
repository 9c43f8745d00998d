// Until the property-sheet entry points land with their queue prologue and
// epilogue: the same steps for the spooler's entry points.
#include "features/ui_queue_scope.h"
#include "settings/context.h"
#include "settings/sys_env.h"
#include "setup/setup_cleanup.h"

void UiQueuePrologue(HANDLE printer, UiQueueScope* scope) {
  *scope = UiQueueScope();
  scope->printer = printer;
  scope->lacksDs = SetupLacksDsPrinterName(printer);
  scope->info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  scope->driver = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(printer, 3));
  scope->clientSide = SetupIsCsrQueue(printer, scope->info);
}

void UiQueueEpilogue(UiQueueScope* scope) {
  if (scope->lacksDs) SetupPurgeCsrEntries(scope->printer, scope->info);
  else if (scope->clientSide) SetupPurgeJobCodes(scope->printer, scope->info);
  SysFreeBlock(scope->info);
  SysFreeBlock(scope->driver);
  scope->info = nullptr;
  scope->driver = nullptr;
}
