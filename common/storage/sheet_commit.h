// OK and Apply of a property sheet: the job-control texts, the public
// DEVMODE, the caller's output DEVMODE, the storage classes, the baseline
// and the common property sheet UI, in that order.
//
// Work-record fields read (filled by the property-sheet entry points):
//   sheetMode        the caller's DM_ request flags (DM_UPDATE 1, DM_COPY 2)
//   inDevmode        the caller's input DEVMODE, optional
//   outDevmode       the caller's output DEVMODE, optional
//   sheetCallback    PdataSheetCallback, optional; sheetHandle its handle
//   sheetKind        1 document sheet, 2 printer sheet
//   sheetCommitted   set by PdataApplyOk
//   commitFailedWrites  written by PdataApplyOk
#pragma once

#include "settings/context.h"

// The common property sheet UI callback (PFNCOMPROPSHEET).
typedef LONG_PTR (*PdataSheetCallback)(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2);

enum : UINT { kCpsFuncSetResult = 9 };  // CPSFUNC_SET_RESULT
enum : LPARAM { kCpsuiOk = 1 };         // CPSUI_OK
enum : DWORD { kSheetDocument = 1, kSheetPrinter = 2 };
enum : WORD { kPageAuthentication = 4019, kControlNetworkKey = 2988 };
// Job-item masks of the commit: every job text; the texts a document sheet
// writes (no user code, no network key); the network key; the user code.
enum : DWORD { kJobAllTexts = 14495, kJobDocumentTexts = 6302, kJobNetworkKeyMask = 0x2000, kJobUserCodeMask = 1 };

// ---- Queue DEVMODE ---------------------------------------------------------------
// 1 when the queue's PRINTER_INFO_2 holds a DEVMODE.
//   printer  in: the queue
int PdataHasPrinterDevmode(HANDLE printer);
// Takes the queue's DEVMODE as the working one when its spec version is not
// 0, its dmSize 220 and its dmDriverExtra 1016 (all 1,236 bytes inside the
// spooler's block); the section bases are rewritten after the copy. The
// private part is not checked.
// Returns 1 taken, 0 not (the working devmode unchanged).
int PdataTakePrinterDevmode(DrvContext* ctx);
// As PdataTakePrinterDevmode, but a DEVMODE whose private part fails
// DmCheckPrivateSize is refused before anything is copied.
// Returns 1 adopted, 0 refused (the working devmode unchanged).
int PdataAdoptPrinterDevmode(DrvContext* ctx);

// ---- Commit ----------------------------------------------------------------------
// OK or Apply of a property sheet.
//   ctx  in-out: the sheet's context
// Returns the result of PdataApplySheet (1; 0 without a context, work
// record or working devmode). Settings that could not be stored are counted
// for PdataCommitFailedWrites; they keep their old baseline bytes so the
// next OK writes them again.
int PdataApplyOk(DrvContext* ctx);
// The printer sheet's or the document sheet's part of the commit.
int PdataApplySheet(DrvContext* ctx);
// Printer sheet: PdataApplyPrinterItems with mode 3.
int PdataApplyPrinterSheet(DrvContext* ctx);
// Items into the public DEVMODE with `mode`, then the printer class and the
// font tables saved. Returns 1; 0 without a context or working devmode.
int PdataApplyPrinterItems(DrvContext* ctx, int mode);
// Document defaults: PdataApplyDocumentSheet with mode 3.
int PdataApplyDocumentDefaults(DrvContext* ctx);
// Items into the public DEVMODE with `mode`, then PdataApplyDocumentItems.
int PdataApplyDocumentSheet(DrvContext* ctx, int mode);
// PdataReturnDevmode, then the document classes saved.
int PdataApplyDocumentItems(DrvContext* ctx);
// Fills the caller's output DEVMODE (DM_UPDATE or DM_COPY requests only):
// job texts emptied in the working settings first, the conversion into the
// input's layout, the collation fields.
// Returns 1; 0 without a context, work record or working devmode.
int PdataReturnDevmode(DrvContext* ctx);
// The settings the last commit of this context could not store (0: all
// stored). The items stay noted (storage/storage_classes.h,
// PdataGetFailedWrites) until a later save stores them.
DWORD PdataCommitFailedWrites(DrvContext* ctx);
