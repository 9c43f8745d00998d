// The driver's help file name, from the driver information and from printer
// data.
#include "storage/pdata_help_file.h"

#include "settings/sys_env.h"
#include "zplat/wstr.h"

int PdataGetHelpFileName(void* reserved, WCHAR* buffer, size_t units, DrvContext* ctx) {
  (void)reserved;
  if (!buffer || units == 0 || !ctx) return 0;
  const DRIVER_INFO_3W* info = ctx->work ? ctx->work->driverInfo : nullptr;
  DRIVER_INFO_3W* fetched = nullptr;
  if (!info) info = fetched = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(ctx->printer, 3));
  int found = 0;
  if (info && info->pHelpFile) {
    const WCHAR* name = nullptr;
    for (const WCHAR* p = info->pHelpFile; *p; ++p)
      if (*p == u'\\') name = p + 1;
    if (name) {
      size_t length = 0;
      while (name[length]) ++length;
      if (length < units) {
        for (size_t i = 0; i <= length; ++i) buffer[i] = name[i];
        found = 1;
      }
    }
  }
  SysFreeBlock(fetched);
  return found;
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
