// Stand-in until the printer-data identity values land: reads the recorded
// queue name the way the identity writers will store it.
#include "storage/storage_services.h"

int PdataReadPrinterName(HANDLE printer, WCHAR* buffer) {
  if (!buffer) return 0;
  DWORD type = 0;
  DWORD needed = 0;
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(u"ZELTPrinterName"), &type,
                             reinterpret_cast<LPBYTE>(buffer), 522, &needed);
  // A stored value of the full 522 bytes carries no terminator of its own.
  buffer[260] = 0;
  return rc == ERROR_SUCCESS ? 1 : 0;
}
