// Printer device contexts: an application's side of printing. A device
// context loads the queue's graphics library and drives it through the
// engine's calls to the driver (the GDI simulator of zplat/gdi_host.h), in
// the order GDI makes them:
//
//   CreateDCW   DrvEnableDriver (first load), DrvEnablePDEV, DrvCompletePDEV,
//               DrvEnableSurface
//   StartDocW   StartDocPrinterW on the context's printer handle, then
//               DrvStartDoc(surface, document name, job id)
//   StartPage   DrvStartPage
//   EndPage     banding surface: DrvStartBanding, then DrvNextBand until the
//               band origin's x is -1 (the driver sends the page itself from
//               its last band); device surface: DrvSendPage
//   EndDoc      DrvEndDoc(surface, 0), then EndDocPrinter
//   AbortDoc    DrvEndDoc(surface, ED_ABORTDOC), then AbortPrinter
//   ResetDCW    new = DrvEnablePDEV + DrvCompletePDEV; DrvResetPDEV(old, new);
//               DrvDisableSurface(old); DrvDisablePDEV(old);
//               DrvEnableSurface(new); inside a document DrvStartDoc(new)
//   ExtEscape   DrvEscape with the caller's sizes and buffers unchanged
//   DeleteDC    an open document aborted as AbortDoc does; DrvDisableSurface,
//               DrvDisablePDEV, DrvDisableDriver, the library freed and the
//               printer handle closed
//
// Deviations from Windows, all for want of a spooler process and a port:
// - Pages are rendered while the application prints (no EMF is recorded and
//   played back). A DOCINFOW data type of an EMF type ("NT EMF 1.003" to
//   "NT EMF 1.008") is the EMF-spool switch: the job is created with that
//   type, which a driver reads back with GetJobW.
// - DOCINFOW's lpszOutput and fwType are not used.
// - The surface lives from CreateDCW to DeleteDC (Windows makes it at the
//   document's start), so ResetDCW between documents disables and enables
//   the surface too.
// - Only printers: pwszDriver is not read ("WINSPOOL", NULL or the printer's
//   driver name all do), except that "DISPLAY" gives the display's drawing
//   DC (zplat/wingdi_paint.h). pszPort is not used.
// - A handle that is not a live device context fails with
//   ERROR_INVALID_HANDLE.
#pragma once

#include <stddef.h>

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"

typedef struct _DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
} DOCINFOW, *LPDOCINFOW;

#ifdef __cplusplus
static_assert(sizeof(DOCINFOW) == 40 && offsetof(DOCINFOW, lpszDatatype) == 24);
#endif

// pdm: the application's DEVMODE (dmSize + dmDriverExtra bytes are handed
// to the driver) or NULL (the driver takes the queue's settings). NULL on
// failure with the failing step's error: ERROR_INVALID_PRINTER_NAME for an
// unknown printer, the loader's error for a library that does not load, the
// driver's error for a refused device or surface.
ZPLAT_API HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
ZPLAT_API BOOL WINAPI DeleteDC(HDC hdc);
// The job id (above 0), or SP_ERROR: a document already open
// (ERROR_INVALID_PARAMETER), a cbSize below the three first members, the
// spooler's refusal (its error, such as ERROR_INVALID_DATATYPE) or the
// driver's (the job is then removed again).
ZPLAT_API int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi);
// Above 0 on success, SP_ERROR on failure. StartPage needs an open document
// and no open page, EndPage an open page (else ERROR_INVALID_PARAMETER).
ZPLAT_API int WINAPI StartPage(HDC hdc);
ZPLAT_API int WINAPI EndPage(HDC hdc);
// The job is removed whatever the driver answers; SP_ERROR when it failed
// or no document is open.
ZPLAT_API int WINAPI EndDoc(HDC hdc);
ZPLAT_API int WINAPI AbortDoc(HDC hdc);
// The context itself, or NULL: inside an open page (ERROR_INVALID_PARAMETER)
// or a new device the driver refuses (the old one stays). A refused
// DrvResetPDEV keeps the old device and disables the new one.
ZPLAT_API HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm);
// What DrvEscape answers, as an int; 0 when the driver has no DrvEscape.
ZPLAT_API int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);
#include "zplat/wingdi_paint.h"
