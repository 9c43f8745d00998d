// What the spooler knows about a queue and its driver: information records
// by the two-call size protocol, and the per-context cache filled from them.
#include <atomic>

#include "settings/sys_env.h"
#include "setup/setup_services.h"
#include "storage/storage_services.h"

namespace {

std::atomic<bool> g_readPasses{true};

using InfoCall = BOOL(WINAPI*)(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bytes, LPDWORD needed);

BOOL WINAPI DriverInfoCall(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bytes, LPDWORD needed) {
  return GetPrinterDriverW(printer, nullptr, level, buffer, bytes, needed);
}

BOOL WINAPI PrinterInfoCall(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bytes, LPDWORD needed) {
  return GetPrinterW(printer, level, buffer, bytes, needed);
}

// The two-call protocol: a sizing call that must fail for want of room and
// name a size, then the real call into a block of that size. A first call
// that succeeds has filled nothing the caller could own, so it is a failure
// too.
void* FetchInfo(InfoCall call, HANDLE printer, DWORD level) {
  DWORD needed = 0;
  if (call(printer, level, nullptr, 0, &needed)) return nullptr;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return nullptr;
  void* block = SysAllocZero(needed);
  if (!block) return nullptr;
  DWORD again = 0;
  if (!call(printer, level, static_cast<LPBYTE>(block), needed, &again)) {
    SysFreeBlock(block);
    return nullptr;
  }
  return block;
}

// Copies a name into a cache field of `units` units. A name that does not
// fit is refused rather than cut: a cut name would be another printer's or
// driver's name, and the field stays empty so that no cache key and no model
// match come from it.
bool CopyName(WCHAR* field, size_t units, const WCHAR* name, const WCHAR* what) {
  if (!name) return false;
  size_t len = zplat::wstr::u16nlen(name, units);
  if (len >= units) {
    WCHAR line[96] = u"ZELT: name too long for the printer-information cache: ";
    zplat::wstr::cat(line, sizeof line / sizeof line[0], what);
    SysDebugLog(line);
    return false;
  }
  for (size_t i = 0; i <= len; ++i) field[i] = name[i];
  return true;
}

}  // namespace

SysReadPass::SysReadPass() : open_(g_readPasses.load()) {
  if (open_) zplat_BeginReadPass();
}

SysReadPass::~SysReadPass() {
  if (open_) zplat_EndReadPass();
}

void SysSetReadPasses(int on) { g_readPasses.store(on != 0); }

void* SysGetDriverInfo(HANDLE printer, DWORD level) { return FetchInfo(DriverInfoCall, printer, level); }

void* SysGetPrinterInfo(HANDLE printer, DWORD level) { return FetchInfo(PrinterInfoCall, printer, level); }

void SysCachePrinterInfo(const PRINTER_INFO_2W* info, DrvContext* ctx) {
  if (!info || !ctx || !ctx->work) return;
  WorkRecord* w = ctx->work;
  if (w->connectionState == kConnUnknown) w->connectionState = SysInfoHasServer(info) ? kConnRemote : kConnLocal;
  if (!w->printerSection[0] && CopyName(w->printerSection, kPrinterNameUnits, info->pPrinterName, u"printer section"))
    PdataNormalizeServerName(ctx->printer, w->printerSection, kPrinterNameUnits);
  if (!w->driverName[0]) CopyName(w->driverName, kDriverNameUnits, info->pDriverName, u"driver name");
  if (!w->attributesKnown) {
    w->attributesKnown = 1;
    w->attributes = info->Attributes;
  }
  if (!w->printerName[0]) CopyName(w->printerName, kPrinterNameUnits, info->pPrinterName, u"printer name");
}

int SysHasPrinterAttribute(DWORD mask, DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  WorkRecord* w = ctx->work;
  if (w->attributesKnown) return (w->attributes & mask) != 0 ? 1 : 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(ctx->printer, 2));
  if (!info) return 0;
  DWORD attributes = info->Attributes;
  w->attributesKnown = 1;
  w->attributes = attributes;
  SysCachePrinterInfo(info, ctx);
  SysFreeBlock(info);
  return (attributes & mask) != 0 ? 1 : 0;
}

int SysIsBidiEnabled(DrvContext* ctx) { return SysHasPrinterAttribute(PRINTER_ATTRIBUTE_ENABLE_BIDI, ctx); }

int SysIsPrinterConnection(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  WorkRecord* w = ctx->work;
  if (w->connectionState == kConnRemote) return 1;
  if (w->connectionState == kConnLocal) return 0;
  // A failed query is kept as "local" for the context's life: the answer
  // must not change under a caller half-way through its work.
  int remote = SysQueryConnection(ctx);
  w->connectionState = remote ? kConnRemote : kConnLocal;
  return remote;
}

int SysQueryConnection(DrvContext* ctx) {
  if (!ctx) return 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(ctx->printer, 2));
  if (!info) return 0;
  int remote = SysInfoHasServer(info);
  SysCachePrinterInfo(info, ctx);
  SysFreeBlock(info);
  return remote;
}

int SysIsPrinterConnectionH(HANDLE printer) {
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  if (!info) return 0;
  int remote = SysInfoHasServer(info);
  SysFreeBlock(info);
  return remote;
}

int SysIsLocalPrinterH(HANDLE printer) { return SysIsPrinterConnectionH(printer) ? 0 : 1; }

int SysInfoHasServer(const PRINTER_INFO_2W* info) {
  return (info && info->pServerName && info->pServerName[0]) ? 1 : 0;
}

int SysInfoIsLocal(const PRINTER_INFO_2W* info) { return SysInfoHasServer(info) ? 0 : 1; }

int SysPrinterRenamed(HANDLE printer, const PRINTER_INFO_2W* info) {
  if (!info || SysInfoHasServer(info)) return 0;
  // Queues named by a client session or served by the synchronisation
  // library carry names the driver did not record; they never count as
  // renamed.
  if (SetupHasClientName(printer)) return 0;
  if (SetupIsServerSyncQueue(printer, info->pPrinterName)) return 0;
  auto* recorded = static_cast<WCHAR*>(SysAllocZero(kPrinterNameUnits * sizeof(WCHAR)));
  if (!recorded) return 0;
  int renamed = 1;
  if (PdataReadPrinterName(printer, recorded)) renamed = lstrcmpiW(recorded, info->pPrinterName) != 0 ? 1 : 0;
  SysFreeBlock(recorded);
  return renamed;
}
