// The driver name a printer's settings are filed under when they travel
// between printers of one driver.
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "zplat/wstr.h"

WCHAR* PdataGetDriverName(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  WorkRecord* w = ctx->work;
  if (w->driverName[0] == 0) {
    const PRINTER_INFO_2W* info = w->printerInfo;
    void* fetched = nullptr;
    if (!info) info = static_cast<const PRINTER_INFO_2W*>(fetched = SysGetPrinterInfo(ctx->printer, 2));
    if (info) SysCachePrinterInfo(info, ctx);  // bounded: a name that does not fit stays empty
    SysFreeBlock(fetched);
  }
  if (w->driverName[0] == 0 && ctx->model) {
    const WCHAR* def = MdlText(ctx->model, kMdlDefaultDriverName);
    if (def && !zplat::wstr::copy(w->driverName, 32, def)) w->driverName[0] = 0;
  }
  return w->driverName;
}

WCHAR* PdataQueryDriverName(HANDLE printer, WCHAR* buffer, DWORD units) {
  if (!buffer || units == 0) return nullptr;
  buffer[0] = 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  // A name that does not fit whole is not cut: another driver's name would
  // file the settings elsewhere.
  if (info && info->pDriverName && !zplat::wstr::copy(buffer, units, info->pDriverName)) buffer[0] = 0;
  SysFreeBlock(info);
  if (buffer[0] == 0) {
    const DrvContext* tpl = CtxGetTemplate();
    const WCHAR* def = tpl && tpl->model ? MdlText(tpl->model, kMdlDefaultDriverName) : nullptr;
    if (def && !zplat::wstr::copy(buffer, units, def)) buffer[0] = 0;
  }
  return buffer;
}
