// The names a printer's settings are filed under: the printer section name
// (the queue name, with a connection's server spelled one way), the raw
// queue name and the client-side-rendering name.
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/data_folders_text.h"
#include "storage/storage_services.h"

using namespace sfile_text;

namespace {

constexpr DWORD kNameUnits = 261;
constexpr DWORD kDsUnits = 260;

// `name` into out[units] when it fits whole; else out is emptied.
bool CopyWhole(WCHAR* out, DWORD units, const WCHAR* name) {
  if (!name || !Join(out, units, name)) {
    out[0] = 0;
    return false;
  }
  return true;
}

// DsSpooler "printerName" into out[260], ended inside the buffer; false
// when the read fails, the text is empty or it fills the whole buffer.
bool ReadDsPrinterName(HANDLE printer, WCHAR* out) {
  DWORD type = 0;
  DWORD needed = 0;
  out[0] = 0;
  DWORD rc = GetPrinterDataExW(printer, u"DsSpooler", u"printerName", &type, reinterpret_cast<LPBYTE>(out),
                               kDsUnits * sizeof(WCHAR), &needed);
  if (rc != ERROR_SUCCESS) return false;
  DWORD got = needed / sizeof(WCHAR);
  if (got > kDsUnits) got = kDsUnits;
  if (Len(out, got) == got) {
    if (got == kDsUnits) return false;
    out[got] = 0;
  }
  return out[0] != 0;
}

}  // namespace

WCHAR* PdataGetPrinterName(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  WorkRecord* w = ctx->work;
  if (w->printerSection[0] == 0) {
    auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(ctx->printer, 2));
    if (info) {
      if (CopyWhole(w->printerSection, kNameUnits, info->pPrinterName))
        PdataNormalizeServerName(ctx->printer, w->printerSection, kNameUnits);
      SysCachePrinterInfo(info, ctx);
    }
    SysFreeBlock(info);
  }
  return w->printerSection;
}

WCHAR* PdataGetPrinterNameEx(DrvContext* ctx, const PRINTER_INFO_2W* info) {
  if (!ctx || !ctx->work) return nullptr;
  if (!info) return PdataGetPrinterName(ctx);
  WorkRecord* w = ctx->work;
  if (w->printerSection[0] == 0 && info->pPrinterName) {
    if (CopyWhole(w->printerSection, kNameUnits, info->pPrinterName))
      PdataNormalizeServerName(ctx->printer, w->printerSection, kNameUnits);
    SysCachePrinterInfo(info, ctx);
  }
  return w->printerSection;
}

WCHAR* PdataQueryPrinterNameEx(HANDLE printer, WCHAR* buffer, DWORD units, const PRINTER_INFO_2W* info) {
  if (!buffer || units == 0) return nullptr;
  buffer[0] = 0;
  if (info && CopyWhole(buffer, units, info->pPrinterName)) PdataNormalizeServerName(printer, buffer, units);
  return buffer;
}

WCHAR* PdataQueryPrinterName(HANDLE printer, WCHAR* buffer, DWORD units) {
  if (!buffer || units == 0) return nullptr;
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  PdataQueryPrinterNameEx(printer, buffer, units, info);
  SysFreeBlock(info);
  return buffer;
}

WCHAR* PdataRewriteCsrName(HANDLE printer, WCHAR* buffer, DWORD units, const PRINTER_INFO_2W* info) {
  PRINTER_INFO_2W* fetched = nullptr;
  if (!info) info = fetched = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  if (!info || !info->pPrinterName || !buffer) {
    SysFreeBlock(fetched);
    return nullptr;
  }
  const WCHAR* name = info->pPrinterName;
  if (SysIsVistaOrLater() && SysInfoHasServer(info) && StartsNoCase(name, u"\\\\CSR|")) {
    // The server is the text behind the first '|' up to the next backslash.
    const WCHAR* server = name + 6;
    size_t serverLen = 0;
    while (serverLen < kDsUnits && server[serverLen] && server[serverLen] != u'\\') ++serverLen;
    if (serverLen > 0 && serverLen < kDsUnits && server[serverLen] == u'\\') {
      WCHAR queue[kDsUnits];
      if (ReadDsPrinterName(printer, queue)) {
        size_t queueLen = Len(queue, kDsUnits);
        if (serverLen + queueLen + 3 < units) {
          WCHAR host[kDsUnits];
          for (size_t i = 0; i < serverLen; ++i) host[i] = server[i];
          host[serverLen] = 0;
          Join(buffer, units, u"\\\\", host, u"\\");
          size_t at = serverLen + 3;
          for (size_t i = 0; i <= queueLen; ++i) buffer[at + i] = queue[i];
        }
      }
    }
  }
  SysFreeBlock(fetched);
  return buffer;
}

WCHAR* PdataGetRawPrinterName(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  WorkRecord* w = ctx->work;
  if (w->printerName[0] == 0) {
    const PRINTER_INFO_2W* info = w->printerInfo;
    PRINTER_INFO_2W* fetched = nullptr;
    if (!info) info = fetched = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(ctx->printer, 2));
    if (info) CopyWhole(w->printerName, kNameUnits, info->pPrinterName);
    SysFreeBlock(fetched);
  }
  return w->printerName;
}

WCHAR* PdataGetCsrPrinterName(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  WCHAR* csr = ctx->work->csrPrinterName;
  if (csr[0]) return csr;
  PdataRewriteCsrName(ctx->printer, csr, kNameUnits, ctx->work->printerInfo);
  if (csr[0]) return csr;
  return PdataGetRawPrinterName(ctx);
}

WCHAR* PdataGetCsrPrinterNameEx(HANDLE printer, WCHAR* buffer, DWORD units, const PRINTER_INFO_2W* info) {
  if (!buffer || units == 0) return nullptr;
  buffer[0] = 0;
  PRINTER_INFO_2W* fetched = nullptr;
  if (!info) info = fetched = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  PdataRewriteCsrName(printer, buffer, units, info);
  if (!buffer[0] && info) CopyWhole(buffer, units, info->pPrinterName);
  SysFreeBlock(fetched);
  return buffer;
}
