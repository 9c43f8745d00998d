// The server-name rule: one printer keeps one section name, whether a
// connection reaches its server by a long or a short name.
#include "settings/sys_env.h"
#include "storage/storage_services.h"

namespace {

constexpr DWORD kDsValueUnits = 260;

// Reads one text of the spooler's directory record into out[260]; false when
// the read fails or the text is empty. The buffer is terminated whatever the
// value held.
bool ReadDsText(HANDLE printer, const WCHAR* valueName, WCHAR* out) {
  DWORD type = 0;
  DWORD needed = 0;
  DWORD rc = GetPrinterDataExW(printer, u"DsSpooler", valueName, &type, reinterpret_cast<LPBYTE>(out),
                               kDsValueUnits * sizeof(WCHAR), &needed);
  out[kDsValueUnits - 1] = 0;
  return rc == ERROR_SUCCESS && out[0] != 0;
}

}  // namespace

void PdataNormalizeServerName(HANDLE printer, WCHAR* name, size_t units) {
  if (!name || units == 0) return;
  if (!SysIsVistaOrLater()) return;
  if (name[0] != u'\\' || name[1] != u'\\') return;
  WCHAR server[kDsValueUnits] = {};
  WCHAR queue[kDsValueUnits] = {};
  if (!ReadDsText(printer, u"shortServerName", server)) return;
  if (!ReadDsText(printer, u"printerName", queue)) return;
  size_t serverLen = static_cast<size_t>(lstrlenW(server));
  size_t queueLen = static_cast<size_t>(lstrlenW(queue));
  // "\\" + server + "\" + printer and the terminator.
  if (serverLen + queueLen + 3 >= units) return;
  WCHAR* p = name;
  *p++ = u'\\';
  *p++ = u'\\';
  for (size_t i = 0; i < serverLen; ++i) *p++ = server[i];
  *p++ = u'\\';
  for (size_t i = 0; i < queueLen; ++i) *p++ = queue[i];
  *p = 0;
}
