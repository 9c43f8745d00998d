// The property-sheet entry points zeltui exports: each is a one-call
// forwarder to its body (sheets/sheet_entry.h).
#include "sheets/sheet_entry.h"

// C linkage keeps the names unmangled and default visibility keeps them exported even when the
// library is built with hidden symbols, so a host can look each entry up by its plain name.
#define ZELT_EXPORT extern "C" __attribute__((visibility("default")))

ZELT_EXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  return UiDevicePropertySheets(info, lParam);
}

ZELT_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  return UiDocumentPropertySheets(info, lParam);
}

ZELT_EXPORT BOOL WINAPI PrinterProperties(HWND window, HANDLE printer) { return UiPrinterProperties(window, printer); }

// The output DEVMODE comes before the input one; both have the same type, so a swapped pair would
// still compile.
ZELT_EXPORT LONG WINAPI DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out,
                                              PDEVMODEW in, DWORD mode) {
  return UiDocumentProperties(window, printer, deviceName, out, in, mode);
}

// No mode word arrives here, unlike in DrvDocumentProperties.
ZELT_EXPORT LONG WINAPI DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out,
                                                      PDEVMODEW in) {
  return UiAdvancedDocumentProperties(window, printer, deviceName, out, in);
}
