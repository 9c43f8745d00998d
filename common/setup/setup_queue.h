// Setup's services around every entry point that works on a queue: the
// per-user first-use check, the rename hand-over and the clean-up of
// client-side-rendering left-overs.
#pragma once

#include "settings/context.h"

// Brings the calling machine's and user's files up to date with the
// printer's shared installation. `flags` bit 0 enables the connection branch.
// Returns 1 to go on, 0 when the entry point must stop and fail.
int SetupCheckUserInstall(HANDLE printer, DWORD flags, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
// Carries a renamed local queue's shared state over to its new name.
// Returns 1 when a name change was handled, else 0.
int SetupHandleRename(DrvContext* ctx);
// The display language, default paper, display unit and stored user code of
// a new printer, from the install ini's section `section`.
void SetupInitDisplayDefaults(const WCHAR* section, DrvContext* ctx);
// 1 on Vista and later when the queue's directory-service printer name
// cannot be read; 0 otherwise.
int SetupLacksDsPrinterName(HANDLE printer);
// 1 on Vista and later for a client-side-rendering queue ("\\CSR|...").
int SetupIsCsrQueue(HANDLE printer, const PRINTER_INFO_2W* info);
// Removes a client-side-rendering queue's left-over entries; 0 done, 1
// without printer information.
int SetupPurgeCsrEntries(HANDLE printer, const PRINTER_INFO_2W* info);
// Removes the job-code values named after the printer; 0 done, 1 without
// printer information.
int SetupPurgeJobCodes(HANDLE printer, const PRINTER_INFO_2W* info);
