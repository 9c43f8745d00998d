// The exports the spooler and GDI call outside the property sheets; each
// forwards to its body.
#include "features/ui_device_caps.h"
#include "features/ui_spooler.h"

#define ZELT_EXPORT extern "C" __attribute__((visibility("default")))

// Each byte count stands before the buffer it measures. The input and output pairs have identical
// types, so exchanging them in the forward would compile unnoticed.
ZELT_EXPORT INT WINAPI DrvDocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                        PVOID pvOut) {
  return UiDocumentEvent(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut);
}

// Input comes before output here, the reverse of DrvDocumentProperties, so argument lists cannot
// be copied from one to the other.
ZELT_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut, PLONG pcbNeeded,
                                          DWORD fMode) {
  return UiConvertDevMode(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode);
}

ZELT_EXPORT BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo) { return UiDevQueryPrintEx(pDQPInfo); }

ZELT_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo) {
  return UiUpgradePrinter(Level, pDriverUpgradeInfo);
}

ZELT_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam) {
  return UiPrinterEvent(pPrinterName, DriverEvent, Flags, lParam);
}

// The cast only changes the type to the export's unsigned one: a -1 from the body leaves as
// 0xFFFFFFFF, which a caller reading a signed result sees as -1 again.
ZELT_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, PVOID pvOutput,
                                               PDEVMODEW pDevMode) {
  return static_cast<DWORD>(UiDeviceCapabilities(hPrinter, pDeviceName, iDevCap, pvOutput, pDevMode));
}
