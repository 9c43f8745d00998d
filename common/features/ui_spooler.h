// The printer-interface library's entry points for the spooler and GDI
// outside the property sheets: document events, DEVMODE conversion and
// defaults, the print check, driver upgrades and printer events.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zplat/zplat.h"

// One row of the start-of-document text table that the graphics library
// takes by private escape 122 (526 bytes; a zero key ends the table).
//   offset 0  u16 text key: 731, 733 or 735 (values of rdmHFPageForm)
//   offset 2  u16 string id in the help-named resource library
//   offset 4  522 bytes: 261 UTF-16 units, at most 260 and a terminator
struct StartDocTextRow {
  WORD key;
  WORD stringId;
  WCHAR text[261];
};
static_assert(sizeof(StartDocTextRow) == 526);
constexpr int kStartDocTextRows = 3;
constexpr ULONG kStartDocTextEscape = 122;
constexpr size_t kStartDocTextBytes = (kStartDocTextRows + 1) * sizeof(StartDocTextRow);
static_assert(kStartDocTextBytes == 2104);

// DrvDocumentEvent's body. Returns 1 handled, 0 not handled.
INT UiDocumentEvent(HANDLE printer, HDC dc, INT escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
// DrvConvertDevMode's body. TRUE/FALSE with the last error of a size check.
BOOL UiConvertDevMode(const WCHAR* printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode);
// DevQueryPrintEx's body. TRUE when the job can print.
BOOL UiDevQueryPrintEx(DEVQUERYPRINT_INFO* info);
// DrvUpgradePrinter's body. TRUE/FALSE (ERROR_INVALID_PARAMETER).
BOOL UiUpgradePrinter(DWORD level, BYTE* info);
// DrvPrinterEvent's body. TRUE/FALSE.
BOOL UiPrinterEvent(const WCHAR* printerName, INT event, DWORD flags, LPARAM lParam);

// Fills the start-of-document texts from the help-named resource library
// and sends the table by escape 122 to the DC (also when no library loads:
// the texts are then empty).
void ResSendStartDocTexts(HANDLE printer, HDC dc);
// Builds the table with the texts the queue's resource library gives.
//   rows  out: kStartDocTextRows rows and the zero row
void ResBuildStartDocTexts(HANDLE printer, StartDocTextRow* rows);
// 1 when the stored print method "PrnMethod" begins with '5' or '7'.
int UiStartDocPrnMethodHeld(HANDLE printer);
// "APIUseFlag" of the queue's section of the shared per-printer ini.
UINT UiStartDocApiUseFlag(HANDLE printer);
// 1 when the named printer opens for reading and is a connection.
int UiIsConnectionByName(const WCHAR* printerName);
// 1 when `dm` may be used as this driver's DEVMODE: the public 220 bytes,
// the private 1,016 and a private part that passes the full check (a block
// a print server hands over is used only then).
int UiIsDriverDevmode(const DEVMODEW* dm);
