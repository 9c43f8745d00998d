// Services of setup that the settings core calls: the installation flag,
// the batch-installation ini and a few path and queue questions.
#pragma once

#include <cstddef>

#include "settings/context.h"
#include "zplat/zplat.h"

// The calling thread's installation flag: the installation and
// DEVMODE-conversion entry points set it to 1 around the printer-installation
// steps and back to what it was when they end; while it is 1 every context
// that thread builds ORs 0x40000 into the context's kind. Per thread, so a
// context another thread builds meanwhile (on a terminal server it would
// then use the shared folder in place of its user's) stays an ordinary one.
extern thread_local DWORD SetupInstallInProgress;
// The same flag by its other name; readable and assignable.
inline DWORD& InstallInProgress(void) { return SetupInstallInProgress; }

// The full path of the batch-installation ini "ZELT.ini" in the system
// folder, built in the work record's batch ini path (260 units).
//   ctx  in-out: context
// Returns that buffer (empty when the path does not fit), NULL without a
// context or work record.
WCHAR* SetupGetBatchIniPath(DrvContext* ctx);

// 1 when "DrvInstSet" of the printer's section of the batch ini is present
// and not 0. The value is read with the default 32767, so a stored 32767
// reads as absent.
//   iniPath  in: batch ini path
//   section  in: printer name ('[' and ']' become ',')
int SetupReadDrvInstSet(const WCHAR* iniPath, const WCHAR* section);

// Writes "DrvInstSet" = value as decimal text into the printer's section of
// the batch ini. Returns 1 when written; 0 when the write fails, an argument
// is missing or the section is longer than 260 units (nothing changes).
int SetupWriteDrvInstSet(const WCHAR* iniPath, const WCHAR* section, DWORD value);

// The Windows folder, a backslash and `fileName` into buffer[units].
// Returns the buffer, emptied when the path does not fit or the folder is
// unknown; a NULL buffer or name or a size of 0 leaves the buffer untouched.
WCHAR* SetupMakeWindowsPath(WCHAR* buffer, size_t units, const WCHAR* fileName);

// 1 when the printer-data value "ClientName" reads into a zero-filled
// 520-byte buffer as a non-empty text; 0 otherwise, also when the buffer
// cannot be allocated.
int SetupHasClientName(HANDLE printer);
// The same for the context's printer.
int SetupHasClientNameCtx(DrvContext* ctx);

// 1 when the print-server synchronisation library's server-type query
// succeeds for the queue and reports type 17; 0 in every other case.
int SetupIsServerSyncQueue(HANDLE printer, const WCHAR* printerName);
