// Leftovers of renamed queues and of client-side-rendering queues: the
// rename handling and the clean-up of ini sections and job-code values.
#pragma once

#include "settings/context.h"
#include "zplat/zplat.h"

// What SetupCleanup removes (the kind argument).
enum CleanupKind : int {
  kCleanupInitialize = 0,  // printer-initialise event
  kCleanupConnection = 1,  // add-connection event
  kCleanupUpgrade = 2,     // DrvUpgradePrinter
  kCleanupConvert = 3,     // DrvConvertDevMode without a directory-service name
  kCleanupPurgeCsr = 4,    // SetupPurgeCsrEntries
  kCleanupJobCodes = 5,    // SetupPurgeJobCodes
};

// Carries the shared state of a renamed queue over to its new name.
// Returns 1 when a rename was handled, else 0.
int SetupHandleRename(DrvContext* ctx);
// Removes the leftovers of `kind`. The caller holds the settings mutex.
// Returns 0 done, 1 without a printer or printer information.
int SetupCleanup(HANDLE printer, const PRINTER_INFO_2W* info, int mark, int kind);
// 1 on Vista and later when printer data "DsSpooler" "printerName" cannot
// be read into 260 bytes.
int SetupLacksDsPrinterName(HANDLE printer);
// 1 on Vista and later when the queue name begins with "\\CSR|" (any case).
int SetupIsCsrQueue(HANDLE printer, const PRINTER_INFO_2W* info);
// Clean-up kind 4 under the settings mutex. 0, or 1 without information.
int SetupPurgeCsrEntries(HANDLE printer, const PRINTER_INFO_2W* info);
// Clean-up kind 5. 0, or 1 without information.
int SetupPurgeJobCodes(HANDLE printer, const PRINTER_INFO_2W* info);
// Strips "ZELT.ini" (flag set) or the shared "TV00C170.ini". 0 done, 1 failure.
int SetupStripIniCsrSections(HANDLE printer, const PRINTER_INFO_2W* info, int flag);
// The job-code values named "\\CSR|..." of the per-user and machine-wide
// keys. 0, or 1 when memory runs out.
int SetupPurgeCsrJobCodes(void);
int SetupPurgeCsrJobCodesMachine(void);
// Deletes every value of the key whose ANSI name begins with "\\CSR|"
// (exact bytes). Returns 1 when the key was opened and walked.
int SetupDeleteCsrValues(const WCHAR* keyPath, HKEY root);
// Deletes the value named after the printer from every job-code key.
int SetupPurgePrinterJobCodesUser(const WCHAR* printerName);
int SetupPurgePrinterJobCodesMachine(const WCHAR* printerName);
// Deletes one value. Returns 1 when it was deleted.
int SetupDeleteRegValue(const WCHAR* keyPath, HKEY root, const WCHAR* valueName);
