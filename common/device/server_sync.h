// The client of the print-server synchronisation library: on a terminal
// server whose queues a print-server configuration service manages, the
// maker's library ("QWBIDISS.dll", or "NEXCOMSV.dll" in builds of the older
// service) hands over the server's files, printer data and DEVMODE, and
// this client merges them into the queue's own.
//
// State kept between calls:
//   printer data "NexcomConnection" (4 bytes, REG_BINARY)  1 = synchronised
//   printer data "NexcomIni" (4 bytes, REG_BINARY)         1 = files fetched,
//                                                          2 = lists copied
//   downloaded per-printer ini, section "nexcom", "NexcomFlg"  1 after the
//     full synchronisation; the per-user ini's "NexcomFlg" 2 once that user
//     got the server's lists
//   "PresetRefresh" (printer data and the per-printer ini)  1 after a merge
//   HKLM "Software\TORVA\Vantro Printer Driver" "QWBIDI_FLG" / "NEXCOM_FLG"
//     (4 bytes)  1 = synchronisation switched on
//
// Every download lands in the resolved shared data folder: the per-printer
// download folder is that folder, a backslash and the queue name without
// the characters " * / < > ? \ |; the basic synchronisation's is its "zelt"
// folder. The library is loaded and unloaded within each call; no session
// outlives one.
#pragma once

#include "settings/context.h"

// Whether the queue is a print-server client that may synchronise.
// Returns 0 no synchronisation (no terminal server, switch off or library
// missing), 1 already synchronised ("NexcomConnection" reads 1), 2 to do.
int SrvGetConnectionState(DrvContext* ctx);
// 1 when the terminal-server probe, the switch and the library file all say
// yes (states 1 and 2 above), else 0.
int SrvIsAvailable(DrvContext* ctx);
// Which of the three says no, for a report: the first that fails, in the
// order SrvIsAvailable asks them.
//   printer     in: the queue
//   library     out (may be NULL): the library's file name in the system
//               folder, NULL when this build has none
//   switchName  out (may be NULL): the switch's value name under HKLM
//               "Software\TORVA\Vantro Printer Driver"
enum SrvGate : int {
  kSrvGateOpen = 0,              // all three say yes
  kSrvGateNoPrinter = 1,         // no queue handle
  kSrvGateNoLibraryInBuild = 2,  // this build has no synchronisation library
  kSrvGateSwitchOff = 3,         // the switch is not 1
  kSrvGateLibraryMissing = 4,    // the library is not in the system folder
  kSrvGateNoTerminalServer = 5,  // the probe says this is no terminal server
};
int SrvGateReason(HANDLE printer, const WCHAR** library, const WCHAR** switchName);

// The full synchronisation (the settings core's feature 7): the server's
// shared ini, per-printer ini and list files into the per-printer download
// folder, its printer data of storage class 2 into the queue's, then the
// library is told where DrvConvertDevMode is.
// Returns 0 with nothing to do or on failure, 1 when synchronised (now or
// before).
int SrvSyncWithDevmode(DrvContext* ctx);
// The basic synchronisation (feature 0 without 7): the server's shared ini
// into the "zelt" download folder, applied, and the printer data.
// Returns as SrvSyncWithDevmode.
int SrvSyncSharedIni(DrvContext* ctx);
// Clears the library's saved information of a connection (the add-
// connection event of an already synchronised queue).
// Returns 1 when the library accepted, else 0.
int SrvRefreshConnection(DrvContext* ctx);
// The server's DEVMODE for DrvConvertDevMode.
//   block  out: 1,236 bytes, written only when the answer is 1
//   type   out (may be NULL): the server type the library named (0 when it
//          could not be asked)
// Returns 1 when the server is of type 18 and gave a DEVMODE of exactly
// 1,236 bytes.
int SrvFetchDevmode(DrvContext* ctx, void* block, DWORD* type);
// Copies the server's lists into the calling user's per-printer ini, once
// per user, before a document sheet opens.
//   info, driver  in: the queue's information
// Returns 1 when the lists were copied now, else 0.
int SrvSyncUserLists(DrvContext* ctx, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
// The server type of a queue without a context (rename handling, the
// name-change test). A type of 19 is passed on unchanged.
//   type  out: the type, 0 when the query did not run
// Returns 1 when the library answered.
int SrvQueryServerType(HANDLE printer, const WCHAR* printerName, DWORD* type);

// Removes the characters " * / < > ? \ | from `name` into `out`.
//   units  in: capacity of `out`, terminator included
// Returns 1; 0 when the name does not end within `units`, or the result is
// empty or only dots (it would name the data folder or its parent).
int SrvSanitiseName(const WCHAR* name, WCHAR* out, size_t units);
