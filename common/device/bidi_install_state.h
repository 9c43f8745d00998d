// Services of the installation work that the device query and its stored
// state call: the printer-data state values, the batch-governed test and the
// print-server connection state.
#pragma once

#include "settings/context.h"

// Printer data "BidiFlag" (4 bytes), "BidiFunc" (1 byte), "BidiExFlag" (4
// bytes), REG_BINARY. Get: 1 when read (a shorter value zero-extended);
// Put: 1 when written.
int BidiPrinterFlagGet(HANDLE printer, DWORD* value);
int BidiPrinterFlagPut(HANDLE printer, DWORD value);
int BidiPrinterFuncGet(HANDLE printer, BYTE* value);
int BidiPrinterFuncPut(HANDLE printer, BYTE value);
int BidiPrinterExFlagGet(HANDLE printer, DWORD* value);
int BidiPrinterExFlagPut(HANDLE printer, DWORD value);
// 1 when "BidiExFlag" is readable with bit 0 set.
int BidiPrinterExFlagSet(HANDLE printer, DrvContext* ctx);
// 1 when the printer's section of the per-printer ini holds "BatchInstRst".
int SetupHasBatchInstRst(DrvContext* ctx);
// The print-server client's connection state (device/server_library.cpp):
// 1 while the queue is a synchronised client of a print server, else 0.
int SrvGetConnectionState(DrvContext* ctx);
