// The driver's help file name, from the driver information and from printer
// data.
#include "storage/pdata_help_file.h"

#include "storage/locks.h"
#include "zplat/wstr.h"

int PdataGetHelpFileName(void* /*reserved*/, WCHAR* buffer, size_t units, DrvContext* ctx) {
  return PdataGetDriverInfoFileName(&DRIVER_INFO_3W::pHelpFile, buffer, units, ctx);
}

namespace {

// Reads the text value `name` of the printer's data, terminated.
int readNameValue(const WCHAR* name, WCHAR* buffer, DWORD bytes, HANDLE printer) {
  if (!buffer || bytes < sizeof(WCHAR)) return 0;
  // Only whole units are read, so an odd size never leaves half a
  // character at the end.
  DWORD units = bytes / sizeof(WCHAR);
  DWORD type = 0;
  DWORD needed = 0;
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(buffer),
                             units * sizeof(WCHAR), &needed);
  if (rc != ERROR_SUCCESS) {
    buffer[0] = 0;
    return 0;
  }
  // A value written without its terminator is terminated here; one that
  // fills the whole buffer that way was longer than the buffer allows.
  DWORD got = needed / sizeof(WCHAR);
  if (got > units) got = units;
  size_t length = zplat::wstr::u16nlen(buffer, got);
  if (length == got) {
    if (got == units) {
      buffer[0] = 0;
      return 0;
    }
    buffer[got] = 0;
  }
  return 1;
}

}  // namespace

int PdataReadHelpFileNameEx(WCHAR* buffer, DWORD bytes, HANDLE printer) {
  return readNameValue(u"HelpFileName", buffer, bytes, printer);
}

int PdataReadHelpFileName(WCHAR* buffer, DWORD bytes, DrvContext* ctx) {
  if (!ctx) return 0;
  return PdataReadHelpFileNameEx(buffer, bytes, ctx->printer);
}

int GrPdataReadLogFileName(WCHAR* buffer, DWORD bytes, DrvContext* ctx) {
  if (!ctx) return 0;
  return readNameValue(u"LogFileName", buffer, bytes, ctx->printer);
}
