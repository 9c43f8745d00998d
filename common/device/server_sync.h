// Print-server synchronisation the context services run.
#pragma once

#include "settings/context.h"

// Fetches the print server's shared ini and printer data and marks the
// connection synchronised. Returns the fetch's result.
int SrvSyncSharedIni(DrvContext* ctx);
// Fetches the server's settings into the printer's data and ini: 0 when
// there is nothing to synchronise, 1 when already done, else the fetch's
// result.
int SrvSyncSettings(DrvContext* ctx);
// The synchronisation of the context's settings with the print server's
// (the settings core's feature 7): the same as SrvSyncSettings.
int SrvSyncWithDevmode(DrvContext* ctx);

// The print-server type of the queue (Windows server type 17 is a print
// server that synchronises its clients).
//   type  out: the type when the query succeeds
// Returns 1 when the query succeeded.
int SrvQueryServerType(HANDLE printer, const WCHAR* printerName, DWORD* type);
// The connection state of the print-server client: 1 while the queue is a
// synchronised client of a print server, else 0.
int SrvGetConnectionState(DrvContext* ctx);
// Refreshes a connection from its print server (the add-connection event).
int SrvRefreshConnection(DrvContext* ctx);
// Fetches the print server's DEVMODE for the queue.
//   block   out: 1,236 bytes
//   status  out: the server's status word (17 for a synchronising server)
// Returns 1 when a DEVMODE was fetched.
int SrvFetchDevmode(DrvContext* ctx, void* block, DWORD* status);
// Brings the user lists of a print-server client up to date with the
// server's before a document sheet opens.
int SrvSyncUserLists(DrvContext* ctx, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
