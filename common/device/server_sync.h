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
// Brings the user lists of a print-server client up to date with the
// server's before a document sheet opens.
int SrvSyncUserLists(DrvContext* ctx, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
