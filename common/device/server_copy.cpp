// One printer-data value of the print server taken into the queue's own
// printer data (the item loader's print-server mode).
#include <cstring>

#include "device/server_copy.h"
#include "device/server_library.h"

namespace {

bool ToAnsi(const WCHAR* text, char* out) {
  out[0] = 0;
  return WideCharToMultiByte(CP_ACP, 0, text, -1, out, int(kSrvPathUnits), nullptr, nullptr) > 0;
}

}  // namespace

int SrvCopyServerValue(HANDLE printer, const WCHAR* name, DWORD* type, BYTE* buffer, DWORD size, DWORD* got,
                       DWORD regType, ServerSyncState* s) {
  if (got) *got = 0;
  if (type) *type = 0;
  if (!s || !name || !buffer || size == 0) return 0;
  if (!ToAnsi(u"PrinterDriverData", s->ansiPath1) || !ToAnsi(name, s->ansiPath2)) return 0;
  auto askSize = SrvExport<SrvGetPrinterDataSizeFn>(s, kSrvGetPrinterDataSize);
  auto read = SrvExport<SrvGetPrinterDataFn>(s, kSrvGetPrinterData);
  if (!askSize || !read) return 0;
  DWORD serverSize = 0;
  if (askSize(s->session, s->type, s->queueNameAnsi, s->ansiPath1, s->ansiPath2, &serverSize) != 0) return 0;
  // The size is compared before anything is allocated or fetched: a server
  // naming any other size gets no buffer of that size.
  if (serverSize != size) return 0;
  BYTE* data = static_cast<BYTE*>(SysAllocZero(size));
  if (!data) return 0;
  int copied = 0;
  if (read(s->session, s->type, s->queueNameAnsi, s->ansiPath1, s->ansiPath2, size, data) == 0 &&
      SetPrinterDataW(printer, const_cast<LPWSTR>(name), regType, data, size) == ERROR_SUCCESS) {
    std::memcpy(buffer, data, size);
    if (got) *got = size;
    if (type) *type = regType;
    copied = 1;
  }
  SysFreeBlock(data);
  return copied;
}
