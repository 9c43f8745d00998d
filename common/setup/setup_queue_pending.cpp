// Stand-ins for setup's per-user, rename and clean-up services until they
// land: every queue is installed for its user, never renamed, and leaves
// nothing to clean up.
#include "setup/setup_queue.h"

int SetupCheckUserInstall(HANDLE printer, DWORD flags, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  (void)printer;
  (void)flags;
  (void)info;
  (void)driver;
  return 1;
}

int SetupHandleRename(DrvContext* ctx) {
  (void)ctx;
  return 0;
}

void SetupInitDisplayDefaults(const WCHAR* section, DrvContext* ctx) {
  (void)section;
  (void)ctx;
}

int SetupLacksDsPrinterName(HANDLE printer) {
  (void)printer;
  return 0;
}

int SetupIsCsrQueue(HANDLE printer, const PRINTER_INFO_2W* info) {
  (void)printer;
  (void)info;
  return 0;
}

int SetupPurgeCsrEntries(HANDLE printer, const PRINTER_INFO_2W* info) {
  (void)printer;
  return info ? 0 : 1;
}

int SetupPurgeJobCodes(HANDLE printer, const PRINTER_INFO_2W* info) {
  (void)printer;
  return info ? 0 : 1;
}
