// One printer-data value taken from the print server of a connection.
#pragma once

#include "settings/context.h"

// The print-server session of the synchronisation library; the storage
// classes only pass it on.
struct ServerSyncState;

// Copies value `name` of the print server's "PrinterDriverData" into the
// local printer data and into `buffer`.
//   printer   in: the local queue
//   name      in: value name
//   type      out (may be NULL): the value's registry type
//   buffer    out: `size` bytes
//   size      in: the exact size the value must have
//   got       out (may be NULL): the bytes copied
//   regType   in: the registry type written locally
//   session   in: the print-server session
// Returns 1 when the server holds the value with exactly `size` bytes (then
// written locally and copied out); otherwise 0 and nothing changes.
int SrvCopyServerValue(HANDLE printer, const WCHAR* name, DWORD* type, BYTE* buffer, DWORD size, DWORD* got,
                       DWORD regType, ServerSyncState* session);
